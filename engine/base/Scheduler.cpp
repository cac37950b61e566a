/*
 * Keeps timers and per-frame updates in two vectors of heap entries and the pause state of their
 * targets in a map. A pass in update() runs the timers, then the updates, then compacts the
 * vectors, then runs the posted functions. Entries cancelled during a pass are only marked, and
 * entries added during one are flagged fresh, until compact() erases the first and clears the flag
 * of the second. The vectors and the map have no lock and belong to one thread; the mutex covers
 * just the function queue and the wake handler.
 */
#include "engine/base/Scheduler.h"

#include <algorithm>
#include <limits>

namespace engine {

namespace {

// Time is summed in double; the tolerance keeps fixed steps of 1/60 s from firing one pass late.
constexpr double kTimeTolerance = 1e-6;

}  // namespace

// While useDelay is set, elapsed counts toward delay; after that first call it counts toward
// interval.
struct Scheduler::Timer {
    ccSchedulerFunc callback;
    void* target = nullptr;
    std::string key;
    double interval = 0.0;
    double delay = 0.0;
    bool useDelay = false;
    bool forever = false;
    unsigned int repeat = 0;
    unsigned int timesExecuted = 0;
    double elapsed = 0.0;
    bool cancelled = false;
    bool fresh = false;   // scheduled during the current pass: waits for the next one
};

struct Scheduler::UpdateEntry {
    ccSchedulerFunc callback;
    void* target = nullptr;
    int priority = 0;
    bool cancelled = false;
    bool fresh = false;
};

// Shared by a target's timers and its update, and kept as long as either exists.
struct Scheduler::TargetState {
    bool paused = false;
    int timers = 0;
    bool hasUpdate = false;
};

Scheduler::Scheduler() = default;

// Defined here because destroying the unique_ptr members needs the complete Timer, UpdateEntry and
// TargetState types.
Scheduler::~Scheduler() = default;

Scheduler::TargetState& Scheduler::stateFor(void* target, bool paused) {
    auto it = _targets.find(target);
    if (it == _targets.end()) {
        auto state = std::make_unique<TargetState>();
        state->paused = paused;
        it = _targets.emplace(target, std::move(state)).first;
    }
    return *it->second;
}

bool Scheduler::targetPaused(const void* target) const {
    auto it = _targets.find(target);
    return it != _targets.end() && it->second->paused;
}

void Scheduler::schedule(const ccSchedulerFunc& callback, void* target, float interval, unsigned int repeat,
                         float delay, bool paused, const std::string& key) {
    if (!callback || key.empty()) return;
    for (auto& timer : _timers) {
        if (!timer->cancelled && timer->target == target && timer->key == key) {
            timer->interval = interval;
            return;
        }
    }
    TargetState& state = stateFor(target, paused);
    ++state.timers;
    auto timer = std::make_unique<Timer>();
    timer->callback = callback;
    timer->target = target;
    timer->key = key;
    timer->interval = interval;
    timer->delay = delay;
    timer->useDelay = delay > 0.0f;
    timer->forever = repeat == CC_REPEAT_FOREVER;
    timer->repeat = repeat;
    timer->fresh = _inPass;
    _timers.push_back(std::move(timer));
}

void Scheduler::schedule(const ccSchedulerFunc& callback, void* target, float interval, bool paused,
                         const std::string& key) {
    schedule(callback, target, interval, CC_REPEAT_FOREVER, 0.0f, paused, key);
}

void Scheduler::unschedule(const std::string& key, void* target) {
    for (auto& timer : _timers) {
        if (!timer->cancelled && timer->target == target && timer->key == key) {
            // Marked, not erased: the call may come from this timer's own callback, and erasing
            // would destroy the running function and the key string that runTimer passes by
            // reference.
            timer->cancelled = true;
            _needsCompaction = true;
            --stateFor(target, false).timers;
            forgetTargetIfIdle(target);
            break;
        }
    }
    if (!_inPass) compact();
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    for (const auto& timer : _timers) {
        if (!timer->cancelled && timer->target == target && timer->key == key) return true;
    }
    return false;
}

void Scheduler::schedulePerFrame(const ccSchedulerFunc& callback, void* target, int priority, bool paused) {
    if (!callback) return;
    for (auto& entry : _updates) {
        if (!entry->cancelled && entry->target == target) {
            if (entry->priority == priority) return;
            entry->cancelled = true;   // a new priority takes a new place in the order
            _needsCompaction = true;
            break;
        }
    }
    stateFor(target, paused).hasUpdate = true;
    auto entry = std::make_unique<UpdateEntry>();
    entry->callback = callback;
    entry->target = target;
    entry->priority = priority;
    entry->fresh = _inPass;
    // upper_bound puts the entry behind those of equal priority: 0 added to 0, 0, 5 lands at index
    // 2.
    auto position = std::upper_bound(_updates.begin(), _updates.end(), priority,
                                     [](int p, const std::unique_ptr<UpdateEntry>& e) { return p < e->priority; });
    _updates.insert(position, std::move(entry));
}

void Scheduler::unscheduleUpdate(void* target) {
    for (auto& entry : _updates) {
        if (!entry->cancelled && entry->target == target) {
            entry->cancelled = true;
            _needsCompaction = true;
            stateFor(target, false).hasUpdate = false;
            forgetTargetIfIdle(target);
            break;
        }
    }
    if (!_inPass) compact();
}

void Scheduler::unscheduleAllForTarget(void* target) {
    for (auto& timer : _timers) {
        if (timer->target == target) timer->cancelled = true;
    }
    for (auto& entry : _updates) {
        if (entry->target == target) entry->cancelled = true;
    }
    // Dropping the state also forgets the pause, so a later schedule() decides it anew.
    _targets.erase(target);
    _needsCompaction = true;
    if (!_inPass) compact();
}

void Scheduler::forgetTargetIfIdle(void* target) {
    auto it = _targets.find(target);
    if (it != _targets.end() && it->second->timers <= 0 && !it->second->hasUpdate) _targets.erase(it);
}

void Scheduler::pauseTarget(void* target) {
    auto it = _targets.find(target);
    // An unknown target is ignored, so pausing before anything is scheduled has no effect.
    if (it != _targets.end()) it->second->paused = true;
}

void Scheduler::resumeTarget(void* target) {
    auto it = _targets.find(target);
    if (it != _targets.end()) it->second->paused = false;
}

bool Scheduler::isTargetPaused(void* target) const { return targetPaused(target); }

void Scheduler::performFunctionInCocosThread(std::function<void()> function) {
    if (!function) return;
    std::lock_guard<std::mutex> lock(_functionsMutex);
    _functionsToPerform.push_back(std::move(function));
    // Runs with the mutex held, so the handler must not call back into a method that locks the
    // queue: std::mutex is not recursive.
    if (_wakeHandler) _wakeHandler();
}

void Scheduler::setWakeHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(_functionsMutex);
    _wakeHandler = std::move(handler);
}

