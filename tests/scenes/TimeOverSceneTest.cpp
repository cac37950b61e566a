/*
 * Checks the screen that ends the day's use: what it shows, that it cannot be dismissed by
 * accident, and the ways out of it. Each test pushes the screen over a plain scene while the
 * user's usage manager is counting, then changes the manager's date or seconds, or taps, and looks
 * at which scene runs next. A new day leads to the first screen of the program, whereas the unlock
 * sequence returns to the scene below, and both set the day's seconds back to zero.
 */
#include "scenes/TimeOverScene.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "engine/2d/Label.h"
#include "engine/2d/Sprite.h"
#include "engine/testing/SceneCapture.h"
#include "scenes/AgreementScene.h"
#include "scenes/SceneFixture.h"
#include "scenes/WelcomeStartScene.h"
#include "services/KDUsageManager.h"
#include "support/TestAppContext.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"

using engine::Vec2;
using KeyCode = engine::EventKeyboard::KeyCode;

namespace {

// The taps of the unlock setting "1423324114233241" by quadrant of the content layer.
Vec2 quadrantPoint(char quadrant) {
    // Digits 1 and 2 are the upper left and right, 3 and 4 the lower left and right, since y grows
    // upwards. So "14" taps (100, 380) and then (700, 150).
    const float x = (quadrant == '1' || quadrant == '3') ? 100.0f : 700.0f;
    const float y = (quadrant == '1' || quadrant == '2') ? 380.0f : 150.0f;
    return Vec2(x, y);
}

class TimeOverSceneTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        context.setUsersDirectory(scratch + "/users");
        context.setUserDataDirectory(scratch + "/userdata");
        context.setUsername("taro");
        usage = context.getCurrentUser()->getUsageManager();
        ASSERT_NE(usage, nullptr);
        // Counting has to run before the screen is pushed, as the tests compare its period date
        // with today.
        usage->beginTime();
        below = engine::Scene::create();
        show(below);
    }
    void TearDown() override {
        // A test may have failed before counting began or ended it itself, so the period is closed
        // only when one is open, and before the base fixture is torn down.
        if (usage && usage->isCounting()) usage->endTime();
        SceneFixture::TearDown();
    }
    // Pushes rather than replaces, so the scene in below stays on the stack and a return to it can
    // be recognised by its pointer.
    TimeOverScene* push() {
        engine::Director::getInstance()->pushScene(TimeOverScene::createScene());
        frames(2);
        return running<TimeOverScene>();
    }
    void unlockTaps(const std::string& sequence) {
        for (char quadrant : sequence) input.tap(quadrantPoint(quadrant));
        frames(1);
    }

    TestAppContext context;
    KDUsageManager* usage = nullptr;
    engine::Scene* below = nullptr;
};

TEST_F(TimeOverSceneTest, SaysThatTheDayIsOverAndOffersOnlyQuit) {
    TimeOverScene* screen = push();
    ASSERT_NE(screen, nullptr);
    KDDialogBox* dialog = screen->primaryDialog;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->panel->getContentSize(), engine::Size(600, 400));
    // Title and close button are absent on purpose of the layout: a dialog without them offers no
    // way out except Quit.
    EXPECT_EQ(dialog->titleLabel, nullptr);
    EXPECT_EQ(dialog->closeButton, nullptr);
    auto* message = dynamic_cast<engine::Label*>(dialog->content->getChildByName("message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getString(), "That's all for today.\nQuit the app and go outside!");
    ASSERT_NE(screen->quitButton, nullptr);
    EXPECT_EQ(screen->quitButton->getPosition(), Vec2(284, 40));

    // Neither the back key nor a tap beside the panel closes it.
    input.pressKey(KeyCode::KEY_ESCAPE);
    // The point lies outside the 600 by 400 panel, where a tap could otherwise dismiss a dialog.
    input.tap(Vec2(20, 20));
    frames(2);
    EXPECT_EQ(running<TimeOverScene>(), screen);
    EXPECT_EQ(screen->primaryDialog, dialog);
    EXPECT_FALSE(view->windowShouldClose());
}

TEST_F(TimeOverSceneTest, QuitEndsTheProgram) {
    TimeOverScene* screen = push();
    ASSERT_NE(screen, nullptr);
    tap(screen->quitButton);
    EXPECT_TRUE(view->windowShouldClose());
}

TEST_F(TimeOverSceneTest, StaysOnTheCountingDayAndLeavesForTheFirstScreenOnANewOne) {
    TimeOverScene* screen = push();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(usage->periodDate, localDateNumber(static_cast<int64_t>(std::time(nullptr))));
    // While the period date is today's, passing frames alone must not move the screen on.
    frames(5);
    EXPECT_EQ(running<TimeOverScene>(), screen);

    // The counting day is yesterday's once midnight has passed.
    usage->periodDate = 19991231;
    // A nonzero total makes the reset visible: the 5000 seconds belong to the old period and must
    // be 0 once the new one starts.
    usage->todaySeconds = 5000;
    frames(3);
    EXPECT_EQ(running<TimeOverScene>(), nullptr);
    // No agreement has been stored yet, so the first screen is the one asking for it. After the
    // value is set further down, the same change of day ends in WelcomeStartScene.
    EXPECT_NE(running<AgreementScene>(), nullptr);
    EXPECT_NE(engine::Director::getInstance()->getRunningScene(), below);
    EXPECT_TRUE(usage->isCounting());
    EXPECT_EQ(usage->periodDate, localDateNumber(static_cast<int64_t>(std::time(nullptr))));
    EXPECT_EQ(usage->todaySeconds, 0);

    defaults()->setStringForKey("agreement", "2");
    push();
    usage->periodDate = 19991231;
    frames(3);
    EXPECT_NE(running<WelcomeStartScene>(), nullptr);
}

TEST_F(TimeOverSceneTest, TheTeachersUnlockCountsTheDayAgainFromNowAndReturns) {
    usage->todaySeconds = 7200;
    TimeOverScene* screen = push();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->unlockEnabled);

    // Sixteen taps that differ from the right sequence only in the last, 2 instead of 1, must
    // change neither the scene nor the seconds.
    unlockTaps("1423324114233242");
    EXPECT_EQ(running<TimeOverScene>(), screen);
    EXPECT_EQ(usage->todaySeconds, 7200);

    // Clears the start time left by the failed attempt, so the next taps count as a new sequence.
    screen->unlockStartTime = 0;
    unlockTaps(Settings::getInstance()->unlockSequence);
    frames(2);
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), below);
    EXPECT_TRUE(usage->isCounting());
    EXPECT_EQ(usage->todaySeconds, 0);
    EXPECT_FALSE(view->windowShouldClose());
}

TEST_F(TimeOverSceneTest, ScreenshotOfTheTimeOverScreen) {
    // The capture is set up before the screen is pushed, and some frames are drawn before the
    // picture is taken.
    engine::SceneCapture capture(1600, 862);
    ASSERT_TRUE(capture.isValid());
    ASSERT_NE(push(), nullptr);
    frames(5);
    ASSERT_TRUE(capture.grab());
    ASSERT_TRUE(capture.writePNG(scratch + "/time-over.png"));
    // The white panel, the green Quit button at the bottom of the panel.
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(120, 300)), engine::Color4B(255, 255, 255, 255), 8));
    // Colours are compared with a tolerance, 8 for the panel and 12 for the button, not for exact
    // equality.
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(330, 71)), engine::Color4B(2, 182, 135, 255), 12));
}

}  // namespace
