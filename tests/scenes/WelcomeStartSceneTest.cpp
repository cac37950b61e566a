/*
 * Drives the welcome start screen as a user would, with touches, key presses and frame steps, and
 * checks which scene or dialog comes next. A test calls open() to put a fresh screen on show, acts
 * on it, lets frames() run, and then reads the screen's fields or asks running<>() what is on
 * show. That order matters, because fades and scene changes take effect over later frames. The
 * hidden tap sequences also depend on the mocked clock in Settings, which is set by hand instead
 * of waiting.
 */
#include "scenes/WelcomeStartScene.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Sprite.h"
#include "engine/testing/SceneCapture.h"
#include "scenes/SceneFixture.h"
#include "scenes/SettingSceneDevelop.h"
#include "scenes/WelcomeExistingPlayerScene.h"
#include "scenes/WelcomeNewPlayerScene.h"
#include "scenes/WelcomeScene.h"
#include "support/TestAppContext.h"
#include "ui/KDButton.h"
#include "ui/KDDialogBox.h"

using engine::Vec2;
using KeyCode = engine::EventKeyboard::KeyCode;

namespace {

class WelcomeStartSceneTest : public SceneFixture {
protected:
    // Replaces whatever is on show, so a test may call it again for a new screen. Callers assert
    // the result before use, since it depends on which scene is running.
    WelcomeStartScene* open() {
        show(WelcomeStartScene::createScene());
        return running<WelcomeStartScene>();
    }
    static KDButton* mascot(WelcomeStartScene* screen, int position) { return screen->getMascot(position); }
    void tapMascots(WelcomeStartScene* screen, const std::vector<int>& positions) {
        for (int position : positions) tap(mascot(screen, position));
    }
    // The lock covers only the read of the shared list; the dialog itself is used after it is
    // released. Null means no dialog is open, which the sequence tests use as their negative
    // result.
    static KDDialogBox* topDialog() {
        std::lock_guard<std::mutex> lock(openDialogsMutex);
        return openDialogs.empty() ? nullptr : openDialogs.back();
    }
};

TEST_F(WelcomeStartSceneTest, ATouchBesideTheButtonsLeadsOnThroughAFade) {
    WelcomeStartScene* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->ready);
    input.tap(Vec2(400, 300));
    frames(1);
    EXPECT_FALSE(screen->ready);
    // A second touch during the fade starts nothing more.
    input.tap(Vec2(400, 250));
    frames(70);
    // No user yet: the nickname entry.
    WelcomeScene* next = running<WelcomeNewPlayerScene>();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getFrameColor(), engine::Color4B(2, 185, 135, 255));
}

TEST_F(WelcomeStartSceneTest, WithAUserFolderATouchLeadsToTheUserList) {
    TestAppContext context;
    context.setUsersDirectory(scratch + "/users");
    std::filesystem::create_directories(scratch + "/users/Ken");
    ASSERT_NE(open(), nullptr);
    input.tap(Vec2(400, 300));
    frames(70);
    EXPECT_NE(running<WelcomeExistingPlayerScene>(), nullptr);
    // The user list is swapped for an empty scene while context, a local of this test, still
    // exists. Without this the scene would outlive the context it was opened under.
    engine::Director::getInstance()->replaceScene(engine::Scene::create());
    frames(2);
}

