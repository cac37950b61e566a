/*
 * Drives the screen that lists existing users and checks the row of cells it builds: placement,
 * order, search, scrolling and where a tapped cell leads. A test makes user folders, mostly with
 * chosen modification times, opens the screen, steps frames and then reads the cells or the
 * position of the scrolling container. Search text, sort mode and scroll position are static
 * members of the scene class, so they pass from one opened screen to the next. The fixture resets
 * them before each test, and some tests open a second screen to see what is carried over.
 */
#include "scenes/WelcomeExistingPlayerScene.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/2d/Label.h"
#include "home/HomeScene.h"
#include "scenes/WelcomeFixture.h"
#include "scenes/WelcomeNewPlayerScene.h"
#include "ui/KDButton.h"
#include "ui/KDInputBox.h"
#include "ui/KDScrollingLayer.h"
#include "ui/KDSelectBox.h"
#include "ui/KDSelectBoxItem.h"

using KeyCode = engine::EventKeyboard::KeyCode;

namespace {

class WelcomeExistingPlayerSceneTest : public WelcomeFixture {
protected:
    // The three statics belong to the class and not to a screen, so without this reset a search
    // left by one test would hide users in the next one run in the same process.
    void SetUp() override {
        WelcomeFixture::SetUp();
        WelcomeExistingPlayerScene::userSearchText.clear();
        WelcomeExistingPlayerScene::userListSortMode = WelcomeExistingPlayerScene::NO_ORDER;
        WelcomeExistingPlayerScene::userListScrollX = 0;
    }
    // Each call builds a new screen and shows it in place of the running one. The result is null
    // when another kind of scene runs, so callers assert on it first.
    WelcomeExistingPlayerScene* open() {
        show(WelcomeExistingPlayerScene::createScene());
        return running<WelcomeExistingPlayerScene>();
    }
    // A user folder whose modification time is `time` seconds.
    void makeUserAt(const std::string& name, time_t time) {
        makeUserFolder(name);
        struct utimbuf times {time, time};
        // Set last, because creating userdata inside the folder moves the folder's own
        // modification time to now. A failed ASSERT leaves just this helper, not the test that
        // called it.
        ASSERT_EQ(utime((usersDirectory + "/" + name).c_str(), &times), 0);
    }
    // The names of the cells in display order ("" for "Add a user").
    static std::vector<std::string> names(WelcomeExistingPlayerScene* screen) {
        std::vector<std::string> shown;
        for (KDButton* cell : screen->cells) shown.push_back(cell->getName());
        return shown;
    }
    static std::vector<float> xs(WelcomeExistingPlayerScene* screen) {
        std::vector<float> shown;
        for (KDButton* cell : screen->cells) shown.push_back(cell->getPositionX());
        return shown;
    }
    // Calls the box's text handler by hand, since setting the text is not typing, and steps a
    // frame before the caller reads the filtered row.
    void search(WelcomeExistingPlayerScene* screen, const std::string& text) {
        screen->searchBox->setText(text);
        screen->searchBox->onTextEntered();
        frames(1);
    }
};

// Cells stand 247.5 apart in a view 800 wide. A row that fits is centred on 400, so two cells lie
// at 400 - 123.75 = 276.25 and 400 + 123.75 = 523.75. Three cells take 742.5 and still fit; four
// take 990, so the row starts half a cell in, at 123.75, and scrolls.
TEST_F(WelcomeExistingPlayerSceneTest, TheRowIsPlacedByItsNumberOfCells) {
    struct Case {
        std::vector<std::string> users;
        std::vector<float> xs;
        bool scrolls;
    };
    const std::vector<Case> cases = {
        {{}, {400}, false},
        {{"a"}, {276.25f, 523.75f}, false},
        {{"a", "b"}, {152.5f, 400, 647.5f}, false},
        {{"a", "b", "c"}, {123.75f, 371.25f, 618.75f, 866.25f}, true},
    };
    for (const Case& c : cases) {
        // The cases share one scratch folder; users left from the case before would add cells to
        // this one.
        std::filesystem::remove_all(usersDirectory);
        std::filesystem::create_directories(usersDirectory);
        time_t time = 1700000000;
        for (const std::string& user : c.users) makeUserAt(user, time--);
        WelcomeExistingPlayerScene* screen = open();
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->cells.size(), c.xs.size());
        for (size_t i = 0; i < c.xs.size(); ++i) {
            EXPECT_NEAR(screen->cells[i]->getPositionX(), c.xs[i], 0.01f) << c.users.size() << " users, cell " << i;
            EXPECT_FLOAT_EQ(screen->cells[i]->getPositionY(), -150.0f);
        }
        EXPECT_EQ(screen->list->scrollsHorizontally, c.scrolls);
        EXPECT_EQ(screen->cells.back()->getName(), "");
    }
}

