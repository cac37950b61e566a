/*
 * Drives a KDScrollingLayer by calling its touch handlers with made-up touches, stepping frames
 * and reading the container's position. A touch takes the layer from idle to dragging, pinching,
 * resizing or a state in which the delegate holds it, and back to idle on release; speed and
 * spring-back then work frame by frame. While a touch is held, the globals activeScrollingLayer
 * and touchOwner keep other layers from taking one, so the tests watch both. Several tests read
 * and write the layer's fields directly to reach a state without playing out the whole gesture.
 * The container's y grows as the list moves towards its end.
 */
#include "ui/KDScrollingLayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "engine/2d/Layer.h"
#include "engine/2d/Sprite.h"
#include "engine/testing/InputInjector.h"
#include "foundation/KDTimeUtils.h"
#include "ui/KDClippingLayer.h"
#include "ui/KDScrollingLayerDelegate.h"

using engine::Rect;
using engine::Size;
using engine::Touch;
using engine::Vec2;

namespace {

// Records every notification and answers the touch questions as told.
class RecordingDelegate : public KDScrollingLayerDelegate {
public:
    void onScrollingLayerResized(KDScrollingLayer*) override { log.push_back("resized"); }
    // Counted apart from the log, so the expected touch sequences don't depend on how often the
    // layer scrolls.
    void onScrollingLayerScrolled(KDScrollingLayer*) override { ++scrolled; }
    bool onScrollingLayerTouchBegan(KDScrollingLayer*, Touch*) override {
        log.push_back("began");
        return takeBegan;
    }
    bool onScrollingLayerExtraTouchBegan(KDScrollingLayer*, Touch*) override {
        log.push_back("extra");
        return true;
    }
    bool onScrollingLayerTouchMoved(KDScrollingLayer*, Touch*) override {
        log.push_back("moved");
        return takeMoved;
    }
    bool onScrollingLayerTouchEnded(KDScrollingLayer*, Touch*) override {
        log.push_back("ended");
        // The layer returns to idle after the release even though the answer is false.
        return false;
    }

    std::vector<std::string> log;
    int scrolled = 0;
    // True makes the delegate hold the touch from the press on, so the layer never starts to drag.
    bool takeBegan = false;
    // True takes the touch over in the middle of a drag, from the next move on.
    bool takeMoved = false;
};

// A layer with the pull tab, which only a subclass can ask for before initialisation.
class PullTabLayer : public KDScrollingLayer {
public:
    static PullTabLayer* create(float width, float height) {
        auto* layer = new PullTabLayer();
        layer->autorelease();
        // Calls the engine's base initialiser by its qualified name, because the layer's own
        // init() must wait until the size is known: it places the pull tab by that size.
        layer->engine::Layer::init();
        layer->setContentSize(Size(width, height));
        layer->init();
        return layer;
    }

private:
    // Has to be set in the constructor, since init() decides there whether to build the tab.
    PullTabLayer() { hasPullTab = true; }
};

// A 200 x 100 view at (100, 100) over content 200 x 1000 high: the container rests between y 100 (top of
// the content at the top of the view) and y 1000 (bottom of the content at the bottom).
class KDScrollingLayerTest : public WidgetFixture {
protected:
    void SetUp() override {
        // The base fixture supplies the scene to which the layer is added, so it comes first.
        WidgetFixture::SetUp();
        layer = makeLayer(scene, 100, 100);
        // Lets the layer run one update, so tests begin with the container in its resting place.
        frames(1);
    }
    KDScrollingLayer* makeLayer(engine::Node* parent, float x, float y) {
        KDScrollingLayer* made = KDScrollingLayer::create(200, 100);
        made->setPosition(x, y);
        // The bounds are set by hand because no real content is added; the limits follow from them
        // and the view size.
        made->contentBounds = Rect(0, 0, 200, 1000);
        parent->addChild(made);
        return made;
    }
    // Calls the handler directly and returns its answer, which says whether the layer took the
    // touch. The target serves tests with more than one layer.
    bool press(float x, float y, int id = 1, KDScrollingLayer* target = nullptr) {
        return (target ? target : layer)->handleTouchBegan(touchAt(id, x, y), nullptr);
    }
    void move(float x, float y, int id = 1) { layer->handleTouchMoved(touchAt(id, x, y), nullptr); }
    void release(float x, float y, int id = 1) { layer->handleTouchEnded(touchAt(id, x, y), nullptr); }
    float containerY() const { return layer->container->getPositionY(); }

