/*
 * Drives the settings screen as a user would and checks which entries its menu offers, how they
 * are laid out and scrolled, and where many of them lead. The tests set the user, the settings and
 * the online flag first, then open a new scene, read its menu, list and arrows directly, and tap
 * entries or press keys. A few frames pass after each action before the running scene, the topmost
 * dialog or the commands handed to the launcher are examined. Being online is simulated by a check
 * installed in SetUp, so no network is needed.
 */
#include "scenes/SettingScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/2d/MenuItem.h"
#include "engine/base/Director.h"
#include "home/HomeScene.h"
#include "scenes/AgreementScene.h"
#include "scenes/LicensesScene.h"
#include "scenes/SettingMenuEntries.h"
#include "scenes/SettingSceneAbout.h"
#include "scenes/WelcomeFixture.h"
#include "services/KDUser.h"
#include "ui/KDDialogBox.h"
#include "ui/KDButton.h"
#include "ui/KDMenu.h"
#include "ui/KDScrollingLayer.h"

using KeyCode = engine::EventKeyboard::KeyCode;

namespace {

// A current user "kid", the terms agreed, the shipped addresses of the web site, the spaces and the classroom.
class SettingSceneTest : public WelcomeFixture {
protected:
    void SetUp() override {
        WelcomeFixture::SetUp();
        makeUserFolder("kid");
        context.setUsername("kid");
        defaults()->setStringForKey("agreement", "2");
        Settings* settings = Settings::getInstance();
        settings->useCloud = 1;
        settings->webUrl = "https://www.kodara.example";
        settings->spaceUrl = "https://spaces.kodara.example";
        settings->classroomUrl = "https://classroom.kodara.example";
        // The lambda captures this and reads the flag at every call, so a test can go offline by
        // changing the member alone.
        SettingSceneAbout::setConnectivityCheck([this] { return online; });
    }
    void TearDown() override {
        // The check is held statically and points into this fixture object, so it has to be
        // removed before the object goes away.
        SettingSceneAbout::setConnectivityCheck(nullptr);
        WelcomeFixture::TearDown();
    }
    KDUser* user() { return context.getCurrentUser(); }
    static KDDialogBox* topDialog() { return KDDialogBox::topmost(); }
    SettingScene* open() {
        show(SettingScene::createScene());
        return running<SettingScene>();
    }
    static std::vector<std::string> entries(SettingScene* scene) {
        std::vector<std::string> names;
        // Without a scene or a menu the list is empty, so the comparison in the test fails with a
        // readable message instead of a crash.
        if (!scene || !scene->entryMenu) return names;
        for (engine::Node* item : scene->entryMenu->getChildren()) names.push_back(item->getName());
        return names;
    }
    // Runs the entry's action as a tap on it does, and lets the pushed page come up.
    static void choose(SettingScene* scene, int tag) {
        auto* item = dynamic_cast<engine::MenuItem*>(scene->entryMenu->getChildByTag(tag));
        // A fatal assertion returns from this helper only, not from the test, which is why callers
        // wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(item, nullptr) << tag;
        item->activate();
        frames(2);
    }
    // The arrows are looked up as direct children of the scene, not of the list, by the KDMenu tag
    // constants.
    static engine::Node* arrow(SettingScene* scene, int tag) { return scene->getChildByTag(tag); }
    // Sends both halves of a key stroke, so a test need not know whether the scene reacts to the
    // press or to the release.
    void press(KeyCode key) {
        input.keyPressed(key);
        input.keyReleased(key);
        frames(2);
    }