// Without a chosen order the newest folder comes first: offsets 300, 200 and 100 give bob, alice,
// Zoe. The order by name compares character codes, which puts the capital Z before the small a.
TEST_F(WelcomeExistingPlayerSceneTest, OrdersByDateByNameAndSearchesCaseSensitively) {
    makeUserAt("bob", 1700000300);
    makeUserAt("Zoe", 1700000100);
    makeUserAt("alice", 1700000200);
    // A plain file in the users folder must not get a cell.
    std::ofstream(usersDirectory + "/notes.txt") << "not a user";
    WelcomeExistingPlayerScene* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(names(screen), (std::vector<std::string>{"bob", "alice", "Zoe", ""}));
    EXPECT_EQ(screen->sortLabel->getString(), "Sort");

    screen->sortUserList(WelcomeExistingPlayerScene::BY_NAME);
    EXPECT_EQ(names(screen), (std::vector<std::string>{"Zoe", "alice", "bob", ""}));

    search(screen, "o");
    EXPECT_EQ(names(screen), (std::vector<std::string>{"Zoe", "bob", ""}));
    // "Zoe" has a capital Z, so a small z matches nobody. The unnamed cell is not filtered, and as
    // the sole cell it moves to the centre.
    search(screen, "z");
    EXPECT_EQ(names(screen), (std::vector<std::string>{""}));
    EXPECT_NEAR(screen->cells[0]->getPositionX(), 400.0f, 0.01f);

    // The search and the order outlive the screen.
    search(screen, "b");
    WelcomeExistingPlayerScene* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(names(again), (std::vector<std::string>{"bob", ""}));
    EXPECT_EQ(again->searchBox->textLabel->getString(), "b");
    EXPECT_EQ(again->sortLabel->getString(), "Sort by name");
}

// "b" is the newer folder and would come first by date, so "a" before "b" at the end shows that
// the menu's choice reached the row.
TEST_F(WelcomeExistingPlayerSceneTest, TheSortMenuChoosesTheOrder) {
    makeUserAt("b", 1700000100);
    makeUserAt("a", 1700000000);
    WelcomeExistingPlayerScene* screen = open();
    ASSERT_NE(screen, nullptr);
    tap(screen->sortButton);
    ASSERT_NE(currentSelectBox, nullptr);
    ASSERT_EQ(currentSelectBox->items.size(), 2u);
    const std::string byName = currentSelectBox->items[0]->getValue();
    EXPECT_EQ(byName, "Sort by name");
    // Hands the item's value straight to the selection callback instead of tapping the item. The
    // box must be gone a frame later.
    currentSelectBox->onSelect(nullptr, nullptr, byName);
    frames(1);
    EXPECT_EQ(currentSelectBox, nullptr);
    EXPECT_EQ(WelcomeExistingPlayerScene::userListSortMode, WelcomeExistingPlayerScene::BY_NAME);
    EXPECT_EQ(screen->sortLabel->getString(), "Sort by name");
    EXPECT_EQ(names(screen), (std::vector<std::string>{"a", "b", ""}));
}

