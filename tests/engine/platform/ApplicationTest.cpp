#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "../testing/HeadlessTest.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/platform/Application.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/platform/GLViewOffscreen.h"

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
