// SettingSelectorBlockedUsers: the grid of the blocked users page, four cards a row. A card shows the
// nickname a blocked author had when blocked and a delete button near its top-right corner; the delete
// button asks "Are you sure?", and Yes unblocks the author's token and rebuilds the running page. Made by
// SettingSceneBlockedUsers on its frame and content layers, to which it adds itself; main thread only.
#pragma once
#include <string>

#include "home/HomeSelector.h"

class SettingSelectorBlockedUsers : public HomeSelector {
public:
    static constexpr int CARD_COLUMNS = 4;
    static constexpr int YES_TAG = 1322;
    static constexpr int NO_TAG = 1323;

    // One card per row of the current user's blocked users, in the store's order. Null when the grid
    // cannot be made. Autoreleased.
    static SettingSelectorBlockedUsers* create(engine::Node* frameLayer, engine::Node* contentLayer,
                                               const engine::Size& size);

    // The unblock confirmation of one card.
    void confirmUnblock(const std::string& token, const std::string& nickname);

private:
    SettingSelectorBlockedUsers(engine::Node* frameLayer, engine::Node* contentLayer);
    ~SettingSelectorBlockedUsers() override;
    void addCard(const std::string& token, const std::string& nickname);
};
