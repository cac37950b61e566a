/*
 * Steps a headless director frame by frame and checks scene switches, the order of a frame's
 * phases, posts from other threads, the release of objects and when a frame counts as idle. Scene
 * requests wait for the next frame, so the tests step once before they look at the running scene.
 * The scenes and hooks write into one log, whose order is then compared with a fixed list. Tests
 * that destroy the director run the headless set-up again before they step further frames.
 */
#include "engine/base/Director.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/2d/Scene.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Scheduler.h"
#include "engine/platform/GLViewOffscreen.h"
#include "support/HeadlessTest.h"

using engine::Director;
using engine::HeadlessDirector;

namespace {

// A scene that writes its life-cycle calls into a shared log as "<name>:<call>".
class LoggingScene : public engine::Scene {
public:
    // The creating reference is handed to the autorelease pool, so a scene that nothing else
    // retains is deleted at the end of a frame.
    static LoggingScene* create(const std::string& name, std::vector<std::string>* log) {
        auto* scene = new LoggingScene(name, log);
        scene->init();
        scene->autorelease();
        return scene;
    }
    void onEnter() override {
        // Written before the base call, so the entry stands ahead of anything the base class sets
        // off.
        _log->push_back(_name + ":enter");
        engine::Scene::onEnter();
    }
    void onExit() override {
        _log->push_back(_name + ":exit");
        engine::Scene::onExit();
    }
    void cleanup() override {
        _log->push_back(_name + ":cleanup");
        engine::Scene::cleanup();
    }
    // Does not call the base; it just records that the frame reached its physics phase.
    void stepPhysics(float) override { _log->push_back("physics"); }
    ~LoggingScene() override { _log->push_back(_name + ":deleted"); }

private:
    LoggingScene(std::string name, std::vector<std::string>* log) : _name(std::move(name)), _log(log) {}
    std::string _name;
    // Borrowed from the test. It must outlive the scene, because even the destructor writes to it.
    std::vector<std::string>* _log;
};

// A scene that runs a function of the test when it is cleaned up (as the director ends it).
class CleanupHookScene : public engine::Scene {
public:
    static CleanupHookScene* create(std::function<void()> hook) {
        auto* scene = new CleanupHookScene(std::move(hook));
        scene->init();
        scene->autorelease();
        return scene;
    }
    void cleanup() override {
        // The hook runs before the base cleanup; an empty one is skipped.
        if (_hook) _hook();
        engine::Scene::cleanup();
    }

private:
    explicit CleanupHookScene(std::function<void()> hook) : _hook(std::move(hook)) {}
    std::function<void()> _hook;
};

// Whether a director takes posts now; asking makes none.
bool aDirectorTakesPosts() { return Director::performInMainThread(std::function<void()>()); }

class DirectorTest : public HeadlessTest {
protected:
    // Asked for anew on each use because some tests destroy the director, which would leave a
    // stored pointer dangling.
    Director* director() { return Director::getInstance(); }
    std::vector<std::string> log;
};

}  // namespace

// A phase late in the frame finds when the frame began, on the steady clock; between frames there is none.
TEST_F(DirectorTest, TheFrameStartIsKnownOnlyWhileTheFrameRuns) {
    const auto steadyMs = [] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    const double before = steadyMs();
    // If the hook did not run, this would stay at -1 and fail the comparison with the earlier
    // clock reading.
    double seen = -1;
    double after = 0;
    director()->setOnAfterDrawScene([&] {
        seen = director()->getFrameStartMilliseconds();
        after = steadyMs();
    });
    HeadlessDirector::stepFrames(1);
    // The hook refers to locals of this test, so it is taken out before they go.
    director()->setOnAfterDrawScene(nullptr);
    EXPECT_GE(seen, before);
    EXPECT_LE(seen, after);
    EXPECT_EQ(director()->getFrameStartMilliseconds(), 0);
}

