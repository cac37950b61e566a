/*
 * Runs a fade between two scenes in the headless director and follows which scene is running, when
 * the incoming one is entered, and whether input gets through. The fade takes the place of the
 * running scene through replaceScene, plays for its duration in stepped frames, and then gives way
 * to the incoming scene. Frame counts stand in for time, at 60 frames a second.
 */
#include "engine/2d/TransitionFade.h"

#include <gtest/gtest.h>

#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/testing/InputInjector.h"
#include "support/HeadlessTest.h"

namespace {

using engine::Director;
using engine::HeadlessDirector;

// A scene that counts its enter and transition-finished calls and notes the frame of the latest
// finish. Both overrides pass the call on to Scene, which still has its own work to do there.
class CountingScene : public engine::Scene {
public:
    static CountingScene* create() {
        auto* scene = new CountingScene();
        scene->init();
        scene->autorelease();
        return scene;
    }
    void onEnter() override {
        ++entered;
        Scene::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        ++finished;
        finishedAtFrame = Director::getInstance()->getTotalFrames();
        Scene::onEnterTransitionDidFinish();
    }
    int entered = 0;
    int finished = 0;
    unsigned int finishedAtFrame = 0;
};

class TransitionFadeTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        first = engine::Scene::create();
        // One frame is stepped so that this scene is really running before a test replaces it; the
        // last test depends on that too.
        Director::getInstance()->runWithScene(first);
        HeadlessDirector::stepFrames(1);
    }
    engine::Scene* first = nullptr;
};

TEST_F(TransitionFadeTest, IncomingSceneFinishesOnceAfterTheDuration) {
    auto* next = CountingScene::create();
    auto* fade = engine::TransitionFade::create(1.0f, next, engine::Color3B(2, 185, 135));
    ASSERT_NE(fade, nullptr);
    Director::getInstance()->replaceScene(fade);
    unsigned int start = Director::getInstance()->getTotalFrames();

    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), fade);
    EXPECT_FALSE(first->isRunning());
    // The incoming scene is not a child of the fade, which is why it has not been entered while
    // the fade plays.
    EXPECT_EQ(fade->getChildrenCount(), 2u);   // the camera, then the colour layer

    // 56 frames in all, short of the 60 that one second takes; the 10 after that bring it to 66.
    HeadlessDirector::stepFrames(55);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), fade);
    EXPECT_EQ(next->finished, 0);
    EXPECT_EQ(next->entered, 0);

    HeadlessDirector::stepFrames(10);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), next);
    EXPECT_EQ(next->entered, 1);
    EXPECT_EQ(next->finished, 1);
    // The fade may not end early. The small allowance covers rounding in the frame count times the
    // frame length.
    EXPECT_GE((next->finishedAtFrame - start) * HeadlessDirector::FRAME, 1.0f - 1e-4f);

    // Further frames must not enter or finish the scene a second time.
    HeadlessDirector::stepFrames(30);
    EXPECT_EQ(next->entered, 1);
    EXPECT_EQ(next->finished, 1);
}

TEST_F(TransitionFadeTest, InputIsOffWhileItPlays) {
    auto* next = engine::Scene::create();
    int touches = 0;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](engine::Touch*, engine::Event*) {
        ++touches;
        return true;
    };
    // Registered by priority and not through a node, so the tap does not depend on which scene is
    // running.
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, -1);
    engine::EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();

    Director::getInstance()->replaceScene(engine::TransitionFade::create(0.5f, next));
    HeadlessDirector::stepFrames(2);
    engine::InputInjector input;
    input.tap(engine::Vec2(10, 10));
    EXPECT_FALSE(dispatcher->isEnabled());
    EXPECT_EQ(touches, 0);

    // The half-second fade takes 30 frames; 42 have now been stepped, so input must be on again.
    HeadlessDirector::stepFrames(40);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), next);
    EXPECT_TRUE(dispatcher->isEnabled());
    input.tap(engine::Vec2(10, 10));
    EXPECT_EQ(touches, 1);
}

TEST_F(TransitionFadeTest, RefusesAMissingOrRunningScene) {
    EXPECT_EQ(engine::TransitionFade::create(1.0f, nullptr), nullptr);
    // Fading to the scene that is already running is refused with null, just like a null scene.
    EXPECT_EQ(engine::TransitionFade::create(1.0f, first), nullptr);
}

}  // namespace