TEST_F(WelcomeStartSceneTest, AMascotSpeaksAndDoesNotStart) {
    WelcomeStartScene* screen = open();
    ASSERT_NE(screen, nullptr);
    for (int i = 0; i < WelcomeStartScene::MASCOT_COUNT; ++i) {
        KDButton* button = mascot(screen, i);
        ASSERT_NE(button, nullptr) << i;
        // (40, 40) is the middle of an 80 by 80 button. Going through world space makes the result
        // independent of how the button is nested; mascot 0 is expected at (100, 80) and mascot 4
        // at (500, 80).
        const Vec2 centre = screen->contentLayer->convertToNodeSpace(button->convertToWorldSpace(Vec2(40, 40)));
        EXPECT_NEAR(centre.x, (i + 1) * 100.0f, 0.01f);
        EXPECT_NEAR(centre.y, 80.0f, 0.01f);
        EXPECT_EQ(button->getContentSize(), engine::Size(80, 80));
    }
    tap(mascot(screen, 2));
    tap(mascot(screen, 4));
    // Seventy frames are enough for a touch beside the buttons to reach the next scene, so still
    // finding the same screen here shows that neither tap began the fade.
    frames(70);
    EXPECT_EQ(running<WelcomeStartScene>(), screen);
    EXPECT_TRUE(screen->ready);
    EXPECT_EQ(screen->tapCount, 2);
    EXPECT_EQ(mascot(screen, 4)->getLocalZOrder(), 2);
    ASSERT_NE(mascot(screen, 2)->getChildByName("speech"), nullptr);
    ASSERT_NE(mascot(screen, 4)->getChildByName("speech"), nullptr);
}

TEST_F(WelcomeStartSceneTest, MascotsStayInsideTheirButtonsAndTheirBubblesClearOfTheEdges) {
    WelcomeStartScene* screen = open();
    ASSERT_NE(screen, nullptr);
    const float width = screen->contentLayer->getContentSize().width;
    for (int i = 0; i < WelcomeStartScene::MASCOT_COUNT; ++i) {
        KDButton* button = mascot(screen, i);
        ASSERT_NE(button, nullptr);
        tap(button);
        engine::Node* figure = nullptr;
        // The figure is a sprite with a name somewhere below the button; unnamed sprites are
        // passed over. Returning true ends the walk, so the first match is the one measured.
        button->enumerateChildren("//.*", [&figure](engine::Node* node) {
            if (dynamic_cast<engine::Sprite*>(node) && !node->getName().empty()) figure = node;
            return figure != nullptr;
        });
        ASSERT_NE(figure, nullptr) << i;
        const engine::Rect box = figure->getBoundingBox();
        EXPECT_GE(box.getMinX(), 0.0f) << figure->getName();
        EXPECT_LE(box.getMaxX(), 80.0f) << figure->getName();
        EXPECT_GE(box.getMinY(), 0.0f) << figure->getName();
        EXPECT_LE(box.getMaxY(), 80.0f) << figure->getName();

        engine::Node* bubble = button->getChildByName("speech");
        ASSERT_NE(bubble, nullptr) << i;
        const engine::Rect own = bubble->getBoundingBox();
        // The bubble is a child of the button, so its edges are in button coordinates and must be
        // carried over to contentLayer before they can be held against the layer's width. Only x
        // counts.
        const Vec2 left = screen->contentLayer->convertToNodeSpace(button->convertToWorldSpace(Vec2(own.getMinX(), 0)));
        const Vec2 right = screen->contentLayer->convertToNodeSpace(button->convertToWorldSpace(Vec2(own.getMaxX(), 0)));
        EXPECT_GE(left.x, 8.0f) << figure->getName() << "'s bubble";
        EXPECT_LE(right.x, width - 8.0f) << figure->getName() << "'s bubble";
    }
    screen->showHint();
    engine::Node* hint = mascot(screen, 3)->getChildByName("speech");
    ASSERT_NE(hint, nullptr);
    const Vec2 end = screen->contentLayer->convertToNodeSpace(
        mascot(screen, 3)->convertToWorldSpace(Vec2(hint->getBoundingBox().getMaxX(), 0)));
    EXPECT_LE(end.x, width - 8.0f) << "the hint's bubble";
}

