// KDScriptRunner: the step loop that drives every live script once per drawn frame (the coding scene
// calls runFrame from its after-draw hook): it wakes the scripts whose frame wait is due, starts a script
// for every handler that the messages queued since the last frame reach, steps the runnable scripts in
// sweeps (one step each per sweep) until every script waits or the frame's budget of 15 ms is spent,
// and drains the autorelease list. The budget covers the drain that ends the frame: the sweeps stop
// early enough to leave time for releasing what they left pending. The clock (a steady one unless a
// test injects its own, so that runs are repeatable) is read after a sweep once enough steps have
// passed since the last reading. The budget counts from the start of the frame that runs the scripts
// (with the steady clock, the director's), so that the frame's timers, contacts and drawing before the
// scripts take their share of it. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class KDMessageQueueItem;
class KDProcessor;

class KDScriptRunner {
public:
    using Clock = std::function<double()>;   // milliseconds
    static constexpr int64_t kBudgetMs = 15;
    // What releasing one pending object at the end of the frame is reckoned to take at least; the runner
    // learns the real figure from the releases of its busy frames.
    static constexpr double kReleaseMsPerObject = 0.0002;
    // A release of at least this many objects is timed to learn the figure.
    static constexpr size_t kTimedReleaseMinimum = 1000;

    // Without a clock a steady clock is used.
    explicit KDScriptRunner(Clock clock = nullptr);

    // Whether a tap handler, when it ends, starts the handlers of "~onTapProcessorEnded" on its instance
    // (the project attribute "tapBlockToPlay"); unset counts as no.
    void setTapBlockToPlay(std::function<bool()> tapBlockToPlay) { _tapBlockToPlay = std::move(tapBlockToPlay); }

    void runFrame();
    // The phases of runFrame, for callers that need them apart.
    void deliverMessages();
    // One sweep; true when it stepped a script and a live script is left that does not wait.
    bool sweep();

    int32_t getSweepsLastFrame() const { return _sweepsLastFrame; }

    // A key press that a script asked for ("@pressKey"): the next runFrame hands it to the current
    // stage before it delivers the queued messages, as if the key had been typed.
    static void queueKeyPress(int32_t keyCode);
    static size_t queuedKeyPressCount();
    // Script steps taken by the last runFrame (and the sweeps after it).
    int64_t getStepsLastFrame() const { return _stepsLastFrame; }
    // The frame's time budget in milliseconds (kBudgetMs unless set).
    void setBudgetMs(int64_t milliseconds) { _budgetMs = milliseconds; }
    // Where the frame that runs the scripts began on the runner's clock (0 when not known): the budget
    // counts from there. Unset with an injected clock; with the steady clock the director's frame start.
    void setFrameStartClock(Clock frameStart) { _frameStart = std::move(frameStart); }
    // With a positive count, a frame sweeps until at least that many steps were taken (or every script
    // waits), whatever the clock says; 0 goes back to the time budget.
    void setStepBudget(int64_t steps) { _stepBudget = steps; }

private:
    void deliver(const KDMessageQueueItem& item);
    // Both are defined in KDScriptRunner.cpp, the only place that calls them, and taken into its loops.
    [[gnu::always_inline]] inline void afterStep(KDProcessor* script, int32_t result);
    // Steps the script once, then finishes it when it stopped or moves it on when it does not wait.
    [[gnu::always_inline]] inline void stepScript(KDProcessor* script);
    bool budgetLeft(double start, int64_t& stepsSinceReading);
    // The time the frame's budget counts from: the frame's start when it is known and earlier than now.
    double budgetStart(double now) const;
    // Whether the frame may go on: the step budget, or the clock's.
    bool frameGoesOn(double start, int64_t& stepsSinceReading);
    // A lone live script that simply runs is stepped in a tight loop, each step counted as a sweep of its
    // own, until it waits, stops or stands at a break point, the set of live scripts changes, or the
    // frame's budget is spent; false when the loop did not apply (the sweeps take over).
    bool runLoneScript(double start, int64_t& stepsSinceReading, bool& runnable);

    Clock _clock;
    Clock _frameStart;
    std::vector<KDProcessor*> _runnable;   // the scripts of the current sweep
    int64_t _readingStride = 1;            // steps between two readings of the clock
    double _lastReading = 0;
    double _releaseMsPerObject = kReleaseMsPerObject;
    std::function<bool()> _tapBlockToPlay;
    int32_t _sweepsLastFrame = 0;
    int64_t _stepsLastFrame = 0;
    int64_t _budgetMs = kBudgetMs;
    int64_t _stepBudget = 0;
};