    KDScrollingLayer* layer = nullptr;
};

}  // namespace

TEST_F(KDScrollingLayerTest, StartsIdleWithTheContainerAtTheTopLeftOfTheView) {
    EXPECT_EQ(layer->state, KDScrollingLayer::IDLE);
    EXPECT_EQ(layer->container->getPosition(), Vec2(0, 100));
    // The top limit is the height of the view and the bottom limit that of the content. Content as
    // wide as the view leaves no room sideways, so left and right coincide at 0.
    EXPECT_FLOAT_EQ(layer->topLimit(), 100);
    EXPECT_FLOAT_EQ(layer->bottomLimit(), 1000);
    EXPECT_FLOAT_EQ(layer->leftLimit(), 0);
    EXPECT_FLOAT_EQ(layer->rightLimit(), 0);
    // Pins the first and last numeric values of the states, so inserting or reordering one shows
    // up here.
    EXPECT_EQ(int(KDScrollingLayer::IDLE), 1001);
    EXPECT_EQ(int(KDScrollingLayer::DELEGATED), 1006);
}

TEST_F(KDScrollingLayerTest, AFlingSlowsByPointFourPointsEachFrameUntilItStops) {
    ASSERT_TRUE(press(200, 150));
    EXPECT_EQ(activeScrollingLayer, layer);
    EXPECT_EQ(touchOwner, layer);
    // One frame between the moves gives a steady 10 points a frame, which becomes the speed at
    // release.
    for (int step = 1; step <= 3; ++step) {
        frames(1);
        move(200, 150 + 10 * step);
    }
    EXPECT_FLOAT_EQ(containerY(), 130);
    release(200, 180);
    EXPECT_EQ(layer->state, KDScrollingLayer::IDLE);
    EXPECT_EQ(activeScrollingLayer, nullptr);
    EXPECT_FLOAT_EQ(layer->velocity.y, 10);

    std::vector<float> steps;
    // Forty frames are more than the fling needs, so its end is seen as well. The 24 steps add up
    // to 120 points, from 130 to 250, well clear of the limit at 1000 that would disturb the
    // sequence.
    for (int i = 0; i < 40; ++i) {
        const float before = containerY();
        frames(1);
        if (containerY() != before) steps.push_back(containerY() - before);
    }
    ASSERT_EQ(steps.size(), 24u);   // 9.6 down to 0.4; 0.4 - 0.4 falls below 0.1 and stops
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_NEAR(steps[i], 9.6f - 0.4f * float(i), 1e-3) << i;
    EXPECT_EQ(layer->velocity, Vec2::ZERO);
}

TEST_F(KDScrollingLayerTest, AReleaseAfterFiveStillFramesDoesNotFling) {
    ASSERT_TRUE(press(200, 150));
    frames(1);
    move(200, 190);
    // The finger rests long enough for the earlier move to stop counting towards the release
    // speed.
    frames(7);
    release(200, 190);
    EXPECT_EQ(layer->velocity, Vec2::ZERO);
    const float rest = containerY();
    frames(10);
    EXPECT_FLOAT_EQ(containerY(), rest);
}

TEST_F(KDScrollingLayerTest, DraggingBeyondALimitMovesHalfAsFarAtTenPoints) {
    layer->container->setPositionY(90);   // 10 points below the top limit: the content's top is pulled down
    ASSERT_TRUE(press(200, 150));
    move(200, 140);
    // The movement is divided by a number that grows with the distance beyond the limit: 2 at 10
    // points, 2.5 at 15. Here 10 / 2 = 5 points downwards.
    EXPECT_FLOAT_EQ(containerY(), 85);
    move(200, 150);   // now 15 beyond: 10 / 2.5
    // The resistance also applies on the way back: 85 is 15 beyond the limit, so 10 points of
    // finger travel give 4.
    EXPECT_FLOAT_EQ(containerY(), 89);
}

