/*
 * Exercises the page of usage limits, where OK writes what the boxes show into the user's settings
 * and sets the device's allowTieUp. Values in Settings::parentalControl take precedence over the
 * user's own and make their boxes read-only. The tests prepare the shared Settings object and the
 * current user first, then push the page, edit its boxes and leave it through confirm(), finish()
 * or its dialog. After a few frames they load the saved settings into a fresh KDUser to compare.
 */
#include "scenes/SettingSceneLimit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/2d/Label.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "foundation/Settings.h"
#include "scenes/InputBoxEditing.h"
#include "scenes/WelcomeFixture.h"
#include "services/KDUser.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"
#include "ui/KDInputBox.h"

namespace {

using testing_support::boxText;
using testing_support::enterText;

using Record = Settings::ParentalControl;

// A current user "kid"; the shipped settings name a server and the catalogue has special and own content.
class SettingSceneLimitTest : public WelcomeFixture {
protected:
    void SetUp() override {
        WelcomeFixture::SetUp();
        makeUserFolder("kid");
        context.setUsername("kid");
        Settings* settings = Settings::getInstance();
        // A shipped server address is what gives the page its sharing and App ID rows.
        settings->shippedApiBaseUrl = "https://api.kodara.example";
        settings->useCloud = 0;   // the App ID test signs out and in without a server
        settings->allowTieUp = 1;
        // The special content row needs the COLLABORATION entry; with MINE alone the level row
        // remains but the special one goes.
        withContent({Settings::MINE, Settings::COLLABORATION});
    }
    // Replaces the whole catalogue with one entry for each kind given, so an empty list leaves no
    // content at all.
    static void withContent(const std::vector<int32_t>& kinds) {
        std::vector<Settings::Content>& contents = Settings::getInstance()->contents;
        contents.clear();
        for (int32_t kind : kinds) {
            Settings::Content entry;
            entry.name = "content" + std::to_string(kind);
            entry.type = kind;
            contents.push_back(entry);
        }
    }
    KDUser* user() { return context.getCurrentUser(); }
    // The screen pushed over a plain scene, as the settings menu pushes it.
    SettingSceneLimit* pushed() {
        // Each call starts from a new plain scene, so popping the page has somewhere to return to,
        // also when a test pushes it repeatedly.
        show(engine::Scene::create());
        engine::Director::getInstance()->pushScene(SettingSceneLimit::createScene());
        // The frames let the director change scenes first. running() gives null when the scene in
        // front is of another type, so callers check the result.
        frames(2);
        return running<SettingSceneLimit>();
    }
    // Loads a second user object from what was saved, so a value changed only in memory does not
    // pass for a stored one. autorelease hands the object to the engine's pool, so read it before
    // stepping more frames.
    KDUser* reread() {
        auto* fresh = new KDUser("kid");
        fresh->loadSettings();
        fresh->autorelease();
        return fresh;
    }
};

TEST_F(SettingSceneLimitTest, EachLimitShowsTheRecordsValueReadOnlyElseTheUsersAndOkStoresWhatIsShown) {
    struct Case {
        const char* what;
        Record record;
        std::string time, sharing, special, level;
        bool timeEditable, sharingEditable, specialEditable, levelEditable;
        int32_t storedSeconds;
        bool storedSharing;
        int32_t storedTieUp, storedLesson, deviceTieUp;
    };
    // A default record fixes nothing, and each record below changes a single field of it. That
    // ties a difference in the page to that one limit.
    Record none;
    Record time = none;
    // Records and users hold seconds while the box shows minutes: 5400 / 60 = 90.
    time.time_over_in_sec = 5400;
    Record noLimit = none;
    // Zero is a limit of its own, shown as Unlimited and read-only, and differs from a field left
    // unset.
    noLimit.time_over_in_sec = 0;
    Record noSharing = none;
    noSharing.allow_sharing = 0;
    Record special = none;
    special.allow_tie_up = 0;
    Record levelZero = none;
    // Level 0 fixes the box without supplying a level: the user's 3 is shown, cannot be edited and
    // is stored again.
    levelZero.level = 0;
    Record levelFour = none;
    levelFour.level = 4;
    const std::vector<Case> cases = {
        {"no record: the user's own", none, "20", "Yes", "Yes", "3", true, true, true, true, 1200, true, 1, 3, 1},
        {"record's time limit", time, "90", "Yes", "Yes", "3", false, true, true, true, 5400, true, 1, 3, 1},
        {"record's unlimited time", noLimit, "Unlimited", "Yes", "Yes", "3", false, true, true, true, 0, true, 1, 3, 1},
        {"record forbids sharing", noSharing, "20", "No", "Yes", "3", true, false, true, true, 1200, false, 1, 3, 1},
        {"record forbids special content", special, "20", "Yes", "No", "3", true, true, false, true, 1200, true, 0, 3, 0},
        {"record's level 0: the user's, fixed", levelZero, "20", "Yes", "Yes", "3", true, true, true, false, 1200, true, 1, 3, 1},
        {"record's level", levelFour, "20", "Yes", "Yes", "4", true, true, true, false, 1200, true, 1, 4, 1},
    };
    for (const Case& c : cases) {
        // All inputs are set again for each case because OK changes both the user and the device.
        // The case that forbids special content, for example, leaves allowTieUp at 0 in both.
        Settings::getInstance()->parentalControl = c.record;
        Settings::getInstance()->allowTieUp = 1;
        user()->timeOverInSec = 1200;
        user()->allowSharing = true;
        // With -1 for the user and 1 on the device the box shows Yes, and OK turns that into a
        // stored 1.
        user()->allowTieUp = -1;
        user()->lessonNo = 3;
        user()->saveSettings();
        SettingSceneLimit* screen = pushed();
        ASSERT_NE(screen, nullptr) << c.what;
        EXPECT_EQ(boxText(screen->timeBox), c.time) << c.what;
        EXPECT_EQ(boxText(screen->sharingBox), c.sharing) << c.what;
        EXPECT_EQ(boxText(screen->specialBox), c.special) << c.what;
        EXPECT_EQ(boxText(screen->levelBox), c.level) << c.what;
        EXPECT_EQ(screen->timeBox->editable, c.timeEditable) << c.what;
        EXPECT_EQ(screen->sharingBox->editable, c.sharingEditable) << c.what;
        EXPECT_EQ(screen->specialBox->editable, c.specialEditable) << c.what;
        EXPECT_EQ(screen->levelBox->editable, c.levelEditable) << c.what;
        // A read-only box is also recognisable by its text, drawn at opacity 60 instead of 255.
        EXPECT_EQ(screen->timeBox->textLabel->getOpacity(), c.timeEditable ? 255 : 60) << c.what;
        // OK stores the values on display, including those that came from the record: with the 90
        // minute record the user's 1200 seconds become 5400.
        screen->confirm();
        frames(2);
        EXPECT_EQ(running<SettingSceneLimit>(), nullptr) << c.what << ": OK ends the screen";
        KDUser* saved = reread();
        EXPECT_EQ(saved->timeOverInSec, c.storedSeconds) << c.what;
        EXPECT_EQ(saved->allowSharing, c.storedSharing) << c.what;
        EXPECT_EQ(saved->allowTieUp, c.storedTieUp) << c.what;
        EXPECT_EQ(saved->lessonNo, c.storedLesson) << c.what;
        EXPECT_EQ(Settings::getInstance()->allowTieUp, c.deviceTieUp) << c.what;
    }
}

TEST_F(SettingSceneLimitTest, TypedValuesAreNormalisedAndStored) {
    struct Case {
        const char* time;
        const char* shownTime;
        int32_t seconds;
        const char* level;
        const char* shownLevel;
        int32_t lesson;
    };
    // The two number boxes treat bad input differently. Time must be digits throughout, so 12a
    // becomes Unlimited and 0 seconds, while 007 becomes 7 and 7 * 60 = 420 seconds. Level takes
    // the leading digits, so 12a becomes 12, and whatever yields no number or 0 is raised to 1.
    for (const Case& c : {Case{"007", "7", 420, "0", "1", 1}, Case{"1", "1", 60, "999", "999", 999},
                          Case{"0", "Unlimited", 0, "abc", "1", 1}, Case{"abc", "Unlimited", 0, "12a", "12", 12},
                          Case{"12a", "Unlimited", 0, "", "1", 1}, Case{"", "Unlimited", 0, "5", "5", 5}}) {
        SettingSceneLimit* screen = pushed();
        ASSERT_NE(screen, nullptr);
        enterText(screen->timeBox, c.time);
        enterText(screen->levelBox, c.level);
        // The boxes already show the normalised text before OK is pressed, so the user sees what
        // will be stored.
        EXPECT_EQ(boxText(screen->timeBox), c.shownTime) << c.time;
        EXPECT_EQ(boxText(screen->levelBox), c.shownLevel) << c.level;
        // Nothing is reset between the cases, so each one fills all four boxes and does not depend
        // on what the previous one saved.
        screen->sharingBox->setText("No");
        screen->specialBox->setText("No");
        screen->confirm();
        frames(2);
        KDUser* saved = reread();
        EXPECT_EQ(saved->timeOverInSec, c.seconds) << c.time;
        EXPECT_EQ(saved->lessonNo, c.lesson) << c.level;
        EXPECT_FALSE(saved->allowSharing);
        EXPECT_EQ(saved->allowTieUp, 0);
        EXPECT_EQ(Settings::getInstance()->allowTieUp, 0) << "the device follows the choice in force";
    }
}

TEST_F(SettingSceneLimitTest, RowsFollowTheServerAndTheContentKinds) {
    struct Case {
        const char* what;
        std::string shippedApi;
        std::vector<int32_t> kinds;
        float height;
        bool sharing, special, level, appId;
        float extent;
    };
    // Without a server the sharing and App ID rows go and the panel shrinks from 400 to 340. The
    // content kinds decide the special and level rows but leave the height alone.
    const std::vector<Case> cases = {
        {"everything", "https://api.kodara.example", {Settings::MINE, Settings::COLLABORATION}, 400, true, true, true, true, 330},
        {"no server", "", {Settings::MINE, Settings::COLLABORATION}, 340, false, true, true, false, 180},
        {"no server, no content", "", {}, 340, false, false, false, false, 60},
        {"no special content", "https://api.kodara.example", {Settings::MINE}, 400, true, false, true, true, 270},
    };
    for (const Case& c : cases) {
        Settings::getInstance()->shippedApiBaseUrl = c.shippedApi;
        withContent(c.kinds);
        SettingSceneLimit* screen = pushed();
        ASSERT_NE(screen, nullptr) << c.what;
        ASSERT_NE(screen->primaryDialog, nullptr) << c.what;
        EXPECT_EQ(screen->primaryDialog->panel->getContentSize(), engine::Size(600, c.height)) << c.what;
        // A row that is left out has a null box, so code using these pointers must test them
        // first.
        EXPECT_EQ(screen->sharingBox != nullptr, c.sharing) << c.what;
        EXPECT_EQ(screen->specialBox != nullptr, c.special) << c.what;
        EXPECT_EQ(screen->levelBox != nullptr, c.level) << c.what;
        EXPECT_EQ(screen->appIdBox != nullptr, c.appId) << c.what;
        // Leaves the page without going through confirm(), since this test only looks at the
        // layout.
        screen->finish();
        frames(2);
    }
}

TEST_F(SettingSceneLimitTest, AScannedCodeFillsTheAppIdBoxAndARecordsAppIdFixesIt) {
    struct Case {
        const char* code;
        const char* appId;
    };
    SettingSceneLimit* screen = pushed();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->appIdBox, nullptr);
    ASSERT_NE(screen->appIdBox->getParent()->getChildByName("scanCode"), nullptr);
    for (const Case& c : {Case{"makuvo:///space_app/abc", "abc"}, Case{"makuvo:///device_registration_code/123", "123"},
                          Case{"makuvo:///123/456", "makuvo:///123/456"}, Case{"makuvo:///abc", "makuvo:///abc"},
                          Case{"com.example.app", "com.example.app"}}) {
        screen->onBarcode(c.code);
        EXPECT_EQ(boxText(screen->appIdBox), c.appId) << c.code;
    }
    screen->onBarcode("");
    EXPECT_EQ(boxText(screen->appIdBox), "com.example.app") << "an empty scan changes nothing";
    screen->finish();
    frames(2);

