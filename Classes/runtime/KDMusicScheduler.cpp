/*
 * Lines actions up on a grid of tick boundaries counted from a start time and runs them from one
 * thread that sleeps between boundaries. schedule adds to the queue, runDue splits off what is
 * due, and threadMain repeats runDue until start or stop has moved the generation on. The start
 * time doubles as the running flag, with 0 meaning stopped. Queue, wake-up and start/stop have
 * separate mutexes, so an action may schedule while stop waits in the join.
 */
#include "runtime/KDMusicScheduler.h"

#include <chrono>
#include <cmath>

#include "foundation/KDLog.h"

KDMusicScheduler::KDMusicScheduler(Clock clock) { setClock(std::move(clock)); }

KDMusicScheduler::~KDMusicScheduler() { stop(); }

double KDMusicScheduler::wallClockMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

void KDMusicScheduler::setClock(Clock clock) {
    std::lock_guard<std::mutex> lock(_threadMutex);
    _clock = clock ? std::move(clock) : Clock(&KDMusicScheduler::wallClockMs);
}

void KDMusicScheduler::setTick(double tickMs) {
    if (std::isfinite(tickMs) && tickMs > 0) _tickMs.store(tickMs);
}

double KDMusicScheduler::schedule(std::function<void()> action, double delaySeconds) {
    if (!std::isfinite(delaySeconds)) delaySeconds = 0;
    double tick = _tickMs.load();
    double elapsed = _clock() - _startTime.load();
    // Rounds to the nearest boundary, then adds a tick. With a tick of 15.625, a delay of 0.1 s
    // and 50 ms elapsed, 150 / 15.625 = 9.6 rounds to 10, giving 156.25 + 15.625 = 171.875.
    double due = std::round((delaySeconds * 1000.0 + elapsed) / tick) * tick + tick;
    std::lock_guard<std::mutex> lock(_eventsMutex);
    _events.push_back({due, std::move(action)});
    return due;
}

bool KDMusicScheduler::start(bool thread) {
    std::lock_guard<std::mutex> lock(_threadMutex);
    if (isRunning()) return false;
    joinThread();
    {
        std::lock_guard<std::mutex> events(_eventsMutex);
        _events.clear();
    }
    double startTime = _clock();
    _startTime.store(startTime);
    uint64_t generation;
    {
        std::lock_guard<std::mutex> wake(_wakeMutex);
        generation = ++_generation;
    }
    if (thread) {
        ++_threadsStarted;
        _thread = std::thread(&KDMusicScheduler::threadMain, this, generation, startTime);
    }
    return true;
}

void KDMusicScheduler::stop() {
    std::lock_guard<std::mutex> lock(_threadMutex);
    _startTime.store(0);
    {
        // The waiting thread tests the generation under this mutex. Changed without it, the value
        // could move between that test and the sleep, and the notify would be lost.
        std::lock_guard<std::mutex> wake(_wakeMutex);
        ++_generation;
    }
    _wake.notify_all();
    joinThread();
}

void KDMusicScheduler::joinThread() {
    if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id()) _thread.join();
}

size_t KDMusicScheduler::runDue(double elapsedMs) {
    std::vector<Event> due;
    {
        std::lock_guard<std::mutex> lock(_eventsMutex);
        std::vector<Event> waiting;
        for (Event& event : _events) (event.due <= elapsedMs ? due : waiting).push_back(std::move(event));
        _events.swap(waiting);
    }
    // Run outside the lock, so that an action may queue another event.
    for (Event& event : due) {
        if (event.action) event.action();
    }
    return due.size();
}

size_t KDMusicScheduler::pendingCount() const {
    std::lock_guard<std::mutex> lock(_eventsMutex);
    return _events.size();
}

void KDMusicScheduler::threadMain(uint64_t generation, double startTime) {
    for (;;) {
        double elapsed = _clock() - startTime;
        runDue(elapsed);
        double tick = _tickMs.load();
        // Lies between half a tick and one and a half: at 50 ms elapsed it is 46.875 + 15.625 - 50
        // = 12.5, cut to 12 ms.
        double pause = std::round(elapsed / tick) * tick + tick - elapsed;
        std::unique_lock<std::mutex> lock(_wakeMutex);
        _wake.wait_for(lock, std::chrono::milliseconds(static_cast<int64_t>(pause)),
                       [&] { return _generation != generation; });
        if (_generation != generation || _startTime.load() == 0) break;
    }
    KDLog("KDSynthesizer::stopped");
    ++_threadsEnded;
}