TEST_F(KDScrollingLayerTest, ContentBeyondALimitSpringsBackByAFifthAFrame) {
    layer->container->setPositionY(50);
    // No drag comes before these frames, so the spring is switched on by hand.
    layer->settleEnabled = true;
    frames(1);
    // The container is 50 short of the limit; a fifth is 10, less the 0.4 that a frame takes off
    // the speed, so it moves 9.6.
    EXPECT_NEAR(containerY(), 59.6f, 1e-4);
    frames(120);
    // The spring stops short of the limit. Within 2.5 points a fifth is at most 0.5, and after the
    // loss of 0.4 the rest falls below the stopping speed of 0.1.
    EXPECT_LT(100 - containerY(), 2.5f);
    EXPECT_GT(100 - containerY(), 0.0f);
    const float rest = containerY();
    frames(5);
    EXPECT_FLOAT_EQ(containerY(), rest);
}

TEST_F(KDScrollingLayerTest, ContentSmallerThanTheViewRestsAtTheTopLeft) {
    layer->scrollsHorizontally = true;
    // Smaller than the view in both directions, so the resting place is x 0 and y 100, reached to
    // within the same 2.5 points.
    layer->contentBounds = Rect(0, 0, 100, 50);
    layer->container->setPosition(30, 80);
    layer->settleEnabled = true;
    frames(120);
    EXPECT_LT(std::abs(layer->container->getPositionX()), 2.5f);
    EXPECT_LT(std::abs(containerY() - 100), 2.5f);
}

TEST_F(KDScrollingLayerTest, IsScrollingTellsADragFromATap) {
    struct Case { Vec2 to; bool horizontal; float velocityY; bool scrolling; };
    // A move of 32 points is still a tap and 33 a drag, in either direction. Sideways movement
    // counts just when the layer scrolls horizontally. Without movement the speed decides, and its
    // size must exceed 1: 1.0 is a tap, -1.5 is scrolling.
    for (const Case& c : {Case{Vec2(200, 182), false, 0, false}, Case{Vec2(200, 183), false, 0, true},
                          Case{Vec2(200, 118), false, 0, false}, Case{Vec2(240, 150), false, 0, false},
                          Case{Vec2(240, 150), true, 0, true}, Case{Vec2(200, 150), false, 1.0f, false},
                          Case{Vec2(200, 150), false, -1.5f, true}}) {
        // Starts each case from the same place; since reset() also empties the bounds, they are
        // set again.
        layer->reset();
        layer->contentBounds = Rect(0, 0, 200, 1000);
        layer->scrollsHorizontally = c.horizontal;
        ASSERT_TRUE(press(200, 150));
        move(c.to.x, c.to.y);
        // Written after the move and before the question, so the case's own speed is the one
        // judged.
        layer->velocity.y = c.velocityY;
        EXPECT_EQ(layer->isScrolling(), c.scrolling) << c.to.x << "," << c.to.y;
        release(c.to.x, c.to.y);
        // Removes a speed that the release may have left, which would otherwise count as
        // scrolling.
        layer->velocity = Vec2::ZERO;
        EXPECT_FALSE(layer->isScrolling());
    }
}

TEST_F(KDScrollingLayerTest, TheWheelScrollsTwentyPointsOverTheScale) {
    engine::InputInjector input;
    // At scale 2 a wheel step moves 20 / 2 = 10 points.
    layer->container->setScale(2.0f);
    input.scroll(Vec2(200, 150), 1);
    frames(1);
    EXPECT_FLOAT_EQ(containerY(), 110);
    input.scroll(Vec2(200, 150), -1);
    frames(1);
    EXPECT_FLOAT_EQ(containerY(), 100);
    input.scroll(Vec2(20, 20), 1);   // outside the layer
    frames(1);
    EXPECT_FLOAT_EQ(containerY(), 100);

    ASSERT_TRUE(press(200, 150));   // during a drag the wheel is left to others
    input.scroll(Vec2(200, 150), 1);
    frames(1);
    EXPECT_FLOAT_EQ(containerY(), 100);
}

