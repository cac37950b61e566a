/*
 * Drives a rotary dial control with injected touches and checks the value, progress ring and thumb
 * that follow. The fixture puts a dial built from plain boxes under the running node and
 * subscribes to its value changes; the callback appends each value to a list that the tests clear
 * before they act. A test presses touch 1, moves it along a circle in small angle steps and
 * compares the accumulated turn with the dial's state. The image-loading test stands outside the
 * fixture, so it sets up and resets the director itself.
 */
#include "engine/extension/ControlPotentiometer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/2d/ProgressTimer.h"
#include "engine/2d/Sprite.h"
#include "engine/platform/FileUtils.h"
#include "engine/testing/InputInjector.h"
#include "support/HeadlessTest.h"
#include "support/TestPaths.h"

namespace {

using engine::Vec2;
using engine::extension::Control;
using engine::extension::ControlPotentiometer;

engine::Sprite* box(float side) {
    engine::Sprite* sprite = engine::Sprite::create();
    sprite->setTextureRect(engine::Rect(0, 0, side, side));
    return sprite;
}

// Lets the fixture construct a dial with new and hand it ready-made sprites, where create() takes
// image file names.
struct BoxDial : ControlPotentiometer {};

// A 100 x 100 dial centred at (200, 200) with the range 0..360 and its reports recorded.
class ControlPotentiometerTest : public RunningNodeTest {
protected:
    void SetUp() override {
        RunningNodeTest::SetUp();
        dial = new BoxDial();
        // Half the 100-unit track is 50, so the 40-unit circle that turn() follows lies within the
        // dial.
        ASSERT_TRUE(dial->initWithTrackSprite_ProgressTimer_ThumbSprite(
            box(100), engine::ProgressTimer::create(box(100)), box(20)));
        dial->autorelease();
        dial->setMinimumValue(0);
        dial->setMaximumValue(360);
        dial->setPosition(Vec2(200, 200));
        node->addChild(dial);
        // Subscribed after the range is set, so setting the range records nothing. The node is the
        // key by which SetValueClampsAndReports later removes this target.
        dial->addTargetWithActionForControlEvents(
            node,
            [this](engine::Ref* sender, Control::EventType) {
                EXPECT_EQ(sender, dial);
                // Reading the dial instead of the event shows that the new value is already in
                // place when the report goes out.
                reported.push_back(dial->getValue());
            },
            Control::EventType::VALUE_CHANGED);
    }

    // Moves touch 1 round the centre from `fromDegrees` to `toDegrees` (clockwise from twelve).
    void turn(float fromDegrees, float toDegrees, int steps) {
        // Sine gives x and cosine gives y because angles run clockwise from twelve with y upwards:
        // 0 gives (200, 240) and 90 gives (240, 200).
        auto at = [](float degrees) {
            float r = degrees * 3.14159265f / 180.0f;
            return Vec2(200 + 40 * std::sin(r), 200 + 40 * std::cos(r));
        };
        // Starts at step 1, so the start angle itself is not sent: turn(0, 90, 6) sends 15, 30 and
        // so on up to 90. The touch must already have begun.
        for (int i = 1; i <= steps; ++i) input.touchMoved(1, at(fromDegrees + (toDegrees - fromDegrees) * i / steps));
    }