TEST_F(DirectorTest, WindowSizeAndAnimationWithoutAView) {
    EXPECT_EQ(director()->getWinSize(), engine::Size(800, 431));
    director()->setAnimationInterval(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(director()->getAnimationInterval(), 1.0f / 30.0f);
    director()->stopAnimation();
    EXPECT_FALSE(director()->isAnimating());
    director()->startAnimation();
    EXPECT_TRUE(director()->isAnimating());
}

TEST_F(DirectorTest, WindowSizeFollowsTheViewsDesignResolution) {
    engine::GLViewOffscreen* view = engine::GLViewOffscreen::create(engine::Size(1600, 1000));
    ASSERT_NE(view, nullptr);
    director()->setOpenGLView(view);
    EXPECT_EQ(director()->getOpenGLView(), view);
    // The window size must become these 800 by 500 units, not the 1600 by 1000 the view was
    // created with.
    view->setDesignResolutionSize(800, 500, engine::ResolutionPolicy::SHOW_ALL);
    EXPECT_EQ(director()->getWinSize(), engine::Size(800, 500));
    // Without a view the size falls back to the one the director had before.
    director()->setOpenGLView(nullptr);
    EXPECT_EQ(director()->getWinSize(), engine::Size(800, 431));
}

TEST_F(DirectorTest, PushCoversThePreviousSceneAndPopUncoversIt) {
    auto* root = LoggingScene::create("root", &log);
    int rootTicks = 0;
    // The timer belongs to the scene, so the count shows in which frames the scene was running
    // when the timers were passed.
    root->schedule([&](float) { ++rootTicks; }, "tick");
    director()->runWithScene(root);
    EXPECT_EQ(director()->getRunningScene(), nullptr);   // takes effect at the next frame
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(director()->getRunningScene(), root);
    HeadlessDirector::stepFrames(2);
    // Three frames but two ticks: the scene enters after the first frame's timer pass.
    EXPECT_EQ(rootTicks, 2);

    auto* editor = LoggingScene::create("editor", &log);
    director()->pushScene(editor);
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(director()->getRunningScene(), editor);
    HeadlessDirector::stepFrames(5);
    EXPECT_EQ(rootTicks, 3);   // the covering frame's pass still ran; then the covered scene is paused

    director()->popScene();
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(director()->getRunningScene(), root);
    HeadlessDirector::stepFrames(1);
    // The frame that uncovers the root passes its timers before the root enters again, so the
    // fourth tick needs one more frame.
    EXPECT_EQ(rootTicks, 4);
    std::vector<std::string> physics;
    std::vector<std::string> lifecycle;
    // The physics entries are set apart because they come every frame and would break up the
    // life-cycle sequence.
    for (const auto& entry : log) (entry == "physics" ? physics : lifecycle).push_back(entry);
    // Covering the root makes it exit without a cleanup, so it can enter again; the popped scene
    // gets both. Its deletion comes after the root has entered.
    EXPECT_EQ(lifecycle, (std::vector<std::string>{"root:enter", "root:exit", "editor:enter", "editor:exit",
                                                   "editor:cleanup", "root:enter", "editor:deleted"}));
    // The steps add up as 1 + 2 + 1 + 5 + 1 + 1 = 11. The first frame counts too, since the scene
    // enters before the physics phase.
    EXPECT_EQ(physics.size(), 11u);   // once per frame with a running scene
}

TEST_F(DirectorTest, TheLastSceneRequestOfAFrameWins) {
    director()->runWithScene(LoggingScene::create("a", &log));
    HeadlessDirector::stepFrames(1);
    log.clear();
    director()->replaceScene(LoggingScene::create("b", &log));
    director()->replaceScene(LoggingScene::create("c", &log));
    HeadlessDirector::stepFrames(1);
    std::vector<std::string> lifecycle;
    for (const auto& entry : log) {
        if (entry != "physics") lifecycle.push_back(entry);
    }
    // The overtaken scene b has no enter or exit, but it is still cleaned up and deleted. The
    // outgoing scene is cleaned up before c enters.
    EXPECT_EQ(lifecycle, (std::vector<std::string>{"a:exit", "a:cleanup", "c:enter", "a:deleted", "b:cleanup",
                                                   "b:deleted"}));
}

TEST_F(DirectorTest, PopToRootCleansEveryPoppedSceneAndPoppingTheRootIsRefused) {
    auto* root = LoggingScene::create("root", &log);
    director()->runWithScene(root);
    director()->pushScene(LoggingScene::create("one", &log));
    director()->pushScene(LoggingScene::create("two", &log));
    HeadlessDirector::stepFrames(1);
    // Drops the entries of the set-up, so the count below covers just the way back to the root.
    log.clear();
    director()->popToRootScene();
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(director()->getRunningScene(), root);
    int cleanups = 0;
    for (const auto& entry : log) cleanups += entry.find(":cleanup") != std::string::npos;
    // One each for the scenes above the root; a third would mean that the root had been cleaned up
    // as well.
    EXPECT_EQ(cleanups, 2);
    // The root is now the last scene, so this request must leave it running.
    director()->popScene();
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(director()->getRunningScene(), root);
}

TEST_F(DirectorTest, OneFrameRunsInOrder) {
    auto* scene = LoggingScene::create("s", &log);
    director()->runWithScene(scene);
    HeadlessDirector::stepFrames(1);
    // The frame above brought the scene in; its entries would otherwise stand before the measured
    // frame.
    log.clear();

    struct Updater {
        std::vector<std::string>* log;
        void update(float) { log->push_back("update"); }
    } updater{&log};
    engine::Scheduler* scheduler = director()->getScheduler();
    // With no interval and no delay the timer is due in the very next pass.
    scheduler->schedule([&](float) { log.push_back("timer"); }, &updater, 0.0f, 0, 0.0f, false, "t");
    scheduler->scheduleUpdate(&updater, 0, false);
    scene->runAction(engine::CallFunc::create([&] { log.push_back("action"); }));
    scheduler->performFunctionInCocosThread([&] { log.push_back("posted"); });
    director()->setOnBeforeDrawScene([&] { log.push_back("before-draw"); });
    director()->setRenderHook([&](engine::Scene* running) {
        EXPECT_EQ(running, scene);
        log.push_back("render");
    });
    director()->setOnAfterDrawScene([&] {
        log.push_back("after-draw");
        // Asked for from inside the after-draw hook, yet it runs in the same frame, once the frame
        // has been presented.
        director()->runAfterFrame([&] { log.push_back("after-frame"); });
    });
    director()->setPresentHook([&] { log.push_back("present"); });
    // Registered last but expected first, so the log shows the director's own order and not that
    // of registration.
    director()->setInputPoller([&] { log.push_back("input"); });
    HeadlessDirector::stepFrames(1);
    // The updater is a local object, so the scheduler must let go of it before the test ends.
    scheduler->unscheduleUpdate(&updater);
    EXPECT_EQ(log, (std::vector<std::string>{"input", "timer", "update", "action", "posted", "physics",
                                             "before-draw", "render", "after-draw", "present", "after-frame"}));
}

TEST_F(DirectorTest, AWorkerPostsToTheMainThreadUntilTheDirectorIsDestroyed) {
    int ran = 0;
    // Joining the worker before the step makes sure the post is queued when the frame runs.
    std::thread([&ran] { EXPECT_TRUE(Director::performInMainThread([&ran] { ++ran; })); }).join();
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(ran, 1);

    // A worker that finishes after the director went finds nothing to post to, not a freed scheduler.
    bool posted = true;
    Director::destroyInstance();
    std::thread([&] { posted = Director::performInMainThread([&ran] { ++ran; }); }).join();
    EXPECT_FALSE(posted);
    // A new director runs a frame to show that the refused post was not kept for it: the count
    // stays at 1.
    HeadlessDirector::setUp();
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(ran, 1);
}

// A function the director does not run is destroyed on the main thread, by destroyInstance, whether it
// was queued when the director went, posted by a worker while the director was being destroyed, or
// posted after it had gone; a worker's post never makes a director.
TEST_F(DirectorTest, AFunctionThatIsNotRunIsLetGoOnTheMainThreadAndMakesNoDirector) {
    const std::thread::id mainThread = std::this_thread::get_id();
    // The posted flag starts as true and the others as false, so a stage that does nothing fails
    // the checks below.
    struct Watch {
        bool ran = false;
        bool released = false;
        std::thread::id releasedOn;
        bool posted = true;
    };
    // What the posted function holds: the deleter tells where it was let go.
    auto post = [](Watch& watch) {
        // The local pointer goes when this function returns, leaving the posted function as the
        // last owner. The deleter therefore runs where that function is destroyed; dropped by a
        // worker, it would record the worker's id.
        std::shared_ptr<int> held(new int(0), [&watch](int* value) {
            watch.released = true;
            watch.releasedOn = std::this_thread::get_id();
            delete value;
        });
        watch.posted = Director::performInMainThread([&watch, held] { watch.ran = true; });
    };
    // The join comes before the main thread reads the watch, so its plain fields need no lock.
    auto postFromAWorker = [post](Watch& watch) { std::thread([&] { post(watch); }).join(); };
    struct Case {
        const char* when;
        bool posted;
        std::function<void(Watch&)> stage;   // posts, destroying the director before or after
    };
    const Case cases[] = {
        {"queued when the director goes", true,
         [&](Watch& watch) {
             postFromAWorker(watch);
             EXPECT_FALSE(watch.released);
             Director::destroyInstance();
         }},
        {"posted while the director is destroyed", false,
         [&](Watch& watch) {
             // The hook runs from the scene's cleanup, so the worker posts and finishes while
             // destroyInstance is still at work.
             director()->runWithScene(CleanupHookScene::create([&] { postFromAWorker(watch); }));
             // Makes the scene the running one, so that destroying the director has a scene to
             // clean up.
             HeadlessDirector::stepFrames(1);
             Director::destroyInstance();
         }},
        {"posted after the director has gone", false,
         [&](Watch& watch) {
             Director::destroyInstance();
             postFromAWorker(watch);
             EXPECT_FALSE(aDirectorTakesPosts()) << "the worker made a director";
             EXPECT_FALSE(watch.released) << "kept for the main thread";
             // There is no director left to destroy, but this call still lets go of the function
             // kept for the main thread.
             Director::destroyInstance();
         }},
    };
    for (const Case& c : cases) {
        // Each stage ends with the director gone, so every case needs a new one.
        HeadlessDirector::setUp();
        Watch watch;
        c.stage(watch);
        EXPECT_EQ(watch.posted, c.posted) << c.when;
        EXPECT_FALSE(watch.ran) << c.when;
        EXPECT_TRUE(watch.released) << c.when;
        EXPECT_EQ(watch.releasedOn, mainThread) << c.when;
        EXPECT_FALSE(aDirectorTakesPosts()) << c.when;
    }
}

TEST_F(DirectorTest, AutoreleasedObjectsAreReleasedAtTheEndOfTheFrame) {
    // The scene is not handed to the director, so the pool holds its one reference and the next
    // frame deletes it.
    auto* scene = LoggingScene::create("s", &log);
    HeadlessDirector::stepFrames(1);
    EXPECT_NE(std::find(log.begin(), log.end(), "s:deleted"), log.end());
    (void)scene;
}

// What keeps the next frame from being idle: each kind of pending work alone, then taken away again.
TEST_F(DirectorTest, TheNextFrameIsIdleOnlyWhenNothingIsPending) {
    engine::Scene* scene = engine::Scene::create();
    director()->runWithScene(scene);
    // Carries out the scene request, which would itself count as pending work.
    HeadlessDirector::stepFrames(1);
    engine::Scheduler* scheduler = director()->getScheduler();
    // Its address serves as the target of the timers below; the value does not matter.
    int key = 0;
    ASSERT_TRUE(director()->isIdle());

    // Each make adds one kind of work and its undo must take it away completely, or the next case
    // would start from a busy director.
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<void()> undo;
    };
    engine::Node* mover = engine::Node::create();
    scene->addChild(mover);
    const Case cases[] = {
        {"a running action", [&] { mover->runAction(engine::CallFunc::create([] {})); },
         [&] { mover->stopAllActions(); }},
        {"a demand for frames", [&] { director()->addFrameDemand(); }, [&] { director()->removeFrameDemand(); }},
        {"a post for the main thread", [&] { scheduler->performFunctionInCocosThread([] {}); },
         [&] { scheduler->performQueuedFunctions(); }},
        {"a timer of every pass", [&] { scheduler->schedule([](float) {}, &key, 0.0f, false, "every"); },
         [&] { scheduler->unschedule("every", &key); }},
        {"a scene switch", [&] { director()->pushScene(engine::Scene::create()); },
         [&] { HeadlessDirector::stepFrames(1); director()->popScene(); HeadlessDirector::stepFrames(1); }},
    };
    // The scene switch takes two frames to undo: one carries out the push and the next the pop.
    for (const Case& c : cases) {
        c.make();
        EXPECT_FALSE(director()->isIdle()) << c.what;
        c.undo();
        EXPECT_TRUE(director()->isIdle()) << c.what;
    }
    // A timer far ahead leaves the frames idle, one due within an interval does not.
    scheduler->schedule([](float) {}, &key, 5.0f, false, "later");
    EXPECT_TRUE(director()->isIdle());
    EXPECT_NEAR(scheduler->secondsToNextTimer(), 5.0, 1e-6);
    // Leaves 5 - 4.99 = 0.01 s, which is less than one frame interval.
    scheduler->elapseTimers(4.99);
    EXPECT_FALSE(director()->isIdle());
    int fired = 0;
    scheduler->schedule([&fired](float) { ++fired; }, &key, 2.0f, false, "counted");
    // Leaves 0.01 s of the two seconds, so the next frame's own step makes the timer fire.
    scheduler->elapseTimers(1.99);
    EXPECT_EQ(fired, 0);   // time given to the timers fires nothing by itself
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(fired, 1);
    // Removes both timers, so that the action alone decides about idleness from here on.
    scheduler->unscheduleAllForTarget(&key);

    // A running wait leaves the frames idle until its end is near; the time slept moves it on.
    int called = 0;
    mover->runAction(engine::Sequence::create(engine::DelayTime::create(2.0f),
                                              engine::CallFunc::create([&called] { ++called; }), nullptr));
    HeadlessDirector::stepFrames(1);
    EXPECT_TRUE(director()->isIdle());
    const double left = director()->secondsUntilWork();
    EXPECT_NEAR(left, 2.0, 1.0 / 60);   // the first step starts the wait's clock
    // Skips to 0.01 s before the end of the wait. One ordinary frame then finishes the wait and
    // runs the call that follows it.
    director()->elapseIdleTime(left - 0.01);
    EXPECT_FALSE(director()->isIdle());
    // As with the timers, time handed over while idle runs no callback by itself.
    EXPECT_EQ(called, 0);
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(called, 1);
    // The finished sequence no longer counts as a running action, so nothing is pending.
    EXPECT_TRUE(director()->isIdle());
}