TEST_F(WelcomeStartSceneTest, TheHiddenSequenceOpensTheTuningDialogOnlyWithinFourSeconds) {
    Settings::getInstance()->mockTime = 1700000000;
    const std::vector<int> sequence(WelcomeStartScene::hiddenTuningSequence.begin(),
                                    WelcomeStartScene::hiddenTuningSequence.end());
    WelcomeStartScene* screen = open();
    ASSERT_NE(screen, nullptr);
    tapMascots(screen, sequence);
    ASSERT_NE(topDialog(), nullptr);
    ASSERT_NE(topDialog()->titleLabel, nullptr);
    EXPECT_EQ(topDialog()->titleLabel->getString(), "Tuning");
    EXPECT_EQ(screen->hiddenTapStart, 0);
    topDialog()->close(0);
    frames(1);

    // Spread over five seconds: nothing.
    for (size_t i = 0; i < sequence.size(); ++i) {
        // Taps 0 to 3 fall at second 100 and taps 4 onward at 105. The right order is kept, so the
        // five second gap alone must be what holds the dialog back.
        Settings::getInstance()->mockTime = 1700000100 + (i < 4 ? 0 : 5);
        tap(mascot(screen, sequence[i]));
    }
    EXPECT_EQ(topDialog(), nullptr);

    // Eight wrong taps fill the sequence; a ninth inside the window is ignored even if it would match.
    Settings::getInstance()->mockTime = 1700000200;
    std::vector<int> wrong(sequence.begin() + 1, sequence.end());
    // The wrong list keeps the length and differs only in its first entry: a leading 0 becomes 1,
    // anything else becomes 0. Both are valid mascot positions.
    wrong.insert(wrong.begin(), sequence.front() == 0 ? 1 : 0);
    tapMascots(screen, wrong);
    EXPECT_EQ(screen->hiddenTaps.size(), 8u);
    tapMascots(screen, sequence);
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(screen->hiddenTaps, wrong);
    // Five seconds after the window opened at 200 the recorded taps have expired, and the same
    // sequence that was just ignored is accepted from its first tap.
    Settings::getInstance()->mockTime = 1700000205;
    tapMascots(screen, sequence);
    EXPECT_NE(topDialog(), nullptr);
}

TEST_F(WelcomeStartSceneTest, TheDeveloperSequenceOpensTheDeveloperSettingsOnlyWithinFourSeconds) {
    const std::vector<int> developer(WelcomeStartScene::hiddenDeveloperSequence.begin(),
                                     WelcomeStartScene::hiddenDeveloperSequence.end());
    ASSERT_NE(WelcomeStartScene::hiddenDeveloperSequence, WelcomeStartScene::hiddenTuningSequence);
    struct Case {
        const char* what;
        int lateFrom;      // taps from this index on come 5 s after the first; 8: none late
        bool opens;
    };
    for (const Case& c : {Case{"all within the window", 8, true}, Case{"the last tap 5 s late", 7, false},
                          Case{"half of them late", 4, false}}) {
        // Each case opens its own screen, so taps left over from an incomplete sequence do not
        // count towards the next one.
        WelcomeStartScene* screen = open();
        ASSERT_NE(screen, nullptr) << c.what;
        for (size_t i = 0; i < developer.size(); ++i) {
            // With lateFrom 7 only tap 7 is moved from 0 to 5 s; with 8 the condition is not met
            // for indexes 0 to 7, so none is.
            Settings::getInstance()->mockTime = 1700000000 + (static_cast<int>(i) >= c.lateFrom ? 5 : 0);
            tap(mascot(screen, developer[i]));
        }
        frames(2);
        EXPECT_EQ(running<SettingSceneDevelop>() != nullptr, c.opens) << c.what;
        EXPECT_EQ(topDialog() != nullptr && topDialog()->titleLabel &&
                      topDialog()->titleLabel->getString() == "Tuning",
                  false)
            << c.what;
        Settings::getInstance()->mockTime = 0;
    }
}