    bool online = true;
};

TEST_F(SettingSceneTest, EveryLevelSignedInOrNotSeesTheEntriesWhoseScreensExist) {
    struct Case {
        const char* name;
        int level;
        bool signedIn;
    };
    for (const Case& c : {Case{"student", 0, false}, Case{"student", 0, true}, Case{"teacher", 1, false},
                          Case{"teacher", 1, true}, Case{"developer", 2, false}, Case{"developer", 2, true}}) {
        // The level varies but never enters the expected list: only signedIn changes what is
        // offered.
        user()->level = c.level;
        user()->signedIn = c.signedIn;
        SettingScene* scene = open();
        ASSERT_NE(scene, nullptr) << c.name;
        // Order matters in this comparison. Index 5 is "Language", so the signed-in insertion puts
        // the classroom link between "Parental Control" and "Language" and makes twelve entries
        // out of eleven.
        std::vector<std::string> expected{"About",    "FAQ",              "Settings",       "Manage Spaces",
                                          "Parental Control", "Language", "Terms of Service", "Privacy Policy",
                                          "Rules",    "LICENSE",          "Clear cache"};
        // Only a signed-in user can link the account with the classroom.
        if (c.signedIn) expected.insert(expected.begin() + 5, "Link with Google Classroom");
        EXPECT_EQ(entries(scene), expected) << c.name << (c.signedIn ? " signed in" : "");
    }

    // The last case left the user signed in, and still the classroom link is missing here,
    // together with "Manage Spaces" and "Parental Control": eleven fixed entries less two gives
    // nine.
    online = false;
    EXPECT_EQ(entries(open()), (std::vector<std::string>{"About", "FAQ", "Settings", "Language", "Terms of Service",
                                                          "Privacy Policy", "Rules", "LICENSE", "Clear cache"}))
        << "offline: no spaces site";
}

TEST_F(SettingSceneTest, TheMenuStandsInTwoColumnsUnderItsTitleAndFitsWithoutArrows) {
    online = false;   // nine entries
    // A window tall enough for every row.
    view->setDesignResolutionSize(800, 500, engine::ResolutionPolicy::SHOW_ALL);
    SettingScene* scene = open();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->titleLabel, nullptr);
    EXPECT_EQ(scene->titleLabel->getString(), "Parents / Teachers");
    const float titleBottom = scene->titleLabel->getBoundingBox().getMinY();
    EXPECT_FLOAT_EQ(scene->entryList->getPositionY(), 20);
    // The list starts at 20 and is titleBottom - 40 high, so its top edge lies at titleBottom -
    // 20. That leaves a gap of 20 both under the title and below the list.
    EXPECT_FLOAT_EQ(scene->entryList->getContentSize().height, titleBottom - 40);
    EXPECT_FALSE(scene->entryList->scrollsVertically);
    const std::vector<engine::Node*> items(scene->entryMenu->getChildren().begin(), scene->entryMenu->getChildren().end());
    ASSERT_EQ(items.size(), 9u);
    // Entries fill the rows from left to right: items 0 and 1 share a height, and item 2 opens the
    // next row 70 lower.
    EXPECT_FLOAT_EQ(items[0]->getPositionY(), items[1]->getPositionY());
    EXPECT_LT(items[0]->getPositionX(), items[1]->getPositionX());
    EXPECT_FLOAT_EQ(items[1]->getPositionY() - items[2]->getPositionY(), 70);
    // The top row starts at the top of the view.
    const engine::Rect menuBox = scene->entryMenu->getBoundingBox();
    EXPECT_FLOAT_EQ(menuBox.getMaxY(), 0);
    // Relies on the arrow tags being consecutive values from ARROW_HIDDEN_1 up to ARROW_UP; a tag
    // inserted between them has to belong to an arrow as well.
    for (int tag = KDMenu::ARROW_HIDDEN_1; tag <= KDMenu::ARROW_UP; ++tag) {
        ASSERT_NE(arrow(scene, tag), nullptr);
        EXPECT_FALSE(arrow(scene, tag)->isVisible()) << tag;
    }
}

