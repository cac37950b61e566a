/*
 * Checks how raw finger, button and wheel input becomes touch and mouse events. Input enters
 * through the injector, and listeners on the running scene write phases with their touch id or
 * button number to a shared log. Cursor positions are kept apart in lastMouse. The tests cover the
 * life of a touch from began to ended or cancelled, the batching of several fingers, and the left
 * button doubling as touch 0.
 */
#include "engine/events/InputRouter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerMouse.h"
#include "engine/events/EventListenerTouchAllAtOnce.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/testing/InputInjector.h"
#include "support/HeadlessTest.h"

using engine::Event;
using engine::EventMouse;
using engine::Touch;
using engine::Vec2;
using MouseButton = engine::EventMouse::MouseButton;

namespace {

class InputRouterTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
        engine::HeadlessDirector::stepFrames(1);
        dispatcher = engine::Director::getInstance()->getEventDispatcher();
    }

    void recordTouches() {
        auto* listener = engine::EventListenerTouchOneByOne::create();
        // The comma expression records the touch and then returns true. Without that claim the
        // later phases would not reach this listener.
        listener->onTouchBegan = [this](Touch* t, Event*) { return record("began", t), true; };
        listener->onTouchMoved = [this](Touch* t, Event*) { record("moved", t); };
        listener->onTouchEnded = [this](Touch* t, Event*) { record("ended", t); };
        listener->onTouchCancelled = [this](Touch* t, Event*) { record("cancelled", t); };
        dispatcher->addEventListenerWithSceneGraphPriority(listener, scene);
    }

    void recordMouse() {
        auto* listener = engine::EventListenerMouse::create();
        auto button = [](EventMouse* e) { return std::to_string(static_cast<int>(e->getMouseButton())); };
        listener->onMouseDown = [this, button](EventMouse* e) { log.push_back("down" + button(e)); };
        listener->onMouseUp = [this, button](EventMouse* e) { log.push_back("up" + button(e)); };
        // Moves update only the positions and leave no log entry, so the expected logs list just
        // buttons, touches and scrolls.
        listener->onMouseMove = [this](EventMouse* e) { lastMouse = {e->getLocation(), e->getPreviousLocation()}; };
        listener->onMouseScroll = [this](EventMouse* e) {
            log.push_back("scroll" + std::to_string(static_cast<int>(e->getScrollY())));
            lastMouse = {Vec2(e->getCursorX(), e->getCursorY()), e->getPreviousLocation()};
        };
        dispatcher->addEventListenerWithSceneGraphPriority(listener, scene);
    }

    void record(const std::string& phase, Touch* touch) {
        log.push_back(phase + std::to_string(touch->getID()));
        touches.push_back(touch);
    }

    engine::Scene* scene = nullptr;
    engine::EventDispatcher* dispatcher = nullptr;
    engine::InputInjector input;
    std::vector<std::string> log;
    std::vector<Touch*> touches;
    std::pair<Vec2, Vec2> lastMouse;
};

using Log = std::vector<std::string>;

TEST_F(InputRouterTest, OneTouchObjectFollowsAFingerWithStartPreviousAndDelta) {
    Touch* seen = nullptr;
    Vec2 start, previous, delta;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch* t, Event*) { return seen = t, true; };
    listener->onTouchMoved = [&](Touch* t, Event*) {
        // The same Touch object is updated in place for the whole life of the finger.
        EXPECT_EQ(t, seen);
        start = t->getStartLocation();
        previous = t->getPreviousLocation();
        delta = t->getDelta();
    };
    dispatcher->addEventListenerWithSceneGraphPriority(listener, scene);

    input.touchBegan(3, Vec2(10, 20));
    input.touchMoved(3, Vec2(15, 22));
    input.touchMoved(3, Vec2(20, 30));

    // Read while the finger is still down, since the pointer is not retained here.
    EXPECT_EQ(seen->getID(), 3);
    EXPECT_EQ(start, Vec2(10, 20));
    // The values come from the last move, (15, 22) to (20, 30): previous is the position before it
    // and delta is (20 - 15, 30 - 22) = (5, 8). The start stays at the point of the began.
    EXPECT_EQ(previous, Vec2(15, 22));
    EXPECT_EQ(delta, Vec2(5, 8));
    EXPECT_EQ(input.getActiveTouchCount(), 1u);
    input.touchEnded(3, Vec2(20, 30));
    EXPECT_EQ(input.getActiveTouchCount(), 0u);
}