TEST_F(KDScrollingLayerTest, TheWheelZoomsByATenthWithinTheScaleLimits) {
    engine::InputInjector input;
    layer->setZoomable(true);
    input.scroll(Vec2(200, 150), 1);
    EXPECT_FLOAT_EQ(layer->container->getScale(), 0.9f);
    // Steps add or subtract 0.1 instead of multiplying, so one back returns to exactly 1.0.
    input.scroll(Vec2(200, 150), -1);
    EXPECT_FLOAT_EQ(layer->container->getScale(), 1.0f);
    // Ten steps would reach 2.0 and the others must change nothing; the same holds for the 30
    // steps down to 0.3.
    for (int i = 0; i < 20; ++i) input.scroll(Vec2(200, 150), -1);
    EXPECT_FLOAT_EQ(layer->container->getScale(), 2.0f);
    for (int i = 0; i < 30; ++i) input.scroll(Vec2(200, 150), 1);
    EXPECT_FLOAT_EQ(layer->container->getScale(), 0.3f);

    // A quick run of steps keeps the first anchor; after a second of silence the cursor's content point
    // becomes the anchor.
    const Vec2 anchor = layer->zoomAnchor;
    frames(1);
    // Sets the last wheel step to now, so the next one surely counts as part of the same run
    // however slowly the test executes.
    layer->lastWheelTime = currentTimeMillis();
    input.scroll(Vec2(250, 120), -1);
    EXPECT_EQ(layer->zoomAnchor, anchor);
    frames(1);
    // Moves the last step more than a second into the past instead of waiting.
    layer->lastWheelTime -= 1001;
    // Taken before the wheel step, because zooming changes how a screen point maps to the content.
    const Vec2 under = layer->container->convertToNodeSpace(Vec2(250, 120));
    input.scroll(Vec2(250, 120), -1);
    EXPECT_TRUE(layer->zoomAnchor.fuzzyEquals(under, 1e-3f));
}

TEST_F(KDScrollingLayerTest, ScrollByClampsAndReplacesARunningScroll) {
    // Far more than the 900 points available, so the target is held at the bottom limit of 1000.
    layer->scrollBy(Vec2(0, 5000), 1.0f);
    frames(10);
    const float partway = containerY();
    EXPECT_GT(partway, 100);
    EXPECT_LT(partway, 1000);
    layer->scrollBy(Vec2(0, -5000), 0);
    // Many frames, so that the first scroll would show itself if it were still running towards
    // 1000.
    frames(70);
    EXPECT_FLOAT_EQ(containerY(), 100);
    layer->scrollBy(Vec2(0, 5000), 0);
    // A duration of 0 takes effect with the next frame rather than within the call.
    frames(1);
    EXPECT_FLOAT_EQ(containerY(), 1000);
}

TEST_F(KDScrollingLayerTest, UnboundedContentNeverSpringsBack) {
    layer->unbounded = true;
    ASSERT_TRUE(press(200, 150));
    move(200, 50);
    EXPECT_FLOAT_EQ(containerY(), 0);   // 100 points beyond the top limit, no rubber band
    // Resting before the release keeps a fling from moving the container.
    frames(10);
    release(200, 50);
    frames(60);
    EXPECT_FLOAT_EQ(containerY(), 0);
    layer->scrollBy(Vec2(0, -10), 0);
    frames(1);
    // The flag frees dragging, not scrollBy: the target of -10 is still held at the top limit of
    // 100.
    EXPECT_FLOAT_EQ(containerY(), 100);
}

TEST_F(KDScrollingLayerTest, ResetReturnsToTheCreatedStateWithTheContainerAtTheOrigin) {
    ASSERT_TRUE(press(200, 150));
    frames(1);
    move(200, 170);
    // Called in the middle of a drag, so touch, samples and speed have to be dropped too.
    layer->reset();
    EXPECT_EQ(layer->container->getPosition(), Vec2::ZERO);
    EXPECT_EQ(layer->contentBounds, Rect());
    EXPECT_EQ(layer->state, KDScrollingLayer::IDLE);
    EXPECT_EQ(layer->touchCount, 0);
    EXPECT_EQ(layer->firstTouchId, -1);
    EXPECT_TRUE(layer->samples.empty());
    EXPECT_EQ(layer->frameCount, 0u);
    EXPECT_FALSE(layer->settleEnabled);
    // The container stays at the origin, not at the top limit, because settling is off after a
    // reset.
    frames(30);
    EXPECT_EQ(layer->container->getPosition(), Vec2::ZERO);
}

