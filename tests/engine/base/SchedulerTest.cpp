/*
 * Exercises timers, per-frame updates and cross-thread posts by stepping headless frames, so no
 * test waits for real time. The expected counts rest on 60 frames making one second: an interval
 * of 0.5 is due every 30 frames and an interval of 0 on each frame. Callbacks write into locals of
 * the test, which are then compared after a known number of frames.
 */
#include "engine/base/Scheduler.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/base/Director.h"
#include "support/HeadlessTest.h"

using engine::HeadlessDirector;

namespace {

class SchedulerTest : public HeadlessTest {
protected:
    engine::Scheduler* scheduler() { return engine::Director::getInstance()->getScheduler(); }
    // Only the addresses matter, as the identity timers are grouped under. The values are not
    // read.
    int targetA = 0;   // timers may belong to any object
    int targetB = 0;
};

}  // namespace

TEST_F(SchedulerTest, RepeatCountMeansOneRunMoreAndTheFirstRunWaitsOneInterval) {
    struct Case { unsigned int repeat; int runs; };
    for (const Case& c : {Case{0, 1}, Case{3, 4}, Case{CC_REPEAT_FOREVER, 20}}) {
        int runs = 0;
        scheduler()->schedule([&](float) { ++runs; }, &targetA, 0.5f, c.repeat, 0.0f, false, "job");
        // 29 frames are just short of 0.5 s, and the 30th completes the interval.
        HeadlessDirector::stepFrames(29);
        EXPECT_EQ(runs, 0);
        HeadlessDirector::stepFrames(1);
        EXPECT_EQ(runs, 1);
        // Brings the total to 600 frames, which is 20 intervals. The finite timers stop at repeat
        // + 1 runs, so 3 gives 4.
        HeadlessDirector::stepFrames(30 * 19);
        EXPECT_EQ(runs, c.runs) << "repeat " << c.repeat;
        EXPECT_EQ(scheduler()->isScheduled("job", &targetA), c.repeat == CC_REPEAT_FOREVER);
        // The endless timer refers to this iteration's counter, so it has to go before the loop
        // body ends. The finite ones have already removed themselves.
        scheduler()->unschedule("job", &targetA);
    }
}

TEST_F(SchedulerTest, DelayComesBeforeTheFirstRunThenTheInterval) {
    std::vector<unsigned int> frames;
    engine::Director* director = engine::Director::getInstance();
    // The frame total does not yet include the frame in progress, hence the + 1. The 1.0 s delay
    // ends at frame 60, where the first run happens without a further interval, and the two
    // repeats follow 30 frames apart.
    scheduler()->schedule([&](float) { frames.push_back(director->getTotalFrames() + 1); }, &targetA, 0.5f, 2, 1.0f,
                          false, "delayed");
    HeadlessDirector::stepFrames(200);
    EXPECT_EQ(frames, (std::vector<unsigned int>{60, 90, 120}));
}

TEST_F(SchedulerTest, UnscheduleFromInsideTheCallbackStopsIt) {
    int runs = 0;
    scheduler()->schedule(
        [&](float) {
            ++runs;
            // The timer removes itself while its own callback is still executing. With interval 0
            // it would otherwise run on all five frames.
            scheduler()->unschedule("self", &targetA);
        },
        &targetA, 0.0f, false, "self");
    HeadlessDirector::stepFrames(5);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(scheduler()->isScheduled("self", &targetA));
}

TEST_F(SchedulerTest, KeyAndTargetNameOneTimerAndReschedulingChangesTheInterval) {
    int a = 0, b = 0;
    scheduler()->schedule([&](float) { ++a; }, &targetA, 1.0f, false, "job");
    scheduler()->schedule([&](float) { ++a; }, &targetA, 0.5f, false, "job");   // same timer, new interval
    scheduler()->schedule([&](float) { ++b; }, &targetB, 1.0f, false, "job");
    HeadlessDirector::stepFrames(60);
    // Two separate timers would give 1 + 2 = 3 runs. One timer with the replaced interval gives 60
    // / 30 = 2.
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    // Removal goes by target, so the timer of the same key on targetB keeps running.
    scheduler()->unscheduleAllForTarget(&targetA);
    HeadlessDirector::stepFrames(60);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
}

TEST_F(SchedulerTest, PausedTargetsDoNotAdvance) {
    int runs = 0;
    scheduler()->schedule([&](float) { ++runs; }, &targetA, 0.0f, true, "job");
    HeadlessDirector::stepFrames(3);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(scheduler()->isTargetPaused(&targetA));
    scheduler()->resumeTarget(&targetA);
    HeadlessDirector::stepFrames(3);
    EXPECT_EQ(runs, 3);
    scheduler()->pauseTarget(&targetA);
    HeadlessDirector::stepFrames(3);
    EXPECT_EQ(runs, 3);
}

TEST_F(SchedulerTest, UpdatesRunInPriorityOrderAfterTheTimers) {
    // No base class is needed: scheduleUpdate accepts a plain object that has update(float).
    struct Updater {
        std::vector<char>* log;
        char name;
        void update(float) { log->push_back(name); }
    };
    std::vector<char> log;
    Updater late{&log, 'L'}, early{&log, 'E'}, same{&log, 'S'};
    // Registered in the order 5, 0, -5, so the expected order can only come from the priorities.
    scheduler()->scheduleUpdate(&late, 5, false);
    scheduler()->scheduleUpdate(&same, 0, false);
    scheduler()->scheduleUpdate(&early, -5, false);
    scheduler()->schedule([&](float) { log.push_back('T'); }, &targetA, 0.0f, false, "timer");
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(log, (std::vector<char>{'T', 'E', 'S', 'L'}));
    scheduler()->unscheduleUpdate(&same);
    HeadlessDirector::stepFrames(1);
    // The second frame adds T, E and L to the first four entries.
    EXPECT_EQ(log.size(), 7u);
}

TEST_F(SchedulerTest, WorkPostedFromAWorkerRunsOnTheMainThreadAtTheNextPass) {
    std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id ranOn;
    int ran = 0;
    std::thread worker([&] {
        scheduler()->performFunctionInCocosThread([&] {
            ranOn = std::this_thread::get_id();
            ++ran;
            // Posted while the queue runs: waits for the following pass.
            scheduler()->performFunctionInCocosThread([&] { ++ran; });
        });
    });
    // The post is certainly queued once the worker has been joined, yet it must not run before a
    // frame is stepped.
    worker.join();
    EXPECT_EQ(ran, 0);
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(ranOn, mainThread);
    HeadlessDirector::stepFrames(1);
    EXPECT_EQ(ran, 2);
}

TEST_F(SchedulerTest, PostsFromManyThreadsKeepTheirOrderPerThread) {
    std::vector<int> seen;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            // Each value encodes its thread and position: 2057 is post 57 of thread 2.
            for (int i = 0; i < 100; ++i) scheduler()->performFunctionInCocosThread([&seen, t, i] { seen.push_back(t * 1000 + i); });
        });
    }
    for (auto& w : workers) w.join();
    HeadlessDirector::stepFrames(1);
    ASSERT_EQ(seen.size(), 400u);
    // Threads may interleave freely, but within one thread the positions must rise. Starting at -1
    // lets position 0 pass the strict comparison.
    std::vector<int> last(4, -1);
    for (int v : seen) {
        EXPECT_GT(v % 1000, last[v / 1000]);
        last[v / 1000] = v % 1000;
    }
}