    // Set before the next page is pushed, which then offers no box to edit: appIdBox is null,
    // appIdShown holds the fixed id, and the scan button is gone.
    Settings::getInstance()->parentalControl.app_id = "group.app";
    screen = pushed();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->appIdBox, nullptr);
    ASSERT_NE(screen->appIdShown, nullptr);
    EXPECT_EQ(boxText(screen->appIdShown), "group.app");
    EXPECT_FALSE(screen->appIdShown->editable);
    EXPECT_EQ(screen->appIdShown->getParent()->getChildByName("scanCode"), nullptr);
    // A scan can still be delivered while appIdBox is null. It must neither crash nor alter the
    // fixed id.
    screen->onBarcode("makuvo:///space_app/abc");
    EXPECT_EQ(boxText(screen->appIdShown), "group.app");
}

TEST_F(SettingSceneLimitTest, AChangedAppIdSignsOutAndInBeforeTheScreenEnds) {
    Settings::getInstance()->shippedAppId = "com.kodakuvo";
    SettingSceneLimit* screen = pushed();
    ASSERT_NE(screen, nullptr);
    // For an id that may be edited both pointers are set: appIdShown is read here and appIdBox is
    // written next.
    EXPECT_EQ(boxText(screen->appIdShown), user()->getAppId());
    screen->appIdBox->setText("com.example.club");
    screen->confirm();
    // One frame more than the other tests step, as the user signs out and in before the page goes.
    frames(3);
    EXPECT_EQ(running<SettingSceneLimit>(), nullptr);
    EXPECT_EQ(reread()->appId, "com.example.club");

    // Cleared: the shipped id comes back.
    screen = pushed();
    ASSERT_NE(screen, nullptr);
    // The first half left com.example.club as the user's id, so clearing the box is a real change.
    screen->appIdBox->setText("");
    screen->confirm();
    frames(3);
    EXPECT_EQ(user()->appId, "com.kodakuvo");
}