TEST_F(KDScrollingLayerTest, RefusesTouchesThatAreHiddenClippedOrHeldElsewhere) {
    EXPECT_FALSE(press(50, 50));   // outside the view

    layer->setVisible(false);
    EXPECT_FALSE(press(200, 150));
    layer->setVisible(true);

    // Another node holds the touch, so the layer must refuse its own.
    touchOwner = scene;
    EXPECT_FALSE(press(200, 150));
    touchOwner = nullptr;

    auto* clip = new KDClippingLayer();
    clip->init();
    clip->autorelease();
    clip->setPosition(400, 200);
    clip->setContentSize(Size(100, 100));
    scene->addChild(clip);
    KDScrollingLayer* inner = makeLayer(clip, 0, 50);   // world 400..600 x 250..350, visible 400..500 x 250..300
    KDScrollingLayer* other = makeLayer(scene, 100, 300);
    frames(1);
    // Inside the inner layer but above the clip's upper edge at 300; the next point lies right of
    // its edge at 500. The layer must respect the visible part and not just its own rectangle.
    EXPECT_FALSE(press(450, 320, 1, inner));
    EXPECT_FALSE(press(550, 260, 1, inner));
    ASSERT_TRUE(press(450, 260, 1, inner));
    EXPECT_EQ(activeScrollingLayer, inner);
    touchOwner = nullptr;   // the running scene clears it each frame; the active layer still holds the touch
    // The point is inside the other layer and a different finger is used, so the refusal comes
    // from the active layer alone.
    EXPECT_FALSE(press(200, 350, 2, other));
}

TEST_F(KDScrollingLayerTest, DestroyedDuringATouchLeavesNoOwnerBehind) {
    // Keeps the layer alive through removeFromParent(), so that release() below destroys it at a
    // known moment with the touch still held.
    layer->retain();
    ASSERT_TRUE(press(200, 150));
    layer->removeFromParent();
    layer->release();
    // The fixture's helpers use this pointer, which no longer leads to a layer.
    layer = nullptr;
    EXPECT_EQ(activeScrollingLayer, nullptr);
    EXPECT_EQ(touchOwner, nullptr);
}

TEST_F(KDScrollingLayerTest, TellsTheDelegateAndLetsItTakeTheTouch) {
    RecordingDelegate delegate;
    layer->delegate = &delegate;

    ASSERT_TRUE(press(200, 150));
    EXPECT_EQ(layer->state, KDScrollingLayer::DRAGGING);
    move(200, 160);
    EXPECT_EQ(delegate.scrolled, 1);
    delegate.takeMoved = true;
    // The delegate was asked at the previous move as well and declined; now it accepts and the
    // drag turns into its own.
    move(200, 170);
    EXPECT_EQ(layer->state, KDScrollingLayer::DELEGATED);
    EXPECT_FLOAT_EQ(containerY(), 110);   // the delegate's move does not scroll
    release(200, 170);
    EXPECT_EQ(layer->state, KDScrollingLayer::IDLE);
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"began", "moved", "moved", "ended"}));

    delegate.log.clear();
    delegate.takeMoved = false;
    delegate.takeBegan = true;
    ASSERT_TRUE(press(200, 150));
    EXPECT_EQ(layer->state, KDScrollingLayer::DELEGATED);
    move(200, 190);
    // Taken at the press, the touch never moves the container, which stays where the first round
    // left it.
    EXPECT_FLOAT_EQ(containerY(), 110);
    release(200, 190);
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"began", "moved", "ended"}));
    // The delegate lives on this function's stack while the layer lasts until the fixture is torn
    // down, so the link is cut first.
    layer->delegate = nullptr;
}

TEST_F(KDScrollingLayerTest, ThePullTabResizesTheLayerWithoutAskingTheDelegate) {
    PullTabLayer* tabbed = PullTabLayer::create(200, 100);
    ASSERT_NE(tabbed->pullTab, nullptr);
    // The tab sits on the right edge, 10 points below the top, and follows the width when the
    // layer is resized.
    EXPECT_EQ(tabbed->pullTab->getPosition(), Vec2(200, 90));
    scene->addChild(tabbed);
    frames(1);
    RecordingDelegate delegate;
    tabbed->delegate = &delegate;
    ASSERT_TRUE(tabbed->handleTouchBegan(touchAt(1, 195, 85), nullptr));
    EXPECT_EQ(tabbed->state, KDScrollingLayer::RESIZING);
    tabbed->handleTouchMoved(touchAt(1, 235, 85), nullptr);
    // The finger moved 40 points to the right and the width grows by as much.
    EXPECT_EQ(tabbed->getContentSize(), Size(240, 100));
    EXPECT_EQ(tabbed->pullTab->getPosition(), Vec2(240, 90));
    tabbed->handleTouchMoved(touchAt(1, -200, 85), nullptr);   // never 10 points or narrower
    // A width that is too small is refused outright, not raised to a minimum: the last good size
    // stays.
    EXPECT_EQ(tabbed->getContentSize(), Size(240, 100));
    tabbed->handleTouchEnded(touchAt(1, -200, 85), nullptr);
    EXPECT_EQ(tabbed->state, KDScrollingLayer::IDLE);
    // A press on the tab asks the delegate nothing; it just hears once that the size changed.
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"resized"}));
    tabbed->delegate = nullptr;
}

