/*
 * Feeds injected touches, keys and custom events to the dispatcher and checks which listeners are
 * called, and in what order. Most tests attach recorder listeners to nodes; these append short
 * strings to a shared log, which is compared with an expected list after the input. Scene-graph
 * listeners are called from the front-most node to the back-most, with fixed priorities running
 * before or after them. The remaining tests cover claiming and swallowing of touches, and
 * listeners that are added, removed, paused or disabled, some of them in the middle of a dispatch.
 */
#include "engine/events/EventDispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventKeyboard.h"
#include "engine/events/EventListenerAcceleration.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/events/EventListenerKeyboard.h"
#include "engine/events/EventListenerTouchAllAtOnce.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/testing/InputInjector.h"
#include "support/HeadlessTest.h"

using engine::Event;
using engine::EventKeyboard;
using engine::Node;
using engine::Touch;
using engine::Vec2;
using KeyCode = engine::EventKeyboard::KeyCode;

namespace {

class EventDispatcherTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        scene = engine::Scene::create();
        scene->setName("scene");
        engine::Director::getInstance()->runWithScene(scene);
        // One frame lets the director enter the scene before a test adds nodes, because a
        // scene-graph listener is only called while its node is running.
        engine::HeadlessDirector::stepFrames(1);
        dispatcher = engine::Director::getInstance()->getEventDispatcher();
    }

    // Without a parent the node goes directly under the scene. The name is set here because the
    // recorders copy it when they are created, so a later rename would not show in the log.
    Node* addNode(const std::string& name, int z = 0, Node* parent = nullptr) {
        Node* node = Node::create();
        node->setName(name);
        (parent ? parent : scene)->addChild(node, z);
        return node;
    }

    // A one-by-one listener on `node` that records each phase as "name:phase" and claims when `claims`.
    engine::EventListenerTouchOneByOne* addTouchRecorder(Node* node, bool claims, bool swallows) {
        auto* listener = engine::EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallows);
        const std::string name = node->getName();
        // The return value is the claim: a listener that returns false gets no moved or ended for
        // that touch. The name is captured by value, so the handler does not depend on the node
        // still existing.
        listener->onTouchBegan = [this, name, claims](Touch*, Event*) {
            log.push_back(name + ":began");
            return claims;
        };
        listener->onTouchMoved = [this, name](Touch*, Event*) { log.push_back(name + ":moved"); };
        listener->onTouchEnded = [this, name](Touch*, Event*) { log.push_back(name + ":ended"); };
        listener->onTouchCancelled = [this, name](Touch*, Event*) { log.push_back(name + ":cancelled"); };
        dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
        return listener;
    }

    // Logs how many touches came with each phase, so "all:began1" is a single finger. These
    // callbacks return nothing and so cannot claim a touch.
    void addAllAtOnceRecorder(Node* node) {
        auto* listener = engine::EventListenerTouchAllAtOnce::create();
        listener->onTouchesBegan = [this](const std::vector<Touch*>& touches, Event*) {
            log.push_back("all:began" + std::to_string(touches.size()));
        };
        listener->onTouchesMoved = [this](const std::vector<Touch*>& touches, Event*) {
            log.push_back("all:moved" + std::to_string(touches.size()));
        };
        listener->onTouchesEnded = [this](const std::vector<Touch*>& touches, Event*) {
            log.push_back("all:ended" + std::to_string(touches.size()));
        };
        dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
    }

    // Records releases only, so a full key press leaves one entry. The entry holds the numeric key
    // code, as in "scene:59", and with `stops` set the listeners further back do not get the
    // event.
    engine::EventListenerKeyboard* addKeyRecorder(Node* node, bool stops) {
        auto* listener = engine::EventListenerKeyboard::create();
        const std::string name = node->getName();
        listener->onKeyReleased = [this, name, stops](KeyCode code, Event* event) {
            log.push_back(name + ":" + std::to_string(static_cast<int>(code)));
            if (stops) event->stopPropagation();
        };
        dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
        return listener;
    }

    engine::Scene* scene = nullptr;
    engine::EventDispatcher* dispatcher = nullptr;
    engine::InputInjector input;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(EventDispatcherTest, TouchesGoFrontToBackInDrawOrder) {
    Node* back = addNode("back", 0);
    Node* front = addNode("front", 1);
    Node* sameZLater = addNode("later", 0);  // same z as back, added later: drawn above it
    // A negative z puts the child behind its parent, but it is still drawn as part of the parent's
    // subtree. It therefore stays above "later" and "back", which lie below the whole of "front".
    Node* behindParent = addNode("behind", -1, front);
    addTouchRecorder(back, false, false);
    addTouchRecorder(front, false, false);
    addTouchRecorder(sameZLater, false, false);
    addTouchRecorder(behindParent, false, false);
    // The scene is the root of the tree, so its own listener comes last. All five decline the
    // touch, which lets a single began reach each of them.
    addTouchRecorder(scene, false, false);

    input.touchBegan(1, Vec2(10, 10));

    EXPECT_EQ(log, (Log{"front:began", "behind:began", "later:began", "back:began", "scene:began"}));
}

