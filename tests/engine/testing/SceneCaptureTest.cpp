/*
 * Draws one coloured box at half scale and uses the captured frame to check pixel probes, PNG
 * round trips and the tolerance of comparisons.
 */
#include "engine/testing/SceneCapture.h"

#include "../renderer/RenderFixture.h"
#include "engine/2d/LayerColor.h"
#include "support/TestPaths.h"

using engine::Color4B;
using engine::SceneCapture;
using engine::Vec2;

class SceneCaptureTest : public RenderFixture {};

TEST_F(SceneCaptureTest, ProbesWritesAndComparesFrames) {
    // Half scale gives 400 x 215 pixels, since 431 * 0.5 = 215.5 is cut to an int.
    start(0.5f);
    auto* box = engine::LayerColor::create(Color4B(10, 200, 30, 255), 400, 200);
    scene->addChild(box);
    frame();
    EXPECT_EQ(capture->getWidth(), 400);
    EXPECT_EQ(capture->getHeight(), 215);
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(10, 10)), Color4B(10, 200, 30, 255), 0);
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(410, 10)), Color4B(0, 0, 0, 255), 0);
    EXPECT_EQ(capture->pixelAt(-1, 0), Color4B());
    const std::string path = testing_support::scratchDir() + "/frame.png";
    ASSERT_TRUE(capture->writePNG(path));
    EXPECT_TRUE(capture->matchesFile(path, 0));
    box->setColor(engine::Color3B(14, 200, 30));
    frame();
    // Red went from 10 to 14, a difference of 4: tolerance 3 rejects it and 4 accepts it.
    EXPECT_FALSE(capture->matchesFile(path, 3));
    EXPECT_TRUE(capture->matchesFile(path, 4));
    EXPECT_FALSE(capture->matchesFile(path + ".missing", 255));
    // Buffers of unequal length give 256, above the largest byte difference of 255, so no
    // tolerance up to 255 accepts them.
    EXPECT_EQ(SceneCapture::maxDifference({1, 2}, {1, 2, 3}), 256);
}
