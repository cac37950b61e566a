// The blocked users page: a card per blocked author in rows of four under the title, the unblock after
// "Are you sure?" that rebuilds the page from the store, and the settings menu's entry.
#include "scenes/SettingSceneBlockedUsers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/2d/Label.h"
#include "engine/2d/MenuItem.h"
#include "engine/base/Director.h"
#include "scenes/SettingMenuEntries.h"
#include "scenes/SettingScene.h"
#include "scenes/SettingSelectorBlockedUsers.h"
#include "scenes/WelcomeFixture.h"
#include "services/KDUser.h"
#include "services/KDUserBlockReportManager.h"
#include "support/NodeSearch.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDMenu.h"

using testing_support::findNamed;

namespace {

// Leaves a plain scene at the bottom of the stack and pushes the page above it, so popping has
// somewhere to return to. The blocked authors are kept per user, which is why a user folder and a
// user name are set before a scene is shown.
class SettingSceneBlockedUsersTest : public WelcomeFixture {
protected:
    void SetUp() override {
        WelcomeFixture::SetUp();
        makeUserFolder("kid");
        context.setUsername("kid");
        show(engine::Scene::create());   // the settings menu's place: the page pops back to it
    }
    // Goes through the context on each call, so it follows whoever is the current user and holds
    // no pointer between steps.
    KDUserBlockReportManager* blocked() { return context.getCurrentUser()->getUserBlockReportManager(); }
    // Tests block their authors before calling this, and check the result for null before reading
    // any member of the page.
    SettingSceneBlockedUsers* open() {
        engine::Director::getInstance()->pushScene(SettingSceneBlockedUsers::createScene());
        frames(2);
        return running<SettingSceneBlockedUsers>();
    }
    // The nicknames of the cards.
    static std::vector<std::string> cards(SettingSceneBlockedUsers* page) {
        std::vector<std::string> names;
        // A card's node name is "blocked:" plus the nickname, so two authors with the same
        // nickname give equal entries here; only the token tells them apart.
        for (engine::Node* item : page->selector->items) names.push_back(item->getName());
        return names;
    }
    // The delete button of the nth card, tapped; the confirmation it opened.
    KDDialogBox* askToUnblock(SettingSceneBlockedUsers* page, size_t card) {
        // A card index past the end throws from at(), while a card without the button gives null,
        // which the callers assert on.
        auto* remove = dynamic_cast<KDButton*>(findNamed(page->selector->items.at(card), "unblock"));
        if (!remove) return nullptr;
        remove->notifyTapped();
        frames(1);
        return KDDialogBox::topmost();
    }
    // ASSERT_NE can only return from a void function, and it leaves just this helper. Callers
    // therefore wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    static void choose(KDDialogBox* menu, int tag) {
        auto* item = dynamic_cast<engine::MenuItem*>(menu->menu->getChildByTag(tag));
        ASSERT_NE(item, nullptr) << tag;
        item->activate();
        frames(3);
    }
};

TEST_F(SettingSceneBlockedUsersTest, FiveBlockedAuthorsStandInTwoRowsUnderTheTitle) {
    for (const char* name : {"Ann", "Ben", "Cat", "Dan", "Eve"}) blocked()->blockUser(std::string("tok-") + name, name);
    SettingSceneBlockedUsers* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->titleLabel->getString(), "Blocked Users");
    const float top = page->getContentLayer()->getContentSize().height;
    // The title's upper edge lies 30 below the top of the content layer when the page opens, and
    // 20 below it after the relayout() further down.
    EXPECT_NEAR(page->titleLabel->getBoundingBox().getMaxY(), top - 30, 0.5f);
    EXPECT_EQ(cards(page), (std::vector<std::string>{"blocked:Ann", "blocked:Ben", "blocked:Cat", "blocked:Dan",
                                                     "blocked:Eve"}));
    // With four cards to a row, indexes 0 to 3 share one height. Index 4 begins the second row,
    // 170 lower and at the x of index 0.
    const std::vector<engine::Node*>& items = page->selector->items;
    for (size_t i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(items[i]->getPositionY(), items[0]->getPositionY()) << i;
    EXPECT_FLOAT_EQ(items[0]->getPositionY() - items[4]->getPositionY(), 150 + 20) << "a second row";
    EXPECT_FLOAT_EQ(items[4]->getPositionX(), items[0]->getPositionX());
    auto* nickname = dynamic_cast<engine::Label*>(findNamed(items[2], "nickname"));
    ASSERT_NE(nickname, nullptr);
    EXPECT_EQ(nickname->getString(), "Cat");

    page->relayout();
    EXPECT_NEAR(page->titleLabel->getBoundingBox().getMaxY(), page->getContentLayer()->getContentSize().height - 20, 0.5f);
}

