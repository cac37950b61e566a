// HomeProjectSelectorSample: the project list of the course, quest and sample pages: the projects of the
// named content lists as cards with their picture, a row of up to three stars (or course icons) for how
// far each has been completed, the author, the name and the project-menu button. Loading, tapping,
// paging and the scroll position are the base list's. Owned by the content layer it is added to; main
// thread only.
#pragma once
#include <string>
#include <vector>

#include "home/HomeProjectSelector.h"

class HomeProjectSelectorSample : public HomeProjectSelector {
public:
    // Null when the grid cannot be made.
    static HomeProjectSelectorSample* create(engine::Node* frameLayer, engine::Node* contentLayer,
                                             const engine::Size& size, const std::vector<std::string>& selectors);

    engine::Node* createProjectCell(KDProjectRef* project) override;

private:
    using HomeProjectSelector::HomeProjectSelector;
};
