#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/platform/Application.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/platform/GLViewOffscreen.h"
#include "support/HeadlessTest.h"

using namespace engine;

namespace {

// Counts the calls of the loop; start-up makes an offscreen view and runs a scene whose update
// counts frames and ends the view after `framesToRun`.
class CountingApplication : public Application {
public:
    bool applicationDidFinishLaunching() override {
        ++launches;
        if (!launchSucceeds) return launchSucceeds;
        GLViewOffscreen* view = GLViewOffscreen::create(Size(80, 43));
        if (view == nullptr) return false;
        GLView::setCurrent(view);
        Director* director = Director::getInstance();
        director->setAnimationInterval(0.25f);
        if (!animate) director->stopAnimation();
        Scene* scene = Scene::create();
        director->getScheduler()->schedule(
            [this, view](float dt) {
                steps.push_back(dt);
                if (int(steps.size()) >= framesToRun) view->end();
            },
            this, 0.0f, false, "count");
        director->runWithScene(scene);
        return true;
    }
    void applicationDidEnterBackground() override { ++backgrounds; }
    void applicationWillEnterForeground() override { ++foregrounds; }

    bool launchSucceeds = true;
    bool animate = true;
    int framesToRun = 3;
    int launches = 0;
    int backgrounds = 0;
    int foregrounds = 0;
    std::vector<float> steps;
};

// A clock that only moves when the loop waits, so pacing is exact and nothing sleeps.
struct FakeClock {
    double now = 100.0;
    std::vector<double> waits;
    std::function<void()> onWait;

    Application::FrameClock clock() {
        return {[this] { return now; },
                [this](double seconds) {
                    waits.push_back(seconds);
                    if (seconds > 0.0) now += seconds;
                    if (onWait) onWait();
                }};
    }
};

class ApplicationTest : public HeadlessTest {
protected:
    void TearDown() override {
        GLView::setCurrent(nullptr);
        HeadlessTest::TearDown();
    }
};

}  // namespace

TEST_F(ApplicationTest, RunLaunchesOnceAndPacesFramesToTheAnimationInterval) {
    CountingApplication app;
    FakeClock fake;
    app.setFrameClock(fake.clock());
    EXPECT_EQ(Application::getInstance(), &app);
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(app.launches, 1);
    ASSERT_EQ(app.steps.size(), 3u);
    // The scheduler sees the time between frames; the loop waits out each whole interval.
    EXPECT_FLOAT_EQ(app.steps[1], 0.25f);
    EXPECT_FLOAT_EQ(app.steps[2], 0.25f);
    ASSERT_EQ(fake.waits.size(), 3u);
    for (double wait : fake.waits) EXPECT_DOUBLE_EQ(wait, 0.25);
}

TEST_F(ApplicationTest, FailedLaunchEndsTheProgramWithoutFrames) {
    CountingApplication app;
    app.launchSucceeds = false;
    FakeClock fake;
    app.setFrameClock(fake.clock());
    EXPECT_EQ(app.run(), 1);
    EXPECT_EQ(app.launches, 1);
    EXPECT_TRUE(app.steps.empty());
    EXPECT_TRUE(fake.waits.empty());
}

TEST_F(ApplicationTest, StoppedAnimationRunsNoFramesButKeepsTheLoopGoing) {
    CountingApplication app;
    app.animate = false;
    FakeClock fake;
    fake.onWait = [&fake] {
        if (fake.waits.size() == 4) GLView::getCurrent()->end();
    };
    app.setFrameClock(fake.clock());
    EXPECT_EQ(app.run(), 0);
    EXPECT_TRUE(app.steps.empty());
    EXPECT_EQ(fake.waits.size(), 4u);
}

