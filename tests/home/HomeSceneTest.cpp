/*
 * Drives the home screen through the headless fixture, from opening it to the screens and dialogs
 * it leads to. A test first sets the user's state, the installed projects or the content
 * catalogue, then calls open(), because the scene decides on entry whether to start a first visit,
 * prompt the user or show recommendations. It then taps or presses Escape and lets frames run
 * until the expected scene or dialog is there. Loading spreads over several frames, so the tests
 * wait on conditions such as a closed busyDialog before they read the result.
 */
#include "home/HomeScene.h"

#include <gtest/gtest.h>

#include "editor/KodaraScene.h"
#include "engine/2d/Label.h"
#include "home/HomeFixture.h"
#include "home/HomeProjectSelectorMine.h"
#include "home/HomeSceneMine.h"
#include "services/KDUsageManager.h"
#include "store/KDProjectDatabase.h"
#include "store/KDProjectPaths.h"
#include "ui/KDButton.h"
#include "ui/KDDialogHelper.h"

using engine::Vec2;
using KeyCode = engine::EventKeyboard::KeyCode;

namespace {

class HomeSceneTest : public HomeFixture {
protected:
    // Returns null when the scene now running is not a HomeScene, so a test should check the
    // result before using it.
    HomeScene* open() {
        show(HomeScene::createScene());
        return running<HomeScene>();
    }
    // Two frames follow the key release so that a dialog close or scene change it triggers has
    // taken effect when the caller looks.
    void press(KeyCode key) {
        input.keyPressed(key);
        input.keyReleased(key);
        frames(2);
    }
};

TEST_F(HomeSceneTest, TheMenuHasItsTilesCornerButtonsAndMascots) {
    HomeScene* home = open();
    ASSERT_NE(home, nullptr);
    struct Tile {
        KDButton* button;
        float x;
        float y;
        float width;
    };
    // The two upper tiles lie 320 apart and are 300 wide, which leaves a gap of 20. The rows give
    // the same gap: 271.5 - 99.5 = 172, less the height of 152.
    for (const Tile& tile : {Tile{home->newWorkTile, 240, 271.5f, 300}, Tile{home->myStuffTile, 560, 271.5f, 300},
                             Tile{home->sharedTile, 480, 99.5f, 140}}) {
        ASSERT_NE(tile.button, nullptr);
        EXPECT_FLOAT_EQ(tile.button->getPositionX(), tile.x);
        EXPECT_FLOAT_EQ(tile.button->getPositionY(), tile.y);
        EXPECT_FLOAT_EQ(tile.button->getContentSize().width, tile.width);
        EXPECT_FLOAT_EQ(tile.button->getContentSize().height, 152);
    }
    int tiles = 0;
    int mascots = 0;
    // Looks at direct children, and the name is tested before the type, so a mascot that is itself
    // a button still counts as a mascot. The rfind from position 0 is a prefix test.
    for (engine::Node* child : home->menuLayer->getChildren()) {
        if (child->getName().rfind("mascot_", 0) == 0) {
            ++mascots;
        } else if (dynamic_cast<KDButton*>(child)) {
            ++tiles;
        }
    }
    EXPECT_EQ(tiles, 6);
    EXPECT_EQ(mascots, 7);
    EXPECT_EQ(home->menuLayer->getChildByName("mascot_green")->getLocalZOrder(), HomeScene::GREEN_MASCOT_Z);
    EXPECT_NE(home->recommendButton, nullptr);
    EXPECT_EQ(home->assignmentsButton, nullptr);
    EXPECT_NE(home->settingsButton, nullptr);
    EXPECT_NE(home->getBackButton(), nullptr);
    // Not signed in: the shared works tile is dimmed and does not react.
    EXPECT_FALSE(home->sharedTile->enabled);
    EXPECT_EQ(home->sharedTile->getContent()->getOpacity(), 60);
}

TEST_F(HomeSceneTest, TheGreenMascotTellsTheMinutesLeftToday) {
    struct Case {
        int64_t limit;
        int32_t used;
        std::string text;
    };
    // The remainder is cut down to whole minutes: 3600 - 1000 = 2600 seconds gives 43, and 10
    // seconds gives 0. Use beyond the limit (600 - 900) also stays at 0 instead of going negative,
    // while a limit of 0 means no limit and gives an empty text.
    for (const Case& c : {Case{0, 0, ""}, Case{600, 0, "10 minutes left"}, Case{600, 590, "0 minutes left"},
                          Case{600, 900, "0 minutes left"}, Case{3600, 1000, "43 minutes left"}}) {
        user()->timeOverInSec = c.limit;
        user()->getUsageManager()->todaySeconds = c.used;
        // With periodBegin at 0 the expected texts follow from todaySeconds alone.
        user()->getUsageManager()->periodBegin = 0;
        EXPECT_EQ(HomeScene::timeLeftText(), c.text) << c.limit << " " << c.used;
    }
}

TEST_F(HomeSceneTest, MyStuffListsTheMadeWorksButNotTheStarter) {
    installStarter();
    makeWork(20000001, "Rocket");
    makeWork(20000002, "Garden");
    HomeScene* home = open();
    ASSERT_NE(home, nullptr);
    tap(home->myStuffTile);
    frames(2);
    HomeSceneMine* mine = running<HomeSceneMine>();
    ASSERT_NE(mine, nullptr);
    // The list fills while frames run, so both the item count and the closed busy dialog are
    // awaited. Reading earlier could see a partly filled list.
    ASSERT_TRUE(runUntil([mine] { return mine->list->items.size() == 2 && !mine->list->busyDialog; }));
    std::vector<int32_t> shown;
    for (engine::Node* item : mine->list->items) shown.push_back(dynamic_cast<KDProjectRef*>(item->getUserObject())->id);
    // The work with the higher id comes first although it was made last, and the installed starter
    // is missing from the list.
    EXPECT_EQ(shown, (std::vector<int32_t>{20000002, 20000001}));
    EXPECT_FLOAT_EQ(mine->list->getPositionX(), 200);
    EXPECT_EQ(mine->list->getContentSize(), engine::Size(600, 431));
}

TEST_F(HomeSceneTest, NewWorkCopiesTheStarterAndOpensTheCodingScreen) {
    installStarter();
    HomeScene* home = open();
    ASSERT_NE(home, nullptr);
    tap(home->newWorkTile);
    // The order of the terms matters: newWorkList and primaryDialog start out unset, so the dialog
    // pointer is tested before isVisible() is called on it.
    ASSERT_TRUE(runUntil([home] { return home->newWorkList && !home->busyDialog && home->primaryDialog &&
                                          home->primaryDialog->isVisible(); }));
    HomeProjectSelectorMine* picker = home->newWorkList;
    // The one shipped starter, once: it is the plain starter that a short picker would add.
    ASSERT_EQ(picker->items.size(), 1u);
    EXPECT_EQ(dynamic_cast<KDProjectRef*>(picker->items[0]->getUserObject())->id, HomeProjectSelectorMine::PLAIN_STARTER_ID);
    // Inside the dialog the picker draws no background panel of its own.
    EXPECT_EQ(picker->background, nullptr);
    frames(30);
    tap(picker->items[0]);
    // The running scene is looked up afresh and home is not used again, since the scene change may
    // have freed it.
    ASSERT_TRUE(runUntil([] { return running<KodaraScene>() != nullptr; }));
    KodaraScene* coding = running<KodaraScene>();
    ASSERT_NE(coding->project, nullptr);
    // The opened project is a new local copy: it has a local id, a default name derived from that
    // id, and its own project.json on disk.
    EXPECT_TRUE(KDProjectManager::isLocalProjectId(coding->project->id));
    EXPECT_TRUE(coding->project->isNew);
    EXPECT_EQ(coding->project->getName(), KDProjectManager::makeDefaultProjectName(coding->project->id));
    EXPECT_TRUE(KDFileUtils::isFileExist(KDProjectPaths::getProjectDirectory(coding->project->id, "projects") + "/project.json"));
}

TEST_F(HomeSceneTest, ClosingTheNewWorkDialogStopsItsList) {
    installStarter();
    HomeScene* home = open();
    tap(home->newWorkTile);
    ASSERT_TRUE(runUntil([home] { return home->newWorkList && !home->busyDialog; }));
    HomeProjectSelectorMine* picker = home->newWorkList;
    // Closing the dialog drops its reference to the picker, so the test holds one to be able to
    // ask isStopped() afterwards. It is given back after the last use.
    picker->retain();
    press(KeyCode::KEY_ESCAPE);
    EXPECT_TRUE(picker->isStopped());
    EXPECT_EQ(home->primaryDialog, nullptr);
    // Escape was used up by the dialog, so the home scene stays where it is.
    EXPECT_EQ(running<HomeScene>(), home);
    picker->release();
}

TEST_F(HomeSceneTest, AFirstVisitOpensACopyOfTheStarterAndLeavesTheStarterAlone) {
    // A count of 0 is what makes this a first visit; entering the scene raises it to 1, as checked
    // below.
    user()->homeAccessCount = 0;
    HomeScene* home = open();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(runUntil([] { return currentKodaraScene != nullptr; }));
    KodaraScene* coding = currentKodaraScene;
    ASSERT_NE(coding->project, nullptr);
    EXPECT_TRUE(KDProjectManager::isLocalProjectId(coding->project->id));
    EXPECT_TRUE(coding->project->isNew);
    EXPECT_EQ(user()->homeAccessCount, 1);
    EXPECT_TRUE(KDFileUtils::isFileExist(KDProjectPaths::getProjectDirectory(coding->project->id, "projects") + "/project.json"));
    // The starter must still be registered under its own id and name, which shows that the coding
    // screen got a copy and not the starter itself.
    KDProjectRef* starter = manager()->findProjectRef(HomeProjectSelectorMine::PLAIN_STARTER_ID);
    ASSERT_NE(starter, nullptr);
    EXPECT_EQ(starter->getName(), "Start from scratch");
}

TEST_F(HomeSceneTest, AFirstVisitWithAnEmptyFirstListLeavesTheHomeScreenUsable) {
    // A catalogue whose first content has no project: the busy box closes and the entry goes on.
    testing_support::writeFile(documents + "contents.json",
                               R"([{"name":"projects","type":"MINE","title":{"en":"Mine"},"unzip":[]}])");
    // The catalogue file has to be written before this call, and both reloads have to come before
    // open(), because the entry works from the loaded contents.
    Settings::getInstance()->loadContents();
    manager()->reloadContents();
    user()->homeAccessCount = 0;
    user()->autoPopupRecommend = true;
    HomeScene* home = open();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(runUntil([home] { return !home->busyDialog; }));
    // Lets pending work end first, so that a late switch to another scene would show up in the
    // next check.
    finishTasks();
    EXPECT_EQ(running<HomeScene>(), home);
    // The entry went on to the automatic recommended dialog.
    ASSERT_NE(home->primaryDialog, nullptr);
    EXPECT_EQ(home->primaryDialog->titleLabel->getString(), "Recommended");
}

TEST_F(HomeSceneTest, AFirstVisitWithAnEmptyFirstListGoesOnToTheSpecialContentPrompt) {
    // The first content has no project and a special content waits for the user's choice.
    testing_support::writeFile(documents + "contents.json",
                               R"([{"name":"projects","type":"MINE","title":{"en":"Mine"},"unzip":[]},)"
                               R"({"name":"special","type":"COLLABORATION","title":{"en":"Special"},"unzip":[]}])");
    Settings::getInstance()->loadContents();
    manager()->reloadContents();
    user()->homeAccessCount = 0;
    // With -1 the choice about the special content is still open, so the entry asks for it.
    user()->allowTieUp = -1;
    HomeScene* home = open();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(runUntil([home] { return !home->busyDialog; }));
    finishTasks();
    EXPECT_EQ(running<HomeScene>(), home);
    ASSERT_NE(home->primaryDialog, nullptr);
    EXPECT_EQ(home->primaryDialog->titleLabel->getString(), "New settings");
}

TEST_F(HomeSceneTest, RecommendedClosesByItsButtonsAndDoNotShowNextTimeSticks) {
    user()->autoPopupRecommend = true;
    HomeScene* home = open();
    ASSERT_NE(home, nullptr);
    frames(30);
    ASSERT_NE(home->primaryDialog, nullptr);
    tap(home->primaryDialog->closeButton);
    frames(2);
    EXPECT_EQ(home->primaryDialog, nullptr);
    // The plain close button leaves the automatic popup switched on; the button found below is the
    // one that turns it off.
    EXPECT_TRUE(user()->autoPopupRecommend);

    tap(home->recommendButton);
    frames(30);
    ASSERT_NE(home->primaryDialog, nullptr);
    KDButton* never = nullptr;
    // Keeps the last button among the direct children of the content, so a further button added
    // after it would be tapped instead.
    for (engine::Node* child : home->primaryDialog->content->getChildren()) {
        if (auto* button = dynamic_cast<KDButton*>(child)) never = button;
    }
    ASSERT_NE(never, nullptr);
    tap(never);
    frames(2);
    EXPECT_EQ(home->primaryDialog, nullptr);
    EXPECT_FALSE(user()->autoPopupRecommend);
}

TEST_F(HomeSceneTest, EscapeLeadsBackThroughTheScreens) {
    installStarter();
    // The factory is static and outlives this test, so it is set back to null at the end.
    HomeScene::setUserListSceneFactory([] { return HomeSceneMine::createScene(true); });
    HomeScene* home = open();
    tap(home->myStuffTile);
    frames(2);
    ASSERT_NE(running<HomeSceneMine>(), nullptr);
    finishTasks();
    HomeSceneMine* mine = running<HomeSceneMine>();
    // The list is held across the scene change because leaving the screen may free both the scene
    // and its list. The separate pointer is needed since mine must not be read after Escape.
    mine->list->retain();
    HomeProjectSelectorMine* list = mine->list;
    press(KeyCode::KEY_ESCAPE);
    EXPECT_TRUE(list->isStopped());
    list->release();
    ASSERT_NE(running<HomeScene>(), nullptr);
    // Escape on the home screen signs out and leads to the user list (here a stand-in).
    press(KeyCode::KEY_ESCAPE);
    ASSERT_TRUE(runUntil([] { return running<HomeSceneMine>() != nullptr; }));
    HomeScene::setUserListSceneFactory(nullptr);
}

}  // namespace