TEST_F(InputRouterTest, UnknownOrRepeatedIdsAreIgnoredAndCancelReachesClaimants) {
    recordTouches();
    input.touchMoved(7, Vec2(1, 1));  // never began
    input.touchBegan(1, Vec2(1, 1));
    input.touchBegan(1, Vec2(2, 2));  // already down
    input.touchBegan(2, Vec2(3, 3));
    input.cancelAllTouches();
    input.touchEnded(1, Vec2(1, 1));  // already cancelled

    // Ignored input leaves no trace: there is no entry for id 7, a single "began1", and no ended
    // after the cancel. The cancel reaches the listener once for each finger still down.
    EXPECT_EQ(log, (Log{"began1", "began2", "cancelled1", "cancelled2"}));
}

TEST_F(InputRouterTest, AllAtOnceListenersGetBothFingersOfOnePhase) {
    size_t fingers = 0;
    auto* listener = engine::EventListenerTouchAllAtOnce::create();
    listener->onTouchesMoved = [&](const std::vector<Touch*>& t, Event*) { fingers = t.size(); };
    dispatcher->addEventListenerWithSceneGraphPriority(listener, scene);

    input.handleTouches(engine::EventTouch::EventCode::BEGAN, {{1, Vec2(0, 0)}, {2, Vec2(10, 0)}});
    // Both fingers are passed in one call and must arrive in one callback. Two callbacks with one
    // finger each would leave the count at 1.
    input.handleTouches(engine::EventTouch::EventCode::MOVED, {{1, Vec2(-5, 0)}, {2, Vec2(15, 0)}});

    EXPECT_EQ(fingers, 2u);
}

TEST_F(InputRouterTest, LeftButtonIsTouchZeroAndEveryButtonSendsMouseEvents) {
    recordTouches();
    recordMouse();

    input.click(Vec2(4, 4));
    input.click(Vec2(4, 4), MouseButton::BUTTON_RIGHT);
    // Pressed, moved and released by hand, because a move between down and up is what turns into a
    // touch move.
    input.handleMouseDown(MouseButton::BUTTON_LEFT, Vec2(0, 0));
    input.handleMouseMove(Vec2(6, 8));
    input.handleMouseUp(MouseButton::BUTTON_LEFT, Vec2(6, 8));
    input.handleMouseMove(Vec2(9, 9));  // no button: no touch

    // For the left button the touch event comes before the mouse event in each phase. The right
    // button, number 1, sends only "down1" and "up1", with no touch.
    EXPECT_EQ(log, (Log{"began0", "down0", "ended0", "up0", "down1", "up1", "began0", "down0", "moved0", "ended0",
                        "up0"}));
    EXPECT_EQ(lastMouse.first, Vec2(9, 9));
    // The previous location is where the cursor was at the release, although no button is held
    // during the last move.
    EXPECT_EQ(lastMouse.second, Vec2(6, 8));
}

TEST_F(InputRouterTest, WheelTowardsTheUserIsAPositiveScrollAtTheCursor) {
    recordMouse();

    input.scroll(Vec2(30, 40), 1.0f);
    input.scroll(Vec2(30, 40), -1.0f);

    // The sign of the scroll is kept: 1 is towards the user and -1 away.
    EXPECT_EQ(log, (Log{"scroll1", "scroll-1"}));
    EXPECT_EQ(lastMouse.first, Vec2(30, 40));
}

}  // namespace
