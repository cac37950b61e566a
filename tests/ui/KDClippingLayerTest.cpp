/*
 * Draws clipping layers in a headless window, grabs each frame and compares single pixels with the
 * colours expected there. The layers are filled with floods larger than the window, so any gap in
 * the clipping shows up as colour outside the box. A layer records its clip rectangle in world
 * points while it is drawn, and touch tests read that record, so frame() has to run before either
 * is checked.
 */
#include "ui/KDClippingLayer.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/testing/HeadlessDirector.h"
#include "engine/testing/SceneCapture.h"

using engine::Color4B;
using engine::LayerColor;
using engine::Rect;
using engine::Vec2;

namespace {

const Color4B BLACK(0, 0, 0, 255), RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLUE(0, 0, 255, 255);

// Position and size are in the parent's coordinates. The layer is autoreleased, so it has to be
// added to a parent before the next frame ends.
KDClippingLayer* clipAt(float x, float y, float w, float h) {
    auto* layer = new KDClippingLayer();
    layer->init();
    layer->autorelease();
    layer->setPosition(x, y);
    layer->setContentSize(engine::Size(w, h));
    return layer;
}

// A colour layer that covers the whole window wherever its parent lies.
LayerColor* flood(const Color4B& color) {
    // Reaches from -1500 to 1500 around the parent's origin, which covers the 800 x 431 window for
    // a parent placed anywhere from 0 to 1500 on both axes.
    auto* layer = LayerColor::create(color, 3000, 3000);
    layer->setPosition(-1500, -1500);
    return layer;
}

bool same(const Color4B& a, const Color4B& b) { return engine::SceneCapture::near(a, b, 0); }

class KDClippingLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::HeadlessDirector::setUp();
        capture = std::make_unique<engine::SceneCapture>(800, 431);
        // A fatal failure here makes the test framework skip the test body, so no test draws
        // without a valid capture.
        ASSERT_TRUE(capture->isValid());
        scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
    }
    void TearDown() override {
        capture.reset();
        engine::HeadlessDirector::reset();
    }
    void frame() {
        engine::HeadlessDirector::stepFrames(1);
        // Leaves only this helper when it fails; the calling test goes on.
        ASSERT_TRUE(capture->grab());
    }
    Color4B at(float x, float y) const { return capture->pixelAtPoint(Vec2(x, y)); }

    std::unique_ptr<engine::SceneCapture> capture;
    engine::Scene* scene = nullptr;
};

}  // namespace

TEST_F(KDClippingLayerTest, NestedLayersClipToTheIntersectionAndRestoreTheOuterBox) {
    auto* outer = clipAt(100, 100, 200, 200);
    outer->addChild(flood(RED));
    auto* inner = clipAt(150, 150, 200, 200);      // world 250..450, cut to 250..300
    inner->addChild(flood(GREEN));
    outer->addChild(inner);
    auto* afterInner = LayerColor::create(BLUE, 20, 20);
    afterInner->setPosition(100, 0);                // world 200..220 x 100..120: inside the outer box only
    outer->addChild(afterInner);
    scene->addChild(outer);
    auto* sibling = LayerColor::create(BLUE, 50, 50);
    sibling->setPosition(500, 300);
    scene->addChild(sibling);
    frame();

    EXPECT_EQ(outer->getClipRect(), Rect(100, 100, 200, 200));
    EXPECT_EQ(inner->getClipRect(), Rect(250, 250, 50, 50));
    EXPECT_TRUE(same(at(101, 101), RED));
    EXPECT_TRUE(same(at(99, 101), BLACK));
    EXPECT_TRUE(same(at(251, 251), GREEN));
    // One unit before the inner box begins at 250: the outer flood shows here, so the green one
    // was cut off exactly.
    EXPECT_TRUE(same(at(249, 251), RED));
    // Inside the inner layer's own box, 250..450, but past the outer edge at 300.
    EXPECT_TRUE(same(at(301, 301), BLACK));
    EXPECT_TRUE(same(at(210, 110), BLUE));        // drawn after the inner layer, still clipped to the outer
    EXPECT_TRUE(same(at(95, 110), BLACK));
    EXPECT_TRUE(same(at(540, 340), BLUE));        // a later sibling is not clipped

    // Touch tests read the recorded rectangles; edges count as visible.
    EXPECT_TRUE(inner->isPointVisible(Vec2(250, 300)));
    EXPECT_FALSE(inner->isPointVisible(Vec2(320, 320)));
    // Looks at the clipping layers above a node in the tree. The sibling below has none, so
    // nothing can hide it.
    EXPECT_TRUE(KDClippingLayer::isVisibleThroughClipping(afterInner, Vec2(210, 110)));
    EXPECT_FALSE(KDClippingLayer::isVisibleThroughClipping(afterInner, Vec2(90, 110)));
    EXPECT_TRUE(KDClippingLayer::isVisibleThroughClipping(sibling, Vec2(540, 340)));
}

