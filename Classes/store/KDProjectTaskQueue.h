// KDProjectTaskQueue: the one serial queue on which the project store's file-heavy tasks run (copies,
// deletes, package installs and removals, restores): one worker thread of its own runs them one after
// another in the order they were added, so no two tasks ever touch the same folders, list files or
// databases at once. A task hands its result to the main thread itself. Started on first use and ended
// when the program ends, after the task that is running; any thread may add work.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class KDProjectTaskQueue {
public:
    static KDProjectTaskQueue& shared();
    ~KDProjectTaskQueue();
    KDProjectTaskQueue(const KDProjectTaskQueue&) = delete;
    KDProjectTaskQueue& operator=(const KDProjectTaskQueue&) = delete;

    // Queues the work behind every work added before; false, running nothing, when the worker thread
    // cannot be started.
    bool post(std::function<void()> work);
    // Returns once every work added so far has run.
    void waitUntilIdle();

private:
    KDProjectTaskQueue() = default;
    void run();

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> pending;
    bool running = false;    // a work has been taken and not finished
    bool stopping = false;
    std::thread worker;
};