TEST_F(SettingSceneTest, AShortWindowScrollsTheMenuWithArrowsAndKeys) {
    view->setDesignResolutionSize(800, 250, engine::ResolutionPolicy::SHOW_ALL);
    online = false;   // eight entries
    SettingScene* scene = open();
    ASSERT_NE(scene, nullptr);
    KDScrollingLayer* list = scene->entryList;
    const float viewHeight = list->getContentSize().height;
    // Precondition for the rest of the test: the menu must be higher than the view, otherwise
    // there is nothing to scroll and the arrows stay hidden.
    ASSERT_LT(viewHeight, scene->entryMenu->getContentSize().height);
    EXPECT_TRUE(list->scrollsVertically);
    EXPECT_TRUE(arrow(scene, KDMenu::ARROW_DOWN)->isVisible());
    EXPECT_FALSE(arrow(scene, KDMenu::ARROW_UP)->isVisible());

    const float top = list->container->getPositionY();
    press(KeyCode::KEY_DOWN_ARROW);
    frames(10);
    // Scrolling down raises the container, so its y grows. One key press moves it by a fifth of
    // the view: with a view 150 high that would be 30.
    EXPECT_NEAR(list->container->getPositionY(), top + viewHeight / 5, 0.5f);
    // A tap on the arrow goes further than a key press and is expected to stop exactly at
    // bottomLimit, where the down arrow disappears and the up arrow is shown.
    static_cast<KDButton*>(arrow(scene, KDMenu::ARROW_DOWN))->notifyTapped();
    frames(40);
    EXPECT_NEAR(list->container->getPositionY(), list->bottomLimit(), 0.5f) << "clamped at the end";
    EXPECT_FALSE(arrow(scene, KDMenu::ARROW_DOWN)->isVisible());
    EXPECT_TRUE(arrow(scene, KDMenu::ARROW_UP)->isVisible());
    // Two pages are enough to come back from the end; the upper limit stops the movement at the
    // starting position, so a surplus does no harm.
    for (int page = 0; page < 2; ++page) {
        press(KeyCode::KEY_PG_UP);
        frames(40);
    }
    EXPECT_NEAR(list->container->getPositionY(), top, 0.5f) << "pages up from the end of this short menu";

    // Back from a page, the list shows its first entries again.
    engine::Director::getInstance()->pushScene(engine::Scene::create());
    frames(2);
    engine::Director::getInstance()->popScene();
    frames(2);
    // The menu hangs down from y 0 of the container, so the first row touches the top of the view
    // when the container stands at the full height of the view.
    EXPECT_FLOAT_EQ(list->container->getPositionY(), list->getContentSize().height);
    EXPECT_TRUE(arrow(scene, KDMenu::ARROW_DOWN)->isVisible());
    EXPECT_FALSE(arrow(scene, KDMenu::ARROW_UP)->isVisible());
}

TEST_F(SettingSceneTest, EachEntryOpensItsScreen) {
    struct Case {
        int tag;
        const char* screen;
    };
    SettingScene* scene = open();
    ASSERT_NE(scene, nullptr);
    for (const Case& c : {Case{SettingMenuEntries::ABOUT, "SettingSceneAbout"},
                          Case{SettingMenuEntries::FAQ, "SettingSceneAbout"},
                          Case{SettingMenuEntries::SETTINGS, "SettingSceneLimit"},
                          Case{SettingMenuEntries::RULES, "SettingSceneAbout"},
                          Case{SettingMenuEntries::TERMS_OF_SERVICE, "AgreementScene"},
                          Case{SettingMenuEntries::PRIVACY_POLICY, "AgreementScene"},
                          Case{SettingMenuEntries::LICENSE, "LicensesScene"}}) {
        // Pushing a page keeps the settings scene below it on the stack, so one scene object
        // serves all the cases.
        ASSERT_NO_FATAL_FAILURE(choose(scene, c.tag));
        KDBaseScene* page = KDBaseScene::getRunningScene();
        ASSERT_NE(page, nullptr) << c.tag;
        EXPECT_STREQ(page->getSceneName(), c.screen) << c.tag;
        ASSERT_NE(page->primaryDialog, nullptr) << c.tag << ": a page, not an empty screen";
        // From the settings the terms and the privacy policy are only read; the same scene class
        // also has a mode that asks for agreement, which must be off here.
        if (auto* agreement = dynamic_cast<AgreementScene*>(page)) EXPECT_FALSE(agreement->isAgreementMode());
        engine::Director::getInstance()->popScene();
        frames(2);
        // Popping has to bring back the very same object, otherwise the pointer used by the next
        // case would be stale.
        ASSERT_EQ(running<SettingScene>(), scene);
    }

    // This entry pushes no scene. It hands the address to the desktop's xdg-open, and the
    // recording launcher shows the command while the settings stay on screen.
    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::MANAGE_SPACES));
    EXPECT_EQ(running<SettingScene>(), scene);
    ASSERT_FALSE(launcher.started().empty());
    EXPECT_EQ(launcher.started().back(),
              (std::vector<std::string>{"xdg-open", Settings::getInstance()->spaceUrl}));

    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::LANGUAGE));
    KDDialogBox* languages = topDialog();
    ASSERT_NE(languages, nullptr);
    ASSERT_NE(languages->menu, nullptr);
    EXPECT_EQ(languages->menu->getChildrenCount(), 2u);
    languages->close(0);
    frames(1);

    // Where the parental control lets the font change, Font opens the font dialog.
    Settings::getInstance()->parentalControl.allow_change_font = true;
    // Font is not among the entries expected by default, so the scene is opened again after the
    // permission changes and its menu is built with the entry.
    scene = open();
    ASSERT_NE(scene, nullptr);
    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::FONT));
    ASSERT_NE(topDialog(), nullptr);
    ASSERT_NE(topDialog()->titleLabel, nullptr);
    EXPECT_EQ(topDialog()->titleLabel->getString(), "Font");
    topDialog()->close(0);
    frames(1);
}

