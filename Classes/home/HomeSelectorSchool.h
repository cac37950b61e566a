// HomeSelectorSchool: the grid of the school tab: one card for every school subject of the content
// catalogue, in catalogue order; a tap opens the subject's sample page, a long press its content menu.
// Made by the school tab; owned by its content layer. Main thread only.
#pragma once
#include <vector>

#include "foundation/Settings.h"
#include "home/HomeSelector.h"

class HomeSelectorSchool : public HomeSelector {
public:
    static std::vector<const Settings::Content*> entriesShown(const std::vector<Settings::Content>& catalogue);
    static HomeSelectorSchool* create(engine::Node* frameLayer, engine::Node* contentLayer, const engine::Size& size);

private:
    using HomeSelector::HomeSelector;
};