TEST_F(WelcomeStartSceneTest, EscapeEndsTheProgram) {
    ASSERT_NE(open(), nullptr);
    input.pressKey(KeyCode::KEY_A);
    EXPECT_FALSE(view->windowShouldClose());
    input.pressKey(KeyCode::KEY_ESCAPE);
    EXPECT_TRUE(view->windowShouldClose());
}

TEST_F(WelcomeStartSceneTest, TheHintSpeaksFromTheGreenMascot) {
    WelcomeStartScene* screen = open();
    ASSERT_NE(screen, nullptr);
    screen->showHint();
    engine::Node* bubble = mascot(screen, 3)->getChildByName("speech");
    ASSERT_NE(bubble, nullptr);
    bool said = false;
    bubble->enumerateChildren("//.*", [&said](engine::Node* node) {
        auto* label = dynamic_cast<engine::Label*>(node);
        // said is overwritten at each visited node, so the walk has to end at the match; a later
        // node would set it back to false.
        said = label && label->getString() == "Once you choose a user on the next page, the content will start!";
        return said;
    });
    EXPECT_TRUE(said);
}

TEST_F(WelcomeStartSceneTest, TheSettingsButtonComesOnlyOnceAScaleIsStored) {
    WelcomeStartScene* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->settingsButton, nullptr);
    EXPECT_NE(screen->languageButton, nullptr);
    defaults()->setFloatForKey("fontScaleFactor", 1.5f);
    screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen->settingsButton, nullptr);
}

TEST_F(WelcomeStartSceneTest, TheVersionLabelKeepsToTheWindowsLowerLeftCorner) {
    WelcomeStartScene* screen = open();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->versionLabel, nullptr);
    EXPECT_EQ(screen->versionLabel->getString(), PlatformFunctions::appVersion());
    // The box is read again on each call, so the checks after the resize see the new position. It
    // is in frameLayer's coordinates, and its origin is the label's lower left corner.
    auto lowerLeft = [&screen] {
        const engine::Rect box = screen->versionLabel->getBoundingBox();
        return screen->frameLayer->convertToWorldSpace(box.origin);
    };
    EXPECT_NEAR(lowerLeft().x, 12.0f, 0.01f);
    EXPECT_NEAR(lowerLeft().y, 8.0f, 0.01f);
    ASSERT_TRUE(view->resize(engine::Size(1000, 431)));
    frames(2);
    EXPECT_NEAR(lowerLeft().x, 12.0f, 0.01f);
    EXPECT_NEAR(lowerLeft().y, 8.0f, 0.01f);
}

TEST_F(WelcomeStartSceneTest, ALanguageChangeLandsOnANewStartScreen) {
    WelcomeStartScene* screen = open();
    ASSERT_NE(screen, nullptr);
    screen->reloadScene();
    frames(2);
    WelcomeStartScene* fresh = running<WelcomeStartScene>();
    ASSERT_NE(fresh, nullptr);
    // Only the addresses are compared, since the replaced screen may no longer exist after the two
    // frames.
    EXPECT_NE(fresh, screen);
}

TEST_F(WelcomeStartSceneTest, ScreenshotOfTheStartScreen) {
    engine::SceneCapture capture(1600, 862);
    ASSERT_TRUE(capture.isValid());
    ASSERT_NE(open(), nullptr);
    frames(5);
    ASSERT_TRUE(capture.grab());
    ASSERT_TRUE(capture.writePNG(scratch + "/start.png"));
    // The flat background gets a tolerance of 4. The disc is sampled at x 64, 36 points left of
    // the first mascot's centre at 100 and just inside the button's left edge at 60, with a wider
    // tolerance of 30.
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(5, 300)), engine::Color4B(2, 185, 135, 255), 4));
    // The white disc behind the first mascot shows around it.
    EXPECT_TRUE(engine::SceneCapture::near(capture.pixelAtPoint(Vec2(64, 80)), engine::Color4B(255, 255, 255, 255), 30));
}

}  // namespace
