// Scheduler: the director's clock for keyed timers, per-frame updates and work handed over from other
// threads. One pass per frame (Director::stepFrame): timers, then per-frame updates in priority order
// (the ActionManager is the last of them), then the functions posted with performFunctionInCocosThread.
// Owned by the Director. Every call but performFunctionInCocosThread belongs to the main thread.
#pragma once
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"

// Repeat count meaning "until unscheduled".
#define CC_REPEAT_FOREVER (UINT_MAX - 1)

namespace engine {

using ccSchedulerFunc = std::function<void(float)>;

class Scheduler : public Ref {
public:
    static constexpr int PRIORITY_NON_SYSTEM_MIN = INT_MIN + 1;
    static constexpr int PRIORITY_ACTIONS = INT_MAX;   // actions step after every other per-frame update

    Scheduler();
    ~Scheduler() override;

    // Calls `callback` with the time since its last call, first when `delay` (if > 0, else `interval`)
    // has passed, then every `interval` seconds (0 = every pass); it runs repeat + 1 times, or until
    // unscheduled with CC_REPEAT_FOREVER. Key and target name one timer: scheduling it again only changes
    // its interval. A target that has no timers or updates yet starts paused when `paused` is true.
    void schedule(const ccSchedulerFunc& callback, void* target, float interval, unsigned int repeat, float delay,
                  bool paused, const std::string& key);
    void schedule(const ccSchedulerFunc& callback, void* target, float interval, bool paused, const std::string& key);
    void unschedule(const std::string& key, void* target);   // safe inside the timer's own callback
    bool isScheduled(const std::string& key, const void* target) const;

    // Calls target->update(dt) every pass, lower priorities first, equal priorities in order of arrival.
    template <class T>
    void scheduleUpdate(T* target, int priority, bool paused) {
        schedulePerFrame([target](float dt) { target->update(dt); }, target, priority, paused);
    }
    void schedulePerFrame(const ccSchedulerFunc& callback, void* target, int priority, bool paused);
    void unscheduleUpdate(void* target);

    void unscheduleAllForTarget(void* target);               // timers and update
    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    // Thread-safe: queues `function` for the main thread; it runs at the end of the next pass that starts
    // after the call (work posted while the queue runs waits for the following pass).
    void performFunctionInCocosThread(std::function<void()> function);
    void removeAllFunctionsToBePerformedInCocosThread();
    // Main thread: runs the functions queued so far, outside a pass (a tool waiting for a worker's result
    // without stepping a frame); true when there were any.
    bool performQueuedFunctions();

    void update(float dt);                                   // one pass; called by the director

    // For a loop that sleeps while nothing is to do: the seconds until the next timer of a target that
    // is not paused is due (0 for a timer of every pass, infinity without timers); whether functions
    // wait for the next pass; and the time that passed without passes, given to the timers (none
    // fires before the next pass).
    double secondsToNextTimer() const;
    bool hasQueuedFunctions();
    void elapseTimers(double seconds);
    // Called (on the posting thread) whenever performFunctionInCocosThread queues a function, so that a
    // loop sleeping until an event wakes; the handler must be safe on any thread.
    void setWakeHandler(std::function<void()> handler);

private:
    struct Timer;
    struct UpdateEntry;
    struct TargetState;

    TargetState& stateFor(void* target, bool paused);
    bool targetPaused(const void* target) const;
    void runTimer(Timer& timer, float dt);
    void forgetTargetIfIdle(void* target);
    void compact();

    std::vector<std::unique_ptr<Timer>> _timers;             // in order of scheduling
    std::vector<std::unique_ptr<UpdateEntry>> _updates;      // sorted by priority, stable
    std::unordered_map<const void*, std::unique_ptr<TargetState>> _targets;
    bool _inPass = false;
    bool _needsCompaction = false;

    std::mutex _functionsMutex;
    std::vector<std::function<void()>> _functionsToPerform;
    std::function<void()> _wakeHandler;   // guarded by _functionsMutex
};

}  // namespace engine