// Seven cells give a right end of 800 - 1732.5 = -932.5. An arrow moves the row by a third of the
// view, a page key by all of it. Right goes to -266.67; page down would reach -1066.67 and stops
// at -932.5; page up gives -132.5; left would reach 134.17 and stops at 0.
TEST_F(WelcomeExistingPlayerSceneTest, KeysScrollTheRowWithinItsEnds) {
    for (int i = 0; i < 6; ++i) makeUserAt("user" + std::to_string(i), 1700000000 - i);
    WelcomeExistingPlayerScene* screen = open();
    ASSERT_NE(screen, nullptr);
    KDScrollingLayer* list = screen->list;
    ASSERT_TRUE(list->scrollsHorizontally);
    const float right = list->rightLimit();
    EXPECT_NEAR(right, 800 - 7 * 247.5f, 0.01f);
    input.keyPressed(KeyCode::KEY_RIGHT_ARROW);
    // The row needs frames to reach its target, so each key is followed by enough of them before
    // the position is read.
    frames(20);
    EXPECT_NEAR(list->container->getPositionX(), -800.0f / 3, 0.5f);
    input.keyPressed(KeyCode::KEY_PG_DOWN);
    frames(40);
    EXPECT_NEAR(list->container->getPositionX(), right, 0.5f);
    input.keyPressed(KeyCode::KEY_PG_UP);
    frames(40);
    EXPECT_NEAR(list->container->getPositionX(), right + 800, 0.5f);
    input.keyPressed(KeyCode::KEY_LEFT_ARROW);
    frames(20);
    EXPECT_NEAR(list->container->getPositionX(), 0.0f, 0.5f);
}

TEST_F(WelcomeExistingPlayerSceneTest, APickedUserOpensTheHomeScreen) {
    makeUserAt("Ken", 1700000000);
    WelcomeExistingPlayerScene* screen = open();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(names(screen), (std::vector<std::string>{"Ken", ""}));
    tap(screen->cells[0]);
    frames(1);
    ASSERT_TRUE(screen->preparing);
    EXPECT_NE(screen->busyDialog, nullptr);
    ASSERT_TRUE(waitForPreparation(screen));
    EXPECT_EQ(context.username, "Ken");
    // Preparation has ended by now; these frames let the change to the home screen finish.
    frames(70);
    EXPECT_NE(running<HomeScene>(), nullptr);
}

TEST_F(WelcomeExistingPlayerSceneTest, AddAUserOpensTheNicknameEntryAndKeepsThePosition) {
    for (int i = 0; i < 6; ++i) makeUserAt("user" + std::to_string(i), 1700000000 - i);
    WelcomeExistingPlayerScene* screen = open();
    ASSERT_NE(screen, nullptr);
    input.keyPressed(KeyCode::KEY_PG_DOWN);
    frames(40);
    const float position = screen->list->container->getPositionX();
    screen->cells.back()->notifyTapped();
    frames(2);
    ASSERT_NE(running<WelcomeNewPlayerScene>(), nullptr);
    WelcomeExistingPlayerScene* again = open();
    ASSERT_NE(again, nullptr);
    // Read without stepping further frames here, and with a finer tolerance than the key test: the
    // new screen must open at the old position, not scroll towards it.
    EXPECT_NEAR(again->list->container->getPositionX(), position, 0.01f);
}

// The first gesture sets the mode to 2 and replaces the screen by a new one. The second has to go
// to that new screen, and it sets the mode back to 0.
TEST_F(WelcomeExistingPlayerSceneTest, TheUnlockGestureSwitchesTheDeveloperMode) {
    WelcomeExistingPlayerScene* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->unlockEnabled);
    screen->onUnlock();
    frames(2);
    EXPECT_EQ(Settings::getInstance()->teacherMode, 2);
    WelcomeExistingPlayerScene* reloaded = running<WelcomeExistingPlayerScene>();
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(reloaded, screen);
    reloaded->onUnlock();
    frames(2);
    EXPECT_EQ(Settings::getInstance()->teacherMode, 0);
}

}  // namespace