TEST_F(SettingSceneLimitTest, WithANextSceneOkAndCloseReplaceTheScreenElseTheyPopIt) {
    // OK and closing the dialog must lead to the same place, so both run through the two
    // situations below.
    for (bool viaClose : {false, true}) {
        // Pushed without a next scene: back to the scene beneath.
        SettingSceneLimit* screen = pushed();
        ASSERT_NE(screen, nullptr);
        engine::Scene* beneath = nullptr;
        engine::Director* director = engine::Director::getInstance();
        if (viaClose) {
            screen->primaryDialog->close(0);
        } else {
            screen->confirm();
        }
        frames(2);
        beneath = director->getRunningScene();
        EXPECT_EQ(running<SettingSceneLimit>(), nullptr);
        EXPECT_NE(beneath, nullptr);

        // With a next scene: replaced by it.
        engine::Scene* limits = SettingSceneLimit::createScene();
        // The page is the second child of the scene that createScene() builds. If that order
        // changes, the cast gives null and the assertion below stops the test.
        auto* layer = dynamic_cast<SettingSceneLimit*>(limits->getChildren()[1]);
        ASSERT_NE(layer, nullptr);
        engine::Scene* next = engine::Scene::create();
        // Has to be set before the page is left, because it decides between replacing the scene
        // and popping it.
        layer->setNextScene(next);
        show(limits);
        if (viaClose) {
            layer->primaryDialog->close(0);
        } else {
            layer->confirm();
        }
        frames(2);
        EXPECT_EQ(director->getRunningScene(), next) << (viaClose ? "close" : "OK");
    }
}

}  // namespace