bool Scheduler::hasQueuedFunctions() {
    std::lock_guard<std::mutex> lock(_functionsMutex);
    return !_functionsToPerform.empty();
}

double Scheduler::secondsToNextTimer() const {
    double next = std::numeric_limits<double>::infinity();
    for (const auto& timer : _timers) {
        if (timer->cancelled || targetPaused(timer->target)) continue;
        const double due = timer->useDelay ? timer->delay : timer->interval;
        // An interval of 2 with 0.5 elapsed gives 1.5; an overdue timer gives 0, not a negative
        // wait.
        next = std::min(next, std::max(0.0, due - timer->elapsed));
    }
    return next;
}

void Scheduler::elapseTimers(double seconds) {
    // The negated test also turns NaN away.
    if (!(seconds > 0.0)) return;
    for (auto& timer : _timers) {
        if (!timer->cancelled && !targetPaused(timer->target)) timer->elapsed += seconds;
    }
}

void Scheduler::removeAllFunctionsToBePerformedInCocosThread() {
    // Destroyed outside the lock: what a function lets go of may post again.
    std::vector<std::function<void()>> removed;
    {
        std::lock_guard<std::mutex> lock(_functionsMutex);
        removed.swap(_functionsToPerform);
    }
}

// Fires as often as the summed time allows: an interval of 0.5 with dt 1.2 calls twice and leaves
// 0.2 for the next pass.
void Scheduler::runTimer(Timer& timer, float dt) {
    timer.elapsed += dt;
    auto fire = [&](double interval) {
        timer.callback(static_cast<float>(interval));
        ++timer.timesExecuted;
        // repeat counts the calls after the first, so 2 stops after the third call, when
        // timesExecuted is 3.
        if (!timer.cancelled && !timer.forever && timer.timesExecuted > timer.repeat) unschedule(timer.key, timer.target);
    };
    if (timer.useDelay) {
        if (timer.elapsed + kTimeTolerance < timer.delay) return;
        timer.useDelay = false;
        // Time beyond the delay counts toward the first interval: a delay of 1 with 1.3 elapsed
        // leaves 0.3.
        timer.elapsed -= timer.delay;
        fire(timer.delay);
        if (timer.cancelled) return;
    }
    // With interval 0 the whole elapsed time becomes the interval, so the callback gets it in one
    // call.
    double interval = timer.interval > 0.0 ? timer.interval : timer.elapsed;
    while (!timer.cancelled && timer.elapsed + kTimeTolerance >= interval) {
        timer.elapsed = std::max(0.0, timer.elapsed - interval);
        fire(interval);
        // With elapsed at 0, an interval no larger than the tolerance would keep the loop
        // condition true forever.
        if (timer.elapsed <= kTimeTolerance || interval <= 0.0) break;
    }
}

