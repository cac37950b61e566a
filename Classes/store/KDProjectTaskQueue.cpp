/*
 * Runs posted work on one lazily started thread. post appends under the mutex, run takes from the
 * front and executes with the mutex released, and one condition variable wakes both the worker and
 * waitUntilIdle.
 */
#include "store/KDProjectTaskQueue.h"

#include <system_error>
#include <utility>

#include "foundation/KDLog.h"

KDProjectTaskQueue& KDProjectTaskQueue::shared() {
    static KDProjectTaskQueue queue;
    return queue;
}

KDProjectTaskQueue::~KDProjectTaskQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        // Work still waiting is dropped at shutdown; join then waits only for the one being run.
        pending.clear();
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
}

bool KDProjectTaskQueue::post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping) return false;
    if (!worker.joinable()) {
        try {
            worker = std::thread([this] { run(); });
        } catch (const std::system_error& error) {
            KDLog("KDProjectTaskQueue::post: no worker thread (%s)", error.what());
            return false;
        }
    }
    pending.push_back(std::move(work));
    changed.notify_all();
    return true;
}

void KDProjectTaskQueue::waitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return pending.empty() && !running; });
}

void KDProjectTaskQueue::run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || !pending.empty(); });
        if (stopping) return;
        std::function<void()> work = std::move(pending.front());
        pending.pop_front();
        // Set before the mutex is released, so waitUntilIdle cannot mistake the emptied queue for
        // an idle one.
        running = true;
        lock.unlock();
        work();
        // Destroys the captured objects before the work counts as finished, and outside the mutex,
        // so their destructors may post.
        work = nullptr;
        lock.lock();
        running = false;
        changed.notify_all();
    }
}
