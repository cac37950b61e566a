/*
 * Puts scripts to sleep until a given frame, wakes them, and checks how the frame rate is
 * measured, limited and put back. Frames pass through advanceFrame, which moves the counter and
 * the measured frame time; waking is a separate step done by tick. The tests share one manager, so
 * the fixture resets it before and after each of them. Reference counts show when the manager
 * holds a script.
 */
#include "runtime/KDTimerManager.h"

#include <gtest/gtest.h>

#include "engine/base/Director.h"
#include "runtime/KDProcessor.h"

namespace {

class KDTimerManagerTest : public ::testing::Test {
protected:
    void SetUp() override { timers->reset(); }
    void TearDown() override {
        // The manager lets go of its scripts first, then the pool drops the references from
        // create. The fixture's own are released in its destructor, which runs later.
        timers->reset();
        KDObject::drainAutoreleasePool();
    }

    // Returns a script with two references, the pool's and the fixture's; a wait adds a third,
    // which the tests below count.
    KDProcessor* script() {
        KDProcessor* processor = KDProcessor::create();
        processor->retain();
        scripts.push_back(processor);
        return processor;
    }
    ~KDTimerManagerTest() override {
        for (KDProcessor* processor : scripts) processor->release();
    }

    KDTimerManager* timers = KDTimerManager::getInstance();
    std::vector<KDProcessor*> scripts;
};

TEST_F(KDTimerManagerTest, AScriptWakesAtItsFrame) {
    KDProcessor* waiter = script();
    timers->waitUntilFrame(waiter, timers->getFrame() + 1);
    EXPECT_TRUE(waiter->isWaiting());
    EXPECT_EQ(waiter->getReferenceCount(), 3u);
    // The frame has not advanced yet, so this tick must leave the script asleep.
    timers->tick();
    EXPECT_TRUE(waiter->isWaiting());
    timers->advanceFrame(1.0f / 60);
    timers->tick();
    EXPECT_FALSE(waiter->isWaiting());
    EXPECT_EQ(waiter->getReferenceCount(), 2u);
    EXPECT_EQ(timers->waitingCount(), 0u);
}

TEST_F(KDTimerManagerTest, ScriptsWakeInOrder) {
    KDProcessor* first = script();
    KDProcessor* second = script();
    KDProcessor* missed = script();
    KDProcessor* later = script();
    uint32_t now = timers->getFrame();
    timers->waitUntilFrame(first, now + 2);
    timers->waitUntilFrame(second, now + 2);
    timers->waitUntilFrame(later, now + 5);
    timers->advanceFrame(1.0f / 60);
    timers->advanceFrame(1.0f / 60);
    timers->advanceFrame(1.0f / 60);
    // Asks for frame now + 1 when the counter already stands at now + 3. A frame that has passed
    // must wake the script at the next tick rather than leave it waiting.
    timers->waitUntilFrame(missed, now + 1);
    timers->tick();
    EXPECT_FALSE(first->isWaiting());
    EXPECT_FALSE(second->isWaiting());
    EXPECT_FALSE(missed->isWaiting());
    EXPECT_TRUE(later->isWaiting());
    EXPECT_EQ(timers->waitingCount(), 1u);
}

TEST_F(KDTimerManagerTest, FrameCounterIgnoresEmptyFrames) {
    uint32_t now = timers->getFrame();
    timers->advanceFrame(0);
    // A frame of practically no length must not count either, or waits would end early.
    timers->advanceFrame(1e-8f);
    EXPECT_EQ(timers->getFrame(), now);
    timers->advanceFrame(0.02f);
    EXPECT_EQ(timers->getFrame(), now + 1);
}

TEST_F(KDTimerManagerTest, FpsIsMeasuredOverTheFirstSecondAfterAChange) {
    timers->setFps(30);
    EXPECT_EQ(timers->getMeasureUntil(), timers->getFrame() + 30);
    timers->advanceFrame(0.5f);   // a slow frame: frame time 0.9 x 1/30 + 0.1 x 0.5
    // 0.9 / 30 + 0.1 x 0.5 = 0.03 + 0.05 = 0.08 seconds, and 1 / 0.08 = 12.5 frames a second.
    EXPECT_NEAR(timers->getFrameTime(), 0.08f, 1e-6);
    EXPECT_NEAR(timers->getFps(), 12.5f, 1e-3);
    // Forty frames outlast the window of thirty, so the ten-second frame that follows no longer
    // moves the result.
    for (int i = 0; i < 40; ++i) timers->advanceFrame(1.0f / 30);
    float settled = timers->getFps();
    timers->advanceFrame(10.0f);
    EXPECT_EQ(timers->getFps(), settled);
    EXPECT_GE(settled, KDTimerManager::kMinFps);
    EXPECT_LE(settled, KDTimerManager::kMaxFps);
}

TEST_F(KDTimerManagerTest, SetFpsClampsAndRestoreFrameRatePutsTheIntervalBack) {
    engine::Director* director = engine::Director::getInstance();
    float start = timers->getStartInterval();
    timers->setFps(100);
    EXPECT_EQ(timers->getRequestedFps(), 60.0f);
    timers->setFps(1);
    EXPECT_EQ(timers->getRequestedFps(), 4.0f);
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 0.25f);
    EXPECT_FLOAT_EQ(timers->getFrameTime(), 0.25f);
    timers->restoreFrameRate();
    EXPECT_EQ(timers->getRequestedFps(), 0.0f);
    EXPECT_EQ(director->getAnimationInterval(), start);
    EXPECT_EQ(timers->getFrameTime(), start);

    uint32_t measureUntil = timers->getMeasureUntil();
    timers->advanceFrame(1.0f / 60);
    float frameTime = timers->getFrameTime();
    timers->restoreFrameRate();   // nothing was requested: nothing changes
    EXPECT_EQ(timers->getMeasureUntil(), measureUntil);
    EXPECT_EQ(timers->getFrameTime(), frameTime);
}

TEST_F(KDTimerManagerTest, ShortWaitsAreCountedInFrames) {
    struct Case { float seconds; uint32_t frames; };
    // At 60 frames a second, 0.04 s is 2.4 frames and gives 2, 0.025 s is 1.5 and gives 2, and
    // anything shorter still waits one frame. 0.05 s makes three frames, and the answer 0 says
    // that the wait is not counted in frames.
    for (const Case& c : {Case{0.04f, 2}, Case{0.001f, 1}, Case{0.0f, 1}, Case{0.025f, 2}, Case{0.05f, 0},
                          Case{0.06f, 0}}) {
        EXPECT_EQ(KDTimerManager::framesForWait(c.seconds, 60), c.frames) << c.seconds;
    }
    EXPECT_EQ(KDTimerManager::framesForWait(0.5f, 4), 2u);
    EXPECT_EQ(KDTimerManager::framesForWait(1.0f, 4), 0u);
}

TEST_F(KDTimerManagerTest, ResetReleasesEveryWaitingScriptOnce) {
    KDProcessor* a = script();
    KDProcessor* b = script();
    timers->waitUntilFrame(a, timers->getFrame() + 10);
    timers->waitUntilFrame(b, timers->getFrame() + 20);
    timers->reset();
    EXPECT_EQ(timers->waitingCount(), 0u);
    EXPECT_EQ(a->getReferenceCount(), 2u);
    EXPECT_EQ(b->getReferenceCount(), 2u);
    // Reset drops the reference but does not wake the script: its waiting state stays set.
    EXPECT_TRUE(a->isWaiting());
}

}  // namespace
