/*
 * Drives a seek bar with injected touches and direct calls, and checks its value, its knob
 * position and what it reports. SetUp gives each test a fresh bar in the scene; tests interested
 * in reports call listen first, which collects them in a vector. The bar starts at world x 100 and
 * is 200 points long for values 0 to 100, so a touch at x stands for (x - 100) / 2.
 */
#include "ui/KDSeekBar.h"

#include <gtest/gtest.h>

#include <vector>

#include "WidgetFixture.h"
#include "engine/2d/Sprite.h"
#include "engine/testing/InputInjector.h"
#include "engine/ui/Scale9Sprite.h"

using engine::Size;
using engine::Vec2;

namespace {

// A 200 x 20 seek bar at (100, 100) with the maximum 100; its knob starts in the middle (world 200, 110).
class KDSeekBarTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        seekBar = KDSeekBar::create(Size(200, 20), "");
        ASSERT_NE(seekBar, nullptr);
        seekBar->setPosition(100, 100);
        seekBar->maxValue = 100;
        scene->addChild(seekBar);
        frames(1);
    }
    void listen() {
        seekBar->setCallback([this](float v) { reported.push_back(v); });
    }
    float knobX() const { return seekBar->knob->getPositionX(); }

    KDSeekBar* seekBar = nullptr;
    std::vector<float> reported;
    engine::InputInjector input;
};

}  // namespace

TEST_F(KDSeekBarTest, BuildsAHalfHighBarAndAKnobAsHighAsTheSeekBar) {
    ASSERT_NE(seekBar->bar, nullptr);
    ASSERT_NE(seekBar->knob, nullptr);
    const float s = KDScaleFactors::resourceScaleFactor();
    EXPECT_EQ(seekBar->bar->getContentSize(), Size(200, 10) * s);
    EXPECT_EQ(seekBar->bar->getPosition(), Vec2(100, 10));
    EXPECT_FLOAT_EQ(seekBar->knob->getContentSize().height * seekBar->knob->getScale(), 20);
    // Knob position and value are separate here: the knob sits at mid-bar while the value is still
    // 0.
    EXPECT_EQ(seekBar->knob->getPosition(), Vec2(100, 10));
    EXPECT_FLOAT_EQ(seekBar->value, 0);
}

TEST_F(KDSeekBarTest, SetValueIgnoresValuesOutOfRange) {
    seekBar->setValue(40);
    EXPECT_FLOAT_EQ(knobX(), 80);
    // Values just past either end are dropped, not clamped: both the value and the knob stay as 40
    // left them.
    for (float outside : {-0.1f, 100.1f}) {
        seekBar->setValue(outside);
        EXPECT_FLOAT_EQ(seekBar->value, 40);
        EXPECT_FLOAT_EQ(knobX(), 80);
    }
    seekBar->setValue(100);
    EXPECT_FLOAT_EQ(knobX(), 200);
}

TEST_F(KDSeekBarTest, ADragReportsEveryMoveAndStoresTheValueAtRelease) {
    listen();
    input.touchBegan(1, Vec2(200, 110));
    input.touchMoved(1, Vec2(400, 110));   // beyond the right end
    input.touchMoved(1, Vec2(0, 110));     // beyond the left end
    input.touchMoved(1, Vec2(150, 130));
    // Three moves have been reported by now, yet the stored value changes only at release.
    EXPECT_FLOAT_EQ(seekBar->value, 0);
    input.touchEnded(1, Vec2(150, 130));
    // The two overshoots are clamped to 100 and 0; x 150 gives (150 - 100) / 2 = 25, reported once
    // by the move and again by the release.
    EXPECT_EQ(reported, (std::vector<float>{100, 0, 25, 25}));
    EXPECT_FLOAT_EQ(seekBar->value, 25);
    EXPECT_EQ(seekBar->draggedKnob, nullptr);
}

TEST_F(KDSeekBarTest, ACancelledDragPutsTheKnobBackAndReportsNothingMore) {
    seekBar->setValue(10);
    listen();
    // Value 10 puts the knob at 20 in the bar, which is world x 120, so the touch must start
    // there.
    input.touchBegan(1, Vec2(120, 110));
    input.touchMoved(1, Vec2(250, 110));
    input.touchCancelled(1, Vec2(250, 110));
    EXPECT_EQ(reported, (std::vector<float>{75}));
    EXPECT_FLOAT_EQ(knobX(), 20);
    EXPECT_FLOAT_EQ(seekBar->value, 10);
}

TEST_F(KDSeekBarTest, WithoutACallbackADragMovesTheKnobOnly) {
    input.drag(Vec2(200, 110), Vec2(250, 110));
    EXPECT_FLOAT_EQ(knobX(), 150);
    EXPECT_FLOAT_EQ(seekBar->value, 0);
}

TEST_F(KDSeekBarTest, TouchesBesideTheKnobOrOnADisabledBarAreNotTaken) {
    listen();
    EXPECT_FALSE(seekBar->onTouchBegan(touchAt(1, 280, 110), nullptr));
    seekBar->enabled = false;
    EXPECT_FALSE(seekBar->onTouchBegan(touchAt(2, 200, 110), nullptr));
    // Enabled again so that the hidden knob is the only reason left for refusing the touch.
    seekBar->enabled = true;
    seekBar->knob->setVisible(false);
    EXPECT_FALSE(seekBar->onTouchBegan(touchAt(3, 200, 110), nullptr));
    EXPECT_TRUE(reported.empty());
}