TEST_F(KDScrollingLayerTest, TwoFingersPinchAndLiftingOneLeavesTheOtherInert) {
    layer->setZoomable(true);
    layer->handleTouchesBegan({touchAt(1, 150, 150), touchAt(2, 250, 150)}, nullptr);
    EXPECT_EQ(layer->state, KDScrollingLayer::PINCHING);
    EXPECT_EQ(layer->touchCount, 2);
    // The fingers go from 100 to 150 points apart, which makes the scale 1.5. The next move, to
    // 300, would give 3 and is held at the maximum of 2.
    layer->handleTouchesMoved({touchAt(1, 125, 150), touchAt(2, 275, 150)}, nullptr);
    EXPECT_FLOAT_EQ(layer->container->getScale(), 1.5f);
    layer->handleTouchesMoved({touchAt(1, 50, 150), touchAt(2, 350, 150)}, nullptr);
    EXPECT_FLOAT_EQ(layer->container->getScale(), 2.0f);

    layer->handleTouchesEnded({touchAt(1, 50, 150)}, nullptr);
    EXPECT_EQ(layer->state, KDScrollingLayer::PINCH_ENDED);
    // The remaining finger becomes the first one, so its release can end the gesture.
    EXPECT_EQ(layer->firstTouchId, 2);
    frames(1);
    const Vec2 before = layer->container->getPosition();
    layer->handleTouchesMoved({touchAt(2, 300, 120)}, nullptr);
    // After a pinch the remaining finger neither drags nor zooms; a new drag needs a new press.
    EXPECT_EQ(layer->container->getPosition(), before);
    EXPECT_FLOAT_EQ(layer->container->getScale(), 2.0f);
    layer->handleTouchesEnded({touchAt(2, 300, 120)}, nullptr);
    EXPECT_EQ(layer->state, KDScrollingLayer::IDLE);
    EXPECT_EQ(layer->velocity, Vec2::ZERO);
    EXPECT_EQ(activeScrollingLayer, nullptr);
}

TEST_F(KDScrollingLayerTest, AnExtraTouchGoesToTheDelegateHoldingTheFirst) {
    RecordingDelegate delegate;
    delegate.takeBegan = true;
    layer->delegate = &delegate;
    // Zooming is on, so a second finger would normally start a pinch; the delegate's hold on the
    // first comes before that.
    layer->setZoomable(true);
    layer->handleTouchesBegan({touchAt(1, 150, 150)}, nullptr);
    EXPECT_EQ(layer->state, KDScrollingLayer::DELEGATED);
    layer->handleTouchesBegan({touchAt(2, 250, 150)}, nullptr);
    EXPECT_EQ(layer->state, KDScrollingLayer::DELEGATED);
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"began", "extra"}));
    // Lifting the first finger ends the gesture, although the second was never lifted.
    layer->handleTouchesEnded({touchAt(1, 150, 150)}, nullptr);
    EXPECT_EQ(layer->state, KDScrollingLayer::IDLE);
    layer->delegate = nullptr;
}

TEST_F(KDScrollingLayerTest, ASecondFingerOnALayerThatDoesNotZoomTakesOverTheDrag) {
    ASSERT_TRUE(press(200, 150, 1));
    ASSERT_TRUE(press(250, 150, 2));
    EXPECT_EQ(layer->firstTouchId, 2);
    // The count stays at 1 because the second finger replaces the first instead of joining it.
    EXPECT_EQ(layer->touchCount, 1);
    release(200, 150, 1);   // the replaced finger no longer counts
    EXPECT_EQ(layer->state, KDScrollingLayer::DRAGGING);
    release(250, 150, 2);
    EXPECT_EQ(layer->state, KDScrollingLayer::IDLE);
}