    ControlPotentiometer* dial = nullptr;
    std::vector<float> reported;
    engine::InputInjector input;
};

TEST_F(ControlPotentiometerTest, DraggingRoundTheCentreReportsTheTurnedValue) {
    reported.clear();
    input.touchBegan(1, Vec2(200, 240));
    EXPECT_TRUE(dial->isSelected());
    turn(0, 90, 6);
    // One report for each 15 degree move; the press alone adds none.
    ASSERT_EQ(reported.size(), 6u);
    for (size_t i = 1; i < reported.size(); ++i) EXPECT_GT(reported[i], reported[i - 1]);
    EXPECT_NEAR(dial->getValue(), 90.0f, 0.1f);
    // 90 of 360 is a quarter of the ring.
    EXPECT_NEAR(dial->getProgressTimer()->getPercentage(), 25.0f, 0.1f);
    EXPECT_NEAR(dial->getThumbSprite()->getRotation(), 90.0f, 0.1f);

    turn(90, 30, 4);   // back, counter-clockwise
    EXPECT_NEAR(dial->getValue(), 30.0f, 0.1f);
    turn(30, -90, 6);  // past the start: stays at the minimum
    EXPECT_FLOAT_EQ(dial->getValue(), 0.0f);
    input.touchEnded(1, Vec2(160, 200));
    EXPECT_FALSE(dial->isSelected());
}

TEST_F(ControlPotentiometerTest, ACounterClockwiseDialStartsAtTheRightAndFollowsACounterClockwiseDrag) {
    dial->setCounterClockwise(true);
    EXPECT_TRUE(dial->getProgressTimer()->isReverseDirection());
    EXPECT_FLOAT_EQ(dial->getProgressTimer()->getRotation(), 90.0f);
    reported.clear();
    input.touchBegan(1, Vec2(240, 200));
    turn(90, 0, 6);   // from three o'clock up to twelve: a quarter turn counter-clockwise
    EXPECT_NEAR(dial->getValue(), 90.0f, 0.1f);
    // Rotation counts clockwise as positive, so a counter-clockwise value of 90 turns the thumb to
    // -90.
    EXPECT_NEAR(dial->getThumbSprite()->getRotation(), -90.0f, 0.1f);
    turn(0, 60, 4);   // clockwise turns it back
    EXPECT_NEAR(dial->getValue(), 30.0f, 0.1f);
    input.touchEnded(1, Vec2(240, 200));
    dial->setCounterClockwise(false);
    EXPECT_FALSE(dial->getProgressTimer()->isReverseDirection());
    EXPECT_FLOAT_EQ(dial->getProgressTimer()->getRotation(), 0.0f);
}

TEST_F(ControlPotentiometerTest, CrossingTwelveOClockTurnsOnInsteadOfJumping) {
    dial->setValue(350);
    reported.clear();
    input.touchBegan(1, Vec2(200, 240));
    turn(-20, 20, 8);
    // The press at twelve holds 350. The first move, to -15, takes it back to 335, and the
    // following 35 degrees clockwise would give 370, which is held at 360.
    EXPECT_FLOAT_EQ(dial->getValue(), 360.0f);
    turn(20, -10, 6);
    // The overshoot is not remembered: 30 degrees back from 360 gives 330, not 340.
    EXPECT_NEAR(dial->getValue(), 330.0f, 0.1f);
}

TEST_F(ControlPotentiometerTest, TouchesOutsideTheDialOrWhileDisabledAreNotTaken) {
    reported.clear();
    input.touchBegan(1, Vec2(248, 248));   // inside the box, outside the circle
    // These moves pass inside the circle, yet a touch that was refused when it began must not turn
    // the dial.
    turn(0, 90, 3);
    input.touchEnded(1, Vec2(240, 200));
    EXPECT_TRUE(reported.empty());
    dial->setEnabled(false);
    // The point lies within the circle, so only the disabled state can explain the refusal.
    input.touchBegan(2, Vec2(200, 240));
    EXPECT_FALSE(dial->isSelected());
}

TEST_F(ControlPotentiometerTest, SetValueClampsAndReports) {
    reported.clear();
    dial->setValue(400);
    dial->setValue(-3);
    EXPECT_EQ(reported, (std::vector<float>{360, 0}));
    dial->removeTargetWithActionForControlEvents(node, Control::EventType::VALUE_CHANGED);
    dial->setValue(10);
    EXPECT_EQ(reported.size(), 2u);
}

TEST(ControlPotentiometerFiles, LoadsItsImagesFromTheResources) {
    engine::HeadlessDirector::setUp();
    engine::FileUtils::getInstance()->setDefaultResourceRootPath(testing_support::sourceDir() + "/resources/");
    ControlPotentiometer* dial = ControlPotentiometer::create(
        "extensions/potentiometerTrack.png", "extensions/potentiometerProgress.png", "extensions/potentiometerButton.png");
    ASSERT_NE(dial, nullptr);
    EXPECT_GT(dial->getContentSize().width, 0);
    EXPECT_EQ(ControlPotentiometer::create("extensions/missing.png", "extensions/potentiometerProgress.png",
                                           "extensions/potentiometerButton.png"),
              nullptr);
    engine::HeadlessDirector::reset();
}

}  // namespace