TEST_F(SettingSceneBlockedUsersTest, YesUnblocksOnlyThatTokenAndRebuildsThePageNoKeepsIt) {
    blocked()->blockUser("tok-1", "Sam");
    // Only the token differs, so an unblock that matched by nickname would remove both authors and
    // fail the checks below.
    blocked()->blockUser("tok-2", "Sam");   // another author of the same nickname
    SettingSceneBlockedUsers* page = open();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->selector->items.size(), 2u);

    // Card 1 belongs to "tok-2", the second author blocked.
    KDDialogBox* confirmation = askToUnblock(page, 1);
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->messageLabel->getString(), "Are you sure?");
    ASSERT_NO_FATAL_FAILURE(choose(confirmation, SettingSelectorBlockedUsers::NO_TAG));
    EXPECT_EQ(running<SettingSceneBlockedUsers>(), page) << "No leaves the page";
    EXPECT_EQ(blocked()->countBlockedUsers(), 2);

    confirmation = askToUnblock(page, 1);
    ASSERT_NE(confirmation, nullptr);
    ASSERT_NO_FATAL_FAILURE(choose(confirmation, SettingSelectorBlockedUsers::YES_TAG));
    // The store is checked by token first, then the page, which must be a new object with a single
    // card left.
    EXPECT_TRUE(blocked()->isBlockedUser("tok-1"));
    EXPECT_FALSE(blocked()->isBlockedUser("tok-2"));
    SettingSceneBlockedUsers* rebuilt = running<SettingSceneBlockedUsers>();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, page);
    EXPECT_EQ(rebuilt->selector->items.size(), 1u);

    // Replaced, not pushed: back still returns to the screen that opened the page.
    engine::Director::getInstance()->popScene();
    // A pushed rebuild would have left the old page underneath, and this would find it. The scene
    // below is a plain engine scene, so null is the expected answer.
    frames(2);
    EXPECT_EQ(KDBaseScene::getRunningScene(), nullptr) << "the plain scene below";
}

TEST_F(SettingSceneBlockedUsersTest, TheSettingsMenuOffersThePageWhileAnAuthorIsBlocked) {
    show(SettingScene::createScene());
    SettingScene* menu = running<SettingScene>();
    ASSERT_NE(menu, nullptr);
    // The entry is absent while nobody is blocked. The menu is shown again after blocking, because
    // the test expects the entry in a newly created menu.
    EXPECT_EQ(menu->entryMenu->getChildByTag(SettingMenuEntries::BLOCKED_USERS), nullptr);

    blocked()->blockUser("tok-1", "Sam");
    show(SettingScene::createScene());
    menu = running<SettingScene>();
    ASSERT_NE(menu, nullptr);
    auto* entry = dynamic_cast<engine::MenuItem*>(menu->entryMenu->getChildByTag(SettingMenuEntries::BLOCKED_USERS));
    ASSERT_NE(entry, nullptr);
    entry->activate();
    frames(2);
    SettingSceneBlockedUsers* page = running<SettingSceneBlockedUsers>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->selector->items.size(), 1u);
    input.keyPressed(engine::EventKeyboard::KeyCode::KEY_ESCAPE);
    input.keyReleased(engine::EventKeyboard::KeyCode::KEY_ESCAPE);
    frames(2);
    // The same menu object is running again, so opening the page kept the menu on the stack
    // instead of replacing it.
    EXPECT_EQ(running<SettingScene>(), menu);
}

}  // namespace
