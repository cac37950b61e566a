/*
 * Draws clipping layers into a captured frame and compares pixels just inside and just outside
 * their edges with the rectangle each layer reports. The clipped content is a colour layer larger
 * than the window, so whatever limits it must be the clip. Nesting, a clip that comes out empty,
 * switching the clip off and a run without a renderer are covered. A layer's rectangle is brought
 * up to date when a frame is visited, so it is read only after one has run.
 */
#include "engine/2d/ClippingLayer.h"

#include "../renderer/RenderFixture.h"
#include "engine/2d/LayerColor.h"

using engine::ClippingLayer;
using engine::Color4B;
using engine::LayerColor;
using engine::Rect;
using engine::Vec2;

namespace {

const Color4B BLACK(0, 0, 0, 255), RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLUE(0, 0, 255, 255);

// The layer is autoreleased, so it has to be added to a parent while the test still uses it. Its
// content size is the area to clip to, in its own coordinates.
ClippingLayer* clipAt(float x, float y, float w, float h) {
    auto* layer = new ClippingLayer();
    layer->init();
    layer->autorelease();
    layer->setPosition(x, y);
    layer->setContentSize(engine::Size(w, h));
    return layer;
}

// A colour layer covering the whole window wherever its parent is.
LayerColor* flood(Color4B color) {
    // It reaches 1000 units each way from the parent's origin. Under a parent at world 250 it
    // spans -750 to 1250, more than the window.
    auto* layer = LayerColor::create(color, 2000, 2000);
    layer->setPosition(-1000, -1000);
    return layer;
}

}  // namespace

class ClippingLayerTest : public RenderFixture {};

TEST_F(ClippingLayerTest, NestsByIntersectionAndRestoresAfterItsSubtree) {
    // The same points must give the same colours at both pixel scales, which fails if the clip is
    // set in points where pixels are needed.
    for (float pixelScale : {1.0f, 2.0f}) {
        SCOPED_TRACE(pixelScale);
        start(pixelScale);
        auto* outer = clipAt(100, 100, 200, 200);               // world 100..300
        outer->addChild(flood(RED));
        auto* inner = clipAt(150, 150, 200, 200);               // world 250..450, cut to 250..300
        inner->addChild(flood(GREEN));
        outer->addChild(inner);
        auto* afterInner = LayerColor::create(BLUE, 20, 20);    // still inside the outer clip only
        afterInner->setPosition(100, 0);                        // world 200..220 x 100..120
        outer->addChild(afterInner);
        scene->addChild(outer);
        auto* sibling = LayerColor::create(BLUE, 50, 50);       // after the outer layer: not clipped
        sibling->setPosition(500, 300);
        scene->addChild(sibling);
        frame();
        EXPECT_EQ(outer->getClipRect(), Rect(100, 100, 200, 200));
        // The inner layer spans 250 to 450 and the outer one ends at 300, so 50 units remain in
        // each direction.
        EXPECT_EQ(inner->getClipRect(), Rect(250, 250, 50, 50));
        EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(101, 101)), RED, 0);
        EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(99, 101)), BLACK, 0);
        EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(299, 299)), GREEN, 0);
        EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(251, 251)), GREEN, 0);
        EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(249, 251)), RED, 0);
        EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(301, 301)), BLACK, 0);
        // This blue square is visited after the inner layer but lies outside its clip, so it shows
        // only if the outer clip has been put back.
        EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(210, 110)), BLUE, 0);
        EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(540, 340)), BLUE, 0);
        // The capture goes before the director is set up anew, and the next pass then begins with
        // its own start call.
        capture.reset();
        engine::HeadlessDirector::setUp();
    }
}

TEST_F(ClippingLayerTest, InnerClipOutsideTheOuterShowsNothing) {
    start();
    auto* outer = clipAt(100, 100, 100, 100);
    auto* inner = clipAt(300, 0, 100, 100);                     // world 400..500: outside 100..200
    inner->addChild(flood(GREEN));
    outer->addChild(inner);
    scene->addChild(outer);
    frame();
    // An overlap of nothing must give a width of zero. A negative width or the inner layer's own
    // 100 would be wrong.
    EXPECT_FLOAT_EQ(inner->getClipRect().size.width, 0.0f);
    // Every seventh pixel in both directions is enough to find a 100 x 100 square, and the first
    // green one ends the test.
    for (int y = 0; y < capture->getHeight(); y += 7) {
        for (int x = 0; x < capture->getWidth(); x += 7) ASSERT_EQ(capture->pixelAt(x, y).g, 0) << x << "," << y;
    }
}

TEST_F(ClippingLayerTest, SwitchedOffDrawsUnclippedAndKeepsTheLastRect) {
    start();
    auto* layer = clipAt(100, 100, 50, 50);
    layer->setScale(2);                                         // the rect grows with the layer's scale
    layer->addChild(flood(RED));
    scene->addChild(layer);
    frame();
    // The layer is 50 units wide at scale 2, which makes 100 in world units from its position at
    // 100.
    EXPECT_EQ(layer->getClipRect(), Rect(100, 100, 100, 100));
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(50, 50)), BLACK, 0);
    layer->setClippingEnabled(false);
    // The layer is moved after clipping is off. The recorded rectangle staying at 100, 100 shows
    // that it is no longer updated.
    layer->setPosition(10, 10);
    frame();
    EXPECT_EQ(layer->getClipRect(), Rect(100, 100, 100, 100));
    EXPECT_PIXEL_NEAR(capture->pixelAtPoint(Vec2(50, 50)), RED, 0);
}

TEST_F(ClippingLayerTest, RecordsTheRectWithoutARenderer) {
    // start is not called here, so the rectangle must come from visiting the nodes alone: 50 to
    // 150 cut by 0 to 100 leaves 50 to 100.
    auto* headless = engine::Scene::create();
    auto* outer = clipAt(0, 0, 100, 100);
    auto* inner = clipAt(50, 50, 100, 100);
    outer->addChild(inner);
    headless->addChild(outer);
    engine::Director::getInstance()->runWithScene(headless);
    engine::HeadlessDirector::stepFrames(1);
    EXPECT_EQ(inner->getClipRect(), Rect(50, 50, 50, 50));
}