void Scheduler::update(float dt) {
    _inPass = true;
    // Indices, not iterators: callbacks may schedule new entries (which wait for the next pass).
    for (size_t i = 0; i < _timers.size(); ++i) {
        // The timer lives on the heap, so the reference holds even when a callback makes the
        // vector grow.
        Timer& timer = *_timers[i];
        if (timer.cancelled || timer.fresh || targetPaused(timer.target)) continue;
        runTimer(timer, dt);
    }
    for (size_t i = 0; i < _updates.size(); ++i) {
        UpdateEntry& entry = *_updates[i];
        if (entry.cancelled || entry.fresh || targetPaused(entry.target)) continue;
        entry.callback(dt);
    }
    // Cleared before compact() and the posted functions, so what those functions schedule is not
    // fresh and can run in the next pass.
    _inPass = false;
    compact();
    performQueuedFunctions();
}

bool Scheduler::performQueuedFunctions() {
    std::vector<std::function<void()>> functions;
    {
        std::lock_guard<std::mutex> lock(_functionsMutex);
        // Taken out under the lock and run without it, so a function may post another, which goes
        // into the emptied queue.
        functions.swap(_functionsToPerform);
    }
    for (auto& function : functions) function();
    return !functions.empty();
}

void Scheduler::compact() {
    // Done before the early return, since new entries must become eligible even when nothing was
    // cancelled.
    for (auto& timer : _timers) timer->fresh = false;
    for (auto& entry : _updates) entry->fresh = false;
    if (!_needsCompaction) return;
    _needsCompaction = false;
    _timers.erase(std::remove_if(_timers.begin(), _timers.end(), [](const auto& t) { return t->cancelled; }),
                  _timers.end());
    _updates.erase(std::remove_if(_updates.begin(), _updates.end(), [](const auto& e) { return e->cancelled; }),
                   _updates.end());
}

}  // namespace engine