// A still scene with a timer of one second: after two frames that show nothing new the loop sleeps
// until the timer is due instead of stepping every interval, and the timer keeps its time.
class StillApplication : public Application {
public:
    bool applicationDidFinishLaunching() override {
        GLViewOffscreen* view = GLViewOffscreen::create(Size(80, 43));
        if (view == nullptr) return false;
        GLView::setCurrent(view);
        Director* director = Director::getInstance();
        director->setAnimationInterval(0.25f);
        Scene* scene = Scene::create();
        scene->addChild(LayerColor::create(Color4B(200, 40, 40, 255)));
        director->getScheduler()->schedulePerFrame([this](float) { ++passes; }, this, 0, false);
        director->getScheduler()->schedule(
            [this, view](float) {
                ticks.push_back(now());
                if (ticks.size() == 3) view->end();
            },
            &ticks, 1.0f, false, "tick");
        director->runWithScene(scene);
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

    std::function<double()> now;
    std::vector<double> ticks;
    int passes = 0;
};

TEST_F(ApplicationTest, AStillWindowSleepsUntilItsNextTimer) {
    StillApplication app;
    FakeClock fake;
    app.now = [&fake] { return fake.now; };
    app.setFrameClock(fake.clock());
    EXPECT_EQ(app.run(), 0);
    ASSERT_EQ(app.ticks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(app.ticks[i], 101.0 + double(i), 1e-6);
    // Three frames before the first sleep, then one per timer: not the twelve of three seconds.
    EXPECT_EQ(app.passes, 6);
    ASSERT_GE(fake.waits.size(), 4u);
    EXPECT_NEAR(fake.waits[2], 0.5, 1e-6);
    EXPECT_NEAR(fake.waits[3], 1.0, 1e-6);
}

// The SDL window under SDL's dummy video driver: window events pushed into SDL's queue.
class GLViewImplTest : public ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        view = GLViewImpl::createWithRect("Kodara test", Rect(0, 0, 320, 180), 1.0f, true);
        if (view == nullptr) GTEST_SKIP() << "no SDL video driver: " << SDL_GetError();
        view->retain();
    }
    void TearDown() override {
        if (view) view->release();
        ApplicationTest::TearDown();
    }
    void pushWindowEvent(Uint8 windowEvent) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = windowEvent;
        e.window.windowID = SDL_GetWindowID(view->getWindow());
        SDL_PushEvent(&e);
    }

    GLViewImpl* view = nullptr;
};

TEST_F(GLViewImplTest, MinimiseAndRestoreCallTheApplicationOnceEach) {
    CountingApplication app;
    EXPECT_EQ(view->getFrameSize(), Size(320, 180));
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    view->pollEvents();
    EXPECT_TRUE(view->isMinimised());
    EXPECT_EQ(app.backgrounds, 1);
    EXPECT_EQ(app.foregrounds, 0);
    pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    view->pollEvents();
    EXPECT_EQ(app.backgrounds, 1);
    EXPECT_EQ(app.foregrounds, 1);
}

TEST_F(GLViewImplTest, ResizingTheWindowChangesTheFrameThenTellsListeners) {
    view->setDesignResolutionSize(800, 450, ResolutionPolicy::SHOW_ALL);
    std::vector<Size> seen;
    auto* listener = EventListenerCustom::create(GLViewImpl::EVENT_WINDOW_RESIZED,
                                                 [&](EventCustom*) { seen.push_back(view->getFrameSize()); });
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    SDL_SetWindowSize(view->getWindow(), 640, 360);
    view->updateFrameSizeFromWindow();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], Size(640, 360));
    EXPECT_FLOAT_EQ(view->getScaleX(), 0.8f);
    Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(GLViewImplTest, ClosingTheWindowEndsTheView) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    view->pollEvents();
    EXPECT_TRUE(view->windowShouldClose());
}

// A post for the main thread ends the window's sleep: the loop does not sleep on past work a worker
// handed over (the bound is far above any wake-up, far below the sleep asked for).
TEST_F(GLViewImplTest, APostForTheMainThreadEndsTheWindowsSleep) {
    GLView::setCurrent(view);
    view->pollEvents();
    std::thread([] { Director::getInstance()->getScheduler()->performFunctionInCocosThread([] {}); }).join();
    const auto start = std::chrono::steady_clock::now();
    view->waitForEvents(120.0, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    Director::getInstance()->getScheduler()->performQueuedFunctions();
}
