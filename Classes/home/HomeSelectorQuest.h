// HomeSelectorQuest: the grid of a quests tab: one quest card for every catalogue entry of its kind
// (QUEST, QUEST_BASIC or QUEST_ADVANCED), numbered from 1 in catalogue order, all in one scrolling grid;
// a student sees a quest locked while one of its dependencies lacks stars. A tap keeps the grid's scroll
// position in the user object (for the way back) and opens the quest's page; a long press opens its
// content menu, whose "Restore" rebuilds the grid in place. Made by the quests tab; owned by its content
// layer. Main thread only.
#pragma once
#include <vector>

#include "foundation/Settings.h"
#include "home/HomeSelector.h"

class HomeSelectorQuest : public HomeSelector {
public:
    // The entries of the kind, in catalogue order.
    static std::vector<const Settings::Content*> entriesShown(const std::vector<Settings::Content>& catalogue, int kind);
    // The grid of the size for the kind, filled, and scrolled where the user left it; null when it cannot be made.
    static HomeSelectorQuest* create(engine::Node* frameLayer, engine::Node* contentLayer, const engine::Size& size,
                                     int kind);

    // 50 below the last row when there are more cards than columns.
    float getFooterHeight() const override;
    // Empties the grid and builds one card per quest.
    void reloadItems();
    // Keeps the grid's vertical position under the kind in the current user's quest scroll positions.
    void saveScrollPosition();

    int questKind = Settings::QUEST;
    std::vector<const Settings::Content*> quests;   // the catalogue's records, not owned

private:
    using HomeSelector::HomeSelector;
};