// The draw order is kept between events: each change of the tree or of a z order between two touches
// must still reach the next one (a kept order that missed a change would deliver the old order).
TEST_F(EventDispatcherTest, TheKeptDrawOrderFollowsEveryChangeOfTheTree) {
    Node* a = addNode("a", 0);
    Node* b = addNode("b", 1);
    addTouchRecorder(a, false, false);
    addTouchRecorder(b, false, false);
    // Touches once and returns only the began entries, front-most first. The touch has to be ended
    // as well, because an id that is still down cannot begin again on the next call.
    auto touch = [&] {
        log.clear();
        input.touchBegan(1, Vec2(10, 10));
        input.touchEnded(1, Vec2(10, 10));
        std::vector<std::string> began;
        for (const std::string& line : log) {
            // ":began" is six characters long, so the size check demands a name in front of it and
            // keeps the compare offset from wrapping below zero.
            if (line.size() > 6 && line.compare(line.size() - 6, 6, ":began") == 0) began.push_back(line);
        }
        return began;
    };
    EXPECT_EQ(touch(), (Log{"b:began", "a:began"}));
    // z 2 now beats b's z 1, so the two swap places.
    a->setLocalZOrder(2);
    EXPECT_EQ(touch(), (Log{"a:began", "b:began"}));
    Node* c = addNode("c", 3);
    addTouchRecorder(c, false, false);
    EXPECT_EQ(touch(), (Log{"c:began", "a:began", "b:began"}));
    // Leaving the parent could drop the last reference to a before b takes it over, so the test
    // holds one of its own until a has settled in its new place.
    a->retain();
    // Without cleanup the listener stays attached to a, which is why a is heard again once it is
    // under b.
    a->removeFromParentAndCleanup(false);
    b->addChild(a, 0);   // now drawn with b, above it
    // The list equals the previous one for a different reason: a was ahead of b through its z
    // order, and is now ahead as a child drawn on top of its parent.
    EXPECT_EQ(touch(), (Log{"c:began", "a:began", "b:began"}));
    b->reorderChild(a, -1);   // behind its parent
    EXPECT_EQ(touch(), (Log{"c:began", "b:began", "a:began"}));
    a->release();
    // The listener goes away together with its node, so c drops out of the next touch.
    c->removeFromParent();
    EXPECT_EQ(touch(), (Log{"b:began", "a:began"}));
}

