// KDMusicScheduler: the synthesizer's grid of ticks (a 32nd of a beat each) and its scheduler thread.
// Events are queued with the tick boundary they fall on; while the scheduler runs, its thread wakes at
// every boundary and runs the events that are due, in the order they were queued. Each start begins a
// new generation: earlier pending events are discarded and the thread of the earlier generation has
// ended before the new one begins, so one scheduler never has more than one thread.
// Owned by KDSynthesizer. Queue and start/stop from any thread except the scheduler's own.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class KDMusicScheduler {
public:
    // Milliseconds since the epoch (whole milliseconds in the default clock).
    using Clock = std::function<double()>;

    explicit KDMusicScheduler(Clock clock = {});
    ~KDMusicScheduler();   // stops and joins the thread
    KDMusicScheduler(const KDMusicScheduler&) = delete;
    KDMusicScheduler& operator=(const KDMusicScheduler&) = delete;

    static double wallClockMs();
    // Takes effect at the next start.
    void setClock(Clock clock);

    // The length of a tick in milliseconds; the thread reads it at every wake-up.
    void setTick(double tickMs);
    double getTick() const { return _tickMs.load(); }
    // Queues the action for the tick boundary nearest to `delaySeconds` from now, one tick later; the
    // due time is counted from the start time (0 while stopped). Returns the due time.
    double schedule(std::function<void()> action, double delaySeconds);
    // Discards pending events, takes the start time from the clock and starts a thread (with `thread`
    // false the ticks are driven by runDue alone). Does nothing while running.
    bool start(bool thread = true);
    // Ends the run: the start time becomes 0 and the thread is woken and joined. Pending events stay.
    void stop();
    bool isRunning() const { return _startTime.load() != 0; }
    double getStartTime() const { return _startTime.load(); }
    // Runs, in queue order, every event due at `elapsedMs` after the start and removes it. The
    // thread calls it at each wake-up; tests drive ticks with it directly.
    size_t runDue(double elapsedMs);
    size_t pendingCount() const;
    // Threads started and threads that have ended so far.
    uint64_t threadsStarted() const { return _threadsStarted.load(); }
    uint64_t threadsEnded() const { return _threadsEnded.load(); }

private:
    struct Event {
        double due;
        std::function<void()> action;
    };
    void threadMain(uint64_t generation, double startTime);
    void joinThread();

    Clock _clock;
    std::atomic<double> _tickMs{15.625};
    std::atomic<double> _startTime{0};
    mutable std::mutex _eventsMutex;
    std::vector<Event> _events;
    std::mutex _wakeMutex;
    std::condition_variable _wake;
    uint64_t _generation = 0;          // guarded by _wakeMutex
    std::mutex _threadMutex;           // serialises start and stop
    std::thread _thread;
    std::atomic<uint64_t> _threadsStarted{0};
    std::atomic<uint64_t> _threadsEnded{0};
};