TEST_F(KDClippingLayerTest, AnInnerLayerOutsideTheOuterOneShowsNothing) {
    auto* outer = clipAt(100, 100, 100, 100);
    auto* inner = clipAt(300, 0, 100, 100);        // world 400..500 x 100..200, outside 100..200
    auto* content = flood(GREEN);
    inner->addChild(content);
    outer->addChild(inner);
    scene->addChild(outer);
    frame();

    const Rect clip = inner->getClipRect();
    // Horizontally the overlap would run from 400 back to 200; its width is held at 0 instead of
    // going negative. Vertically 100..200 is shared in full.
    EXPECT_FLOAT_EQ(clip.size.width, 0.0f);
    EXPECT_FLOAT_EQ(clip.size.height, 100.0f);
    EXPECT_FLOAT_EQ(clip.origin.x, 400.0f);        // the clamped corner
    // The flood would cover the whole window if an empty box were taken for no clipping, so every
    // fifth pixel in both directions is checked for green.
    for (int y = 0; y < capture->getHeight(); y += 5) {
        for (int x = 0; x < capture->getWidth(); x += 5) ASSERT_EQ(capture->pixelAt(x, y).g, 0) << x << "," << y;
    }
    // The first point lies in the outer box only, the second in the inner box only; a node is
    // visible where all boxes above it agree.
    EXPECT_FALSE(KDClippingLayer::isVisibleThroughClipping(content, Vec2(150, 150)));
    EXPECT_FALSE(KDClippingLayer::isVisibleThroughClipping(content, Vec2(450, 150)));
}

TEST_F(KDClippingLayerTest, TheRectangleFollowsTheScaleWithoutAnAnchorOffset) {
    auto* parent = engine::Node::create();
    scene->addChild(parent);
    auto* layer = clipAt(10, 20, 100, 50);
    layer->setAnchorPoint(Vec2(0.5f, 0.5f));
    layer->setScale(2.0f);
    parent->addChild(layer);
    frame();
    // The corner stays at the layer's position although the anchor is in the middle; only the size
    // follows the scale, 100 x 50 becoming 200 x 100.
    EXPECT_EQ(layer->getClipRect(), Rect(10, 20, 200, 100));

    parent->setPosition(100, 50);                  // the rectangle is in world points
    frame();
    // The parent's (100, 50) is added to the layer's (10, 20).
    EXPECT_EQ(layer->getClipRect(), Rect(110, 70, 200, 100));
}

TEST_F(KDClippingLayerTest, WithClippingOffChildrenDrawEverywhereAndTheLastRectangleStays) {
    auto* layer = clipAt(100, 100, 50, 50);
    layer->addChild(flood(GREEN));
    scene->addChild(layer);
    frame();
    EXPECT_TRUE(same(at(300, 300), BLACK));
    const Rect clipped = layer->getClipRect();

    layer->setClippingEnabled(false);
    layer->setPosition(200, 200);
    frame();
    EXPECT_TRUE(same(at(300, 300), GREEN));
    EXPECT_TRUE(same(at(10, 10), GREEN));
    // Drawing without clipping records nothing, so the rectangle keeps the old place although the
    // layer has moved.
    EXPECT_EQ(layer->getClipRect(), clipped);
    // (10, 10) lies outside the remembered rectangle, 100..150, yet it counts as visible because
    // clipping is off.
    EXPECT_TRUE(KDClippingLayer::isVisibleThroughClipping(layer, Vec2(10, 10)));

    layer->setClippingEnabled(true);
    frame();
    EXPECT_EQ(layer->getClipRect(), Rect(200, 200, 50, 50));
    EXPECT_TRUE(same(at(10, 10), BLACK));
}