TEST_F(EventDispatcherTest, TouchDispatchMatrix) {
    struct Case {
        const char* what;
        bool frontClaims, frontSwallows;
        Log expected;
    };
    // Swallowing takes effect only together with a claim. In the first case neither the node
    // behind nor the all-at-once listener sees any phase; in the third the front declines, so its
    // flag is ignored and it receives only the began. In each phase the one-by-one listeners are
    // served before the all-at-once listener.
    const Case cases[] = {
        {"front swallows: nothing behind sees the touch", true, true,
         {"front:began", "front:moved", "front:ended"}},
        {"front claims without swallowing: both claim, all-at-once still gets it", true, false,
         {"front:began", "back:began", "all:began1", "front:moved", "back:moved", "all:moved1", "front:ended",
          "back:ended", "all:ended1"}},
        {"front declines: a swallowing flag does not matter", false, true,
         {"front:began", "back:began", "all:began1", "back:moved", "all:moved1", "back:ended", "all:ended1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nodes from earlier cases stay in the scene, so their listeners have to be removed or
        // they would add entries to this case.
        dispatcher->removeAllEventListeners();
        log.clear();
        Node* back = addNode("back", 0);
        Node* front = addNode("front", 1);
        addAllAtOnceRecorder(scene);
        addTouchRecorder(back, true, false);
        addTouchRecorder(front, c.frontClaims, c.frontSwallows);

        // A drag of one step yields one began, one moved and one ended.
        input.drag(Vec2(5, 5), Vec2(9, 9), 1);

        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(EventDispatcherTest, TwoOverlappingNonSwallowingButtonsBothTap) {
    Node* first = addNode("first", 0);
    Node* second = addNode("second", 0);
    addTouchRecorder(first, true, false);
    addTouchRecorder(second, true, false);

    input.tap(Vec2(1, 1));

    // At equal z the node added later lies on top, so "second" leads in both phases. Neither
    // swallows, so both claim the touch and each gets its own ended.
    EXPECT_EQ(log, (Log{"second:began", "first:began", "second:ended", "first:ended"}));
}

TEST_F(EventDispatcherTest, ListenerRemovedInsideItsOwnHandlerIsSafeAndStillSwallows) {
    Node* back = addNode("back", 0);
    Node* button = addNode("button", 1);
    addTouchRecorder(back, true, false);
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this, button](Touch*, Event*) {
        log.push_back("button:began");
        button->removeFromParent();  // the button and its listener go away inside the handler
        return true;
    };
    listener->onTouchEnded = [this](Touch*, Event*) { log.push_back("button:ended"); };
    dispatcher->addEventListenerWithSceneGraphPriority(listener, button);
    engine::HeadlessDirector::stepFrames(1);  // the autorelease pool lets go: the dispatcher holds the listener

    input.tap(Vec2(1, 1));
    input.tap(Vec2(1, 1));

    // The first tap logs only "button:began": returning true still swallows the touch, and the
    // removed listener gets no ended. The second tap finds the button gone and reaches back in
    // full.
    EXPECT_EQ(log, (Log{"button:began", "back:began", "back:ended"}));
}

TEST_F(EventDispatcherTest, ListenerRemovedByAnEarlierHandlerIsNotCalled) {
    Node* back = addNode("back", 0);
    Node* front = addNode("front", 1);
    auto* backListener = addTouchRecorder(back, true, false);
    auto* frontListener = engine::EventListenerTouchOneByOne::create();
    frontListener->onTouchBegan = [this, backListener](Touch*, Event*) {
        // The removed listener would have been next for this same touch. The front one declines
        // and so swallows nothing, which means that only the removal keeps the log empty.
        dispatcher->removeEventListener(backListener);
        return false;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(frontListener, front);

    input.touchBegan(1, Vec2(1, 1));

    EXPECT_TRUE(log.empty());
}

TEST_F(EventDispatcherTest, ListenerAddedDuringDispatchWaitsForTheNextEvent) {
    Node* node = addNode("node");
    auto* adder = engine::EventListenerTouchOneByOne::create();
    adder->onTouchBegan = [this, node](Touch*, Event*) {
        // The log is empty only during the first touch, so the recorder is added just once.
        if (log.empty()) addTouchRecorder(node, false, false);
        log.push_back("adder");
        return false;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(adder, scene);

    input.touchBegan(1, Vec2(1, 1));
    // Uses a second id because touch 1 is still down.
    input.touchBegan(2, Vec2(1, 1));

    // The first touch logs only "adder", although the recorder was registered while it was being
    // delivered. On the second touch the recorder comes first, since its node lies in front of the
    // scene.
    EXPECT_EQ(log, (Log{"adder", "node:began", "adder"}));
}

TEST_F(EventDispatcherTest, OnlyRunningUnpausedNodesListenButInvisibleOnesDo) {
    Node* invisible = addNode("invisible");
    invisible->setVisible(false);
    Node* detached = Node::create();
    detached->setName("detached");
    // No parent owns this node yet, so the test keeps it alive until the release at the end.
    detached->retain();
    Node* paused = addNode("paused");
    addTouchRecorder(invisible, false, false);
    addTouchRecorder(detached, false, false);
    addTouchRecorder(paused, false, false);
    dispatcher->pauseEventListenersForTarget(paused);

    input.touchBegan(1, Vec2(1, 1));
    EXPECT_EQ(log, (Log{"invisible:began"}));

    log.clear();
    scene->addChild(detached, 5);  // entering the running scene resumes its listener
    dispatcher->resumeEventListenersForTarget(paused);
    input.touchBegan(2, Vec2(1, 1));
    // "detached" leads with z 5. The other two share z 0, where the later "paused" is in front of
    // "invisible". Visibility plays no part in who is called.
    EXPECT_EQ(log, (Log{"detached:began", "paused:began", "invisible:began"}));
    detached->release();
}

TEST_F(EventDispatcherTest, FixedPrioritiesSurroundTheSceneGraph) {
    Node* node = addNode("node");
    addKeyRecorder(node, false);
    // Registered out of order, so the result has to come from sorting: negative priorities run
    // before the scene graph, positive ones after it, each group in ascending order.
    for (int priority : {5, -3, -7, 1}) {
        auto* listener = engine::EventListenerKeyboard::create();
        listener->onKeyReleased = [this, priority](KeyCode, Event*) { log.push_back(std::to_string(priority)); };
        dispatcher->addEventListenerWithFixedPriority(listener, priority);
    }

    input.keyReleased(KeyCode::KEY_A);

    EXPECT_EQ(log, (Log{"-7", "-3", "node:124", "1", "5"}));
}

TEST_F(EventDispatcherTest, EscapeReachesTheFrontMostListenerFirstAndStopPropagationEndsIt) {
    Node* dialog = addNode("dialog", 1);
    addKeyRecorder(scene, false);
    auto* dialogListener = addKeyRecorder(dialog, true);

    input.pressKey(KeyCode::KEY_ESCAPE);
    // The dialog lies above the scene and stops the event, so the scene's recorder stays silent. 6
    // is the code of the escape key, which KEY_BACK shares.
    EXPECT_EQ(log, (Log{"dialog:6"}));

    log.clear();
    dispatcher->removeEventListener(dialogListener);
    // false marks a release, the phase the recorder listens for. The event can live on the stack
    // because the test reads the result straight after dispatchEvent returns.
    EventKeyboard synthetic(KeyCode::KEY_ESCAPE, false);  // what a back button dispatches by code
    dispatcher->dispatchEvent(&synthetic);
    EXPECT_EQ(log, (Log{"scene:6"}));
    EXPECT_EQ(static_cast<int>(KeyCode::KEY_BACK), 6);
}

TEST_F(EventDispatcherTest, RemovingATargetRecursivelyTakesItsSubtree) {
    Node* parent = addNode("parent");
    Node* child = addNode("child", 0, parent);
    addKeyRecorder(parent, false);
    addKeyRecorder(child, false);
    addKeyRecorder(scene, false);

    // The true extends the removal to the descendants, so the child's listener goes too, while the
    // scene's, being further up, stays.
    dispatcher->removeEventListenersForTarget(parent, true);
    input.keyReleased(KeyCode::KEY_SPACE);

    EXPECT_EQ(log, (Log{"scene:59"}));
}

TEST_F(EventDispatcherTest, CustomEventsCarryUserDataToListenersOfTheirName) {
    int payload = 42;
    void* received = nullptr;
    int otherCalls = 0;
    dispatcher->addCustomEventListener("window-resized",
                                       [&](engine::EventCustom* event) { received = event->getUserData(); });
    dispatcher->addCustomEventListener("other", [&](engine::EventCustom*) { ++otherCalls; });

    // The pointer is handed through unchanged, so the listener sees the address of payload itself.
    // Only the listener registered under the same name is called.
    input.customEvent("window-resized", &payload);
    EXPECT_EQ(received, &payload);
    EXPECT_EQ(otherCalls, 0);

    received = nullptr;
    dispatcher->removeCustomEventListeners("window-resized");
    dispatcher->dispatchCustomEvent("window-resized");
    EXPECT_EQ(received, nullptr);
}

TEST_F(EventDispatcherTest, DisabledListenersAndADisabledDispatcherDeliverNothing) {
    auto* listener = addKeyRecorder(scene, false);
    listener->setEnabled(false);
    input.keyReleased(KeyCode::KEY_A);
    // The listener is switched back on before the dispatcher is switched off, so each switch is
    // tested alone.
    listener->setEnabled(true);
    dispatcher->setEnabled(false);
    input.keyReleased(KeyCode::KEY_B);
    dispatcher->setEnabled(true);
    input.keyReleased(KeyCode::KEY_C);

    // Each step uses another key, so the code shows which one got through: with KEY_A at 124, 126
    // is KEY_C. The events sent while something was disabled are dropped, not delivered later.
    EXPECT_EQ(log, (Log{"scene:126"}));
}

TEST_F(EventDispatcherTest, NoAccelerometerSamplesArriveOnADesktop) {
    int samples = 0;
    auto* listener = engine::EventListenerAcceleration::create([&](engine::Acceleration*, Event*) { ++samples; });
    dispatcher->addEventListenerWithSceneGraphPriority(listener, scene);

    // Registering the listener is allowed; frames alone simply produce no samples for it.
    engine::HeadlessDirector::stepFrames(10);

    EXPECT_EQ(samples, 0);
}

}  // namespace
