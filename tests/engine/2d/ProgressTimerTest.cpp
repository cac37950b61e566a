/*
 * Checks a radial progress display in two ways: by the polygon it computes for a percentage and by
 * the pixels it paints. The outline test needs no renderer and compares points in the sprite's own
 * space; the drawing test renders a quarter sweep in software and samples the four quarters of the
 * sprite.
 */
#include "engine/2d/ProgressTimer.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/2d/Sprite.h"
#include "engine/renderer/Renderer.h"
#include "support/HeadlessTest.h"

namespace {

using engine::ProgressTimer;
using engine::Vec2;

ProgressTimer* timerOfSize(float w, float h) {
    engine::Sprite* sprite = engine::Sprite::create();
    // The sprite has no texture here, so its size comes from the rectangle alone.
    sprite->setTextureRect(engine::Rect(0, 0, w, h));
    return ProgressTimer::create(sprite);
}

class ProgressTimerTest : public HeadlessTest {};

TEST_F(ProgressTimerTest, SweepStartsAtTwelveAndTurnsClockwiseUnlessReversed) {
    ProgressTimer* timer = timerOfSize(100, 100);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->getSweepOutline().empty());

    struct Case {
        float percentage;
        bool reversed;
        std::vector<Vec2> outline;
    };
    // Outlines start at the centre, go to the top middle and pass the corners swept so far. A
    // quarter ends at the middle of the right side, (100, 50), or of the left side, (0, 50), when
    // reversed; the full sweep returns to (50, 100).
    for (const Case& c : {Case{25, false, {{50, 50}, {50, 100}, {100, 100}, {100, 50}}},
                          Case{25, true, {{50, 50}, {50, 100}, {0, 100}, {0, 50}}},
                          Case{50, false, {{50, 50}, {50, 100}, {100, 100}, {100, 0}, {50, 0}}},
                          Case{100, false, {{50, 50}, {50, 100}, {100, 100}, {100, 0}, {0, 0}, {0, 100}, {50, 100}}}}) {
        timer->setPercentage(c.percentage);
        timer->setReverseDirection(c.reversed);
        std::vector<Vec2> outline = timer->getSweepOutline();
        ASSERT_EQ(outline.size(), c.outline.size()) << c.percentage << (c.reversed ? " reversed" : "");
        for (size_t i = 0; i < outline.size(); ++i) {
            EXPECT_NEAR(outline[i].x, c.outline[i].x, 1e-3) << c.percentage << " point " << i;
            EXPECT_NEAR(outline[i].y, c.outline[i].y, 1e-3) << c.percentage << " point " << i;
        }
    }
    // Percentages above the range are clamped to 100.
    timer->setPercentage(150);
    EXPECT_EQ(timer->getPercentage(), 100);
    EXPECT_EQ(ProgressTimer::create(nullptr), nullptr);
}

TEST_F(ProgressTimerTest, DrawsOnlyTheSweptPart) {
    auto renderer = engine::Renderer::createSoftware(800, 431);
    ASSERT_NE(renderer, nullptr);
    renderer->makeCurrent();
    ProgressTimer* timer = timerOfSize(100, 100);
    timer->getSprite()->setColor(engine::Color3B::RED);
    timer->setPosition(Vec2(200, 200));   // covers (150..250, 150..250)
    timer->setPercentage(25);
    renderer->clear(engine::Color4B(0, 0, 0, 255));
    timer->visit(renderer.get(), engine::AffineTransform::IDENTITY, 0);
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(renderer->readPixels(pixels, width, height));
    auto redAt = [&](float x, float y) {   // world point, y up
        Vec2 pixel = renderer->pointToPixel(Vec2(x, y));
        // Pixels are stored row by row with four bytes apiece, red first; pointToPixel() turns the
        // world point into a column and row.
        size_t offset = (size_t(pixel.y) * size_t(width) + size_t(pixel.x)) * 4;
        return pixels[offset];
    };
    // The sample points are the centres of the quarters, away from the edges of the sweep.
    EXPECT_GT(redAt(225, 225), 200);   // upper right quarter
    EXPECT_LT(redAt(175, 225), 50);
    EXPECT_LT(redAt(175, 175), 50);
    EXPECT_LT(redAt(225, 175), 50);
}

}  // namespace
