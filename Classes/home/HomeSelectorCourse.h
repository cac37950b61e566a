// HomeSelectorCourse: the grid of the courses tab: one course card for every course of the content
// catalogue, in catalogue order; a tap opens the course's page, a long press its content menu. Made by
// the courses tab; owned by its content layer. Main thread only.
#pragma once
#include <vector>

#include "foundation/Settings.h"
#include "home/HomeSelector.h"

class HomeSelectorCourse : public HomeSelector {
public:
    // The entries it shows, in card order.
    static std::vector<const Settings::Content*> entriesShown(const std::vector<Settings::Content>& catalogue);
    // The grid of the size filled with the cards; null when it cannot be made.
    static HomeSelectorCourse* create(engine::Node* frameLayer, engine::Node* contentLayer, const engine::Size& size);

private:
    using HomeSelector::HomeSelector;
};
