/*
 * Tests a colour picker made of a saturation and value square with a hue strip to its right. The
 * picker sits at the origin of a running node, so injected touches and captured pixels can use its
 * own coordinates directly. A VALUE_CHANGED action counts the reports, which separates picks by
 * touch from colours set by code.
 */
#include "engine/extension/ControlColourPicker.h"

#include <gtest/gtest.h>

#include "engine/testing/InputInjector.h"
#include "engine/testing/SceneCapture.h"
#include "support/HeadlessTest.h"

namespace {

using engine::Color3B;
using engine::Vec2;
using engine::extension::Control;
using engine::extension::ControlColourPicker;

// A picker with its lower-left corner at the origin.
class ControlColourPickerTest : public RunningNodeTest {
protected:
    void SetUp() override {
        RunningNodeTest::SetUp();
        picker = ControlColourPicker::create();
        picker->setAnchorPoint(Vec2(0, 0));
        node->addChild(picker);
        picker->addTargetWithActionForControlEvents(
            node, [this](engine::Ref*, Control::EventType) { ++changes; }, Control::EventType::VALUE_CHANGED);
    }

    // A point 5 units inside the strip, at the height of the given hue. Hue 0 is at the top and
    // grows downwards, so 120 degrees lies at two thirds of AREA_SIZE.
    static Vec2 hueAt(float degrees) {
        return Vec2(ControlColourPicker::AREA_SIZE + ControlColourPicker::HUE_GAP + 5,
                    (1.0f - degrees / 360.0f) * ControlColourPicker::AREA_SIZE);
    }

    ControlColourPicker* picker = nullptr;
    int changes = 0;
    engine::InputInjector input;
};

TEST_F(ControlColourPickerTest, SetColorKeepsTheColourQuietly) {
    for (const Color3B& c : {Color3B(255, 0, 0), Color3B(30, 40, 34), Color3B(2, 185, 135), Color3B(0, 0, 0),
                             Color3B(255, 255, 255), Color3B(128, 0, 255)}) {
        picker->setColor(c);
        EXPECT_EQ(picker->getColor(), c);
    }
    // Setting a colour from code raises no VALUE_CHANGED; only touches do.
    EXPECT_EQ(changes, 0);
}

TEST_F(ControlColourPickerTest, TouchesInTheSquareAndTheStripPickAndReport) {
    const float side = ControlColourPicker::AREA_SIZE;
    // The value is still 0, so the colour stays black while the hue changes. The tap is reported
    // all the same, which makes it the first of the three counted below.
    input.tap(hueAt(120));                  // green hue, still black
    EXPECT_EQ(picker->getColor(), Color3B(0, 0, 0));
    EXPECT_NEAR(picker->getHue(), 120, 1);
    input.tap(Vec2(side, side));            // full saturation and value
    EXPECT_EQ(picker->getColor(), Color3B(0, 255, 0));
    input.tap(Vec2(0, side));               // no saturation: white
    EXPECT_EQ(picker->getColor(), Color3B(255, 255, 255));
    EXPECT_EQ(changes, 3);

    input.touchBegan(1, Vec2(side / 2, side / 2));
    input.touchMoved(1, Vec2(side * 3, side * 3));   // dragging past the edge clamps
    input.touchEnded(1, Vec2(side * 3, side * 3));
    EXPECT_EQ(picker->getColor(), Color3B(0, 255, 0));
    // The began and the move report once each, taking 3 to 5. The ended adds nothing.
    EXPECT_EQ(changes, 5);

    input.tap(Vec2(side + 3, 10));          // the gap between the areas
    EXPECT_EQ(changes, 5);
}

TEST_F(ControlColourPickerTest, HueSurvivesGreys) {
    picker->setColor(Color3B(0, 0, 255));
    // Black has no hue of its own, so the picker has to keep the blue it had. The tap on the full
    // corner then brings back pure blue instead of red.
    picker->setColor(Color3B(0, 0, 0));
    const float side = ControlColourPicker::AREA_SIZE;
    input.tap(Vec2(side, side));
    EXPECT_EQ(picker->getColor(), Color3B(0, 0, 255));
}

TEST_F(ControlColourPickerTest, DrawsTheSquareOfItsHueAndTheHueStrip) {
    engine::SceneCapture capture(800, 431);
    ASSERT_TRUE(capture.isValid());
    picker->setColor(Color3B(0, 0, 255));
    // The new colour has to be drawn in a frame before its pixels can be grabbed.
    engine::HeadlessDirector::stepFrames(1);
    ASSERT_TRUE(capture.grab());
    const float side = ControlColourPicker::AREA_SIZE;
    auto near = [](const engine::Color4B& a, const Color3B& b) {
        return engine::SceneCapture::near(a, engine::Color4B(b, 255), 12);
    };
    // Slightly left of full saturation some white remains, hence 18 in red and green.
    EXPECT_TRUE(near(capture.pixelAtPoint(Vec2(side - 12, side - 3)), Color3B(18, 18, 255)));   // near full blue
    EXPECT_TRUE(near(capture.pixelAtPoint(Vec2(3, side - 3)), Color3B(250, 250, 255)));         // white corner
    EXPECT_TRUE(near(capture.pixelAtPoint(Vec2(side / 2, 2)), Color3B(0, 0, 0)));               // black bottom
    // Green rises from 0 to 255 over the first 60 degrees, so 2 degrees give 2 / 60 * 255 = 8.5,
    // within the tolerance of 12 around 8.
    EXPECT_TRUE(near(capture.pixelAtPoint(hueAt(2)), Color3B(255, 8, 0)));                      // red at the top
    EXPECT_TRUE(near(capture.pixelAtPoint(hueAt(120)), Color3B(0, 255, 0)));
}

}  // namespace
