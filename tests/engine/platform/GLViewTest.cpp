/*
 * Checks with offscreen views how GLView fits a design size into a frame, converts between window
 * and design positions, announces a resize, keeps scissor state and draws the running scene. Views
 * are made at sizes whose scale and borders can be worked out by hand. Tests that go through
 * GLView::getCurrent() or draw a scene must first make their view current, and the fixture clears
 * it again afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/platform/GLViewOffscreen.h"
#include "engine/renderer/Renderer.h"
#include "support/HeadlessTest.h"

using namespace engine;

namespace {

// The design size the application derives from a frame: the 800 x 431 reference widened or
// heightened to the frame's aspect.
Size designFor(const Size& frame) {
    float aspect = frame.width / frame.height;
    // The reference aspect is about 1.856. A wider frame keeps the height of 431: 2560 x 1080 has
    // aspect 2.370 and gives about 1021.6 x 431. A narrower one keeps the width of 800: 1600 x 900
    // has aspect 1.778 and gives 800 x 450.
    if (aspect >= 800.0f / 431.0f) return Size(aspect * 431.0f, 431.0f);
    return Size(800.0f, 800.0f / aspect);
}

class GLViewTest : public HeadlessTest {
protected:
    // The current view is a static that outlives the test, so it is cleared before the base class
    // tears down.
    void TearDown() override {
        GLView::setCurrent(nullptr);
        HeadlessTest::TearDown();
    }
};

}  // namespace

TEST_F(GLViewTest, ShowAllFitsTheDesignSizeOfTheFramesAspect) {
    struct Case {
        Size frame;
        Size design;
        float scale;
    };
    for (const Case& c : {Case{Size(1600, 900), Size(800, 450), 2.0f},
                          Case{Size(1920, 1080), Size(800, 450), 2.4f},
                          Case{Size(2560, 1080), Size(431.0f * 2560.0f / 1080.0f, 431), 1080.0f / 431.0f},
                          Case{Size(800, 600), Size(800, 600), 1.0f}}) {
        GLViewOffscreen* view = GLViewOffscreen::create(c.frame);
        ASSERT_NE(view, nullptr);
        Size design = designFor(view->getFrameSize());
        view->setDesignResolutionSize(design.width, design.height, ResolutionPolicy::SHOW_ALL);
        EXPECT_NEAR(view->getDesignResolutionSize().width, c.design.width, 0.01f) << c.frame.width;
        EXPECT_NEAR(view->getDesignResolutionSize().height, c.design.height, 0.01f) << c.frame.width;
        EXPECT_NEAR(view->getScaleX(), c.scale, 0.001f) << c.frame.width;
        EXPECT_FLOAT_EQ(view->getScaleX(), view->getScaleY());
        // As the design has the frame's own aspect, no bars should appear: the viewport may fall
        // short by at most one pixel each way and may not start outside the frame. The small
        // tolerances leave room for rounding.
        const Rect& port = view->getViewPortRect();
        EXPECT_LE(c.frame.width - port.size.width, 1.0f);
        EXPECT_LE(c.frame.height - port.size.height, 1.0f);
        EXPECT_GE(port.origin.x, -0.01f);
        EXPECT_GE(port.origin.y, -0.01f);
    }
}

TEST_F(GLViewTest, ShowAllLetterboxesAnotherAspectAndMapsWindowPointsToDesign) {
    GLViewOffscreen* view = GLViewOffscreen::create(Size(1000, 431));
    ASSERT_NE(view, nullptr);
    // The frame would allow 1000 / 800 = 1.25 across but only 431 / 431 = 1 upwards, and the
    // smaller scale wins. That leaves 1000 - 800 = 200 pixels, split into bars of 100 on each
    // side.
    view->setDesignResolutionSize(800, 431, ResolutionPolicy::SHOW_ALL);
    EXPECT_FLOAT_EQ(view->getScaleX(), 1.0f);
    EXPECT_EQ(view->getViewPortRect(), Rect(100, 0, 800, 431));
    // Window coordinates are y down from the top-left corner; design points are y up.
    Vec2 bottomLeft = view->convertWindowToDesign(100, 431);
    EXPECT_FLOAT_EQ(bottomLeft.x, 0.0f);
    EXPECT_FLOAT_EQ(bottomLeft.y, 0.0f);
    Vec2 topRight = view->convertWindowToDesign(900, 0);
    EXPECT_FLOAT_EQ(topRight.x, 800.0f);
    EXPECT_FLOAT_EQ(topRight.y, 431.0f);
    // The design rectangle starts at its lower-left corner, so its top edge is at y = 20, which is
    // 431 - 20 = 411 from the top; x moves by the left bar of 100.
    EXPECT_EQ(view->convertDesignToFrameTopLeft(Rect(0, 0, 10, 20)), Rect(100, 411, 10, 20));
}

TEST_F(GLViewTest, ResizeDispatchesTheEventAfterTheFrameSizeChanged) {
    GLViewOffscreen* view = GLViewOffscreen::create(Size(800, 431));
    ASSERT_NE(view, nullptr);
    view->setDesignResolutionSize(800, 431, ResolutionPolicy::SHOW_ALL);
    // The listener reaches the view through getCurrent(), so this has to come before the resize.
    GLView::setCurrent(view);
    std::vector<Size> seen;
    auto* listener = EventListenerCustom::create(GLView::EVENT_WINDOW_RESIZED, [&](EventCustom*) {
        seen.push_back(GLView::getCurrent()->getFrameSize());
        Size frame = GLView::getCurrent()->getFrameSize();
        // Choosing a new design size inside the listener must not announce another resize; `seen`
        // would then hold more than one entry. For 1600 x 900 the height is 800 * 900 / 1600 =
        // 450, hence scale 2.
        GLView::getCurrent()->setDesignResolutionSize(800, 800 * frame.height / frame.width, ResolutionPolicy::SHOW_ALL);
    });
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    ASSERT_TRUE(view->resize(Size(1600, 900)));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], Size(1600, 900));
    EXPECT_FLOAT_EQ(view->getScaleX(), 2.0f);
    EXPECT_EQ(view->getDesignResolutionSize(), Size(800, 450));
    // Asking for the present size still succeeds, but dispatches nothing.
    ASSERT_TRUE(view->resize(Size(1600, 900)));
    EXPECT_EQ(seen.size(), 1u) << "an unchanged size is no resize";
    // The listener refers to the local `seen`, so it has to be gone before the test returns.
    Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(GLViewTest, ScissorStateIsKeptInPointsAndForwardedToTheDrawingRenderer) {
    GLViewOffscreen* view = GLViewOffscreen::create(Size(1600, 862));
    ASSERT_NE(view, nullptr);
    view->setDesignResolutionSize(800, 431, ResolutionPolicy::SHOW_ALL);
    EXPECT_FALSE(view->isScissorEnabled());
    view->setScissorEnabled(true);
    // A negative height is stored as 0, so the rectangle is empty rather than inverted.
    view->setScissorInPoints(10, 20, 30, -5);
    EXPECT_TRUE(view->isScissorEnabled());
    EXPECT_EQ(view->getScissorRect(), Rect(10, 20, 30, 0));

    // Up to here the state was read back from the view alone. Once the renderer is current, both
    // calls are made again and must arrive there as well as in the view.
    view->getRenderer()->makeCurrent();
    view->setScissorEnabled(true);
    view->setScissorInPoints(1, 2, 3, 4);
    EXPECT_TRUE(view->getRenderer()->isScissorEnabled());
    EXPECT_EQ(view->getRenderer()->getScissorRect(), Rect(1, 2, 3, 4));
    EXPECT_EQ(view->getScissorRect(), Rect(1, 2, 3, 4));
    view->setScissorEnabled(false);
    EXPECT_FALSE(view->getRenderer()->isScissorEnabled());
}

TEST_F(GLViewTest, TheCurrentViewDrawsTheRunningSceneAndEndStopsIt) {
    GLViewOffscreen* view = GLViewOffscreen::create(Size(160, 90));
    ASSERT_NE(view, nullptr);
    view->setDesignResolutionSize(800, 450, ResolutionPolicy::SHOW_ALL);
    GLView::setCurrent(view);
    EXPECT_EQ(GLView::getCurrent(), view);
    Director::getInstance()->runWithScene(Scene::create());
    // One step draws the empty scene into the current view, so the pixels read next come from the
    // clear.
    HeadlessDirector::stepFrames(1);
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    ASSERT_TRUE(view->getRenderer()->readPixels(rgba, width, height));
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 90);
    // Pixels are four bytes each in RGBA order, so index 3 is the alpha of the first one.
    EXPECT_EQ(rgba[3], 255) << "the frame was cleared to opaque black";
    EXPECT_FALSE(view->windowShouldClose());
    view->end();
    EXPECT_TRUE(view->windowShouldClose());
}