TEST_F(SettingSceneTest, AboutInJapaneseOnlineOpensTheWebSiteInsteadOfThePage) {
    setInterfaceLanguage(languageCodeJapanese);
    SettingScene* scene = open();
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(Settings::getInstance()->hasWebUrl());
    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::ABOUT));
    // The web site opens outside the program, so the settings scene must still be the running one.
    EXPECT_EQ(running<SettingScene>(), scene);
    ASSERT_FALSE(launcher.started().empty());
    EXPECT_EQ(launcher.started().back(), (std::vector<std::string>{"xdg-open", Settings::getInstance()->webUrl}));

    online = false;
    scene = open();
    ASSERT_NO_FATAL_FAILURE(choose(scene, SettingMenuEntries::ABOUT));
    ASSERT_NE(running<SettingSceneAbout>(), nullptr) << "offline, the page";
    setInterfaceLanguage(languageCodeEnglish);
}

TEST_F(SettingSceneTest, BackGoesHomeAndTheLevelMenuSetsStudentOrTeacher) {
    SettingScene* scene = open();
    ASSERT_NE(scene, nullptr);
    // Calls the unlock handler directly instead of tapping the sequence; the list is hidden while
    // the level dialog is up.
    scene->onUnlock();
    EXPECT_FALSE(scene->entryList->isVisible());
    KDDialogBox* levels = topDialog();
    ASSERT_NE(levels, nullptr);
    std::vector<std::string> rows;
    for (engine::Node* item : levels->menu->getChildren()) rows.push_back(item->getName());
    EXPECT_EQ(rows, (std::vector<std::string>{"Student", "Teacher"}));
    dynamic_cast<engine::MenuItem*>(levels->menu->getChildByTag(SettingScene::TEACHER_TAG))->activate();
    frames(2);
    EXPECT_EQ(user()->level, 1);
    SettingScene* rebuilt = running<SettingScene>();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, scene) << "the menu is built again";
    EXPECT_TRUE(rebuilt->entryList->isVisible());

    rebuilt->onUnlock();
    // Compare with the choice above: the level remains 1, yet a new scene object replaces the old
    // one in both cases, so pointers from before the dialog must not be used afterwards.
    topDialog()->close(0);   // closed without a choice: the level stays, the menu is rebuilt
    frames(2);
    EXPECT_EQ(user()->level, 1);
    ASSERT_NE(running<SettingScene>(), nullptr);
    EXPECT_NE(running<SettingScene>(), rebuilt);

    press(KeyCode::KEY_ESCAPE);
    EXPECT_NE(running<HomeScene>(), nullptr);
}

}  // namespace
