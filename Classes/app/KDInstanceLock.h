// KDInstanceLock: keeps one running copy of the program per data folder. The first start takes an
// exclusive lock on "kodara.lock" in the folder and holds it while it runs; a second start on the same
// folder finds it taken and asks the holder, through a local socket named after the folder, to show its
// window. Owned by the application object; released when it goes. Main thread.
#pragma once
#include <string>

class KDInstanceLock {
public:
    KDInstanceLock() = default;
    ~KDInstanceLock();
    KDInstanceLock(const KDInstanceLock&) = delete;
    KDInstanceLock& operator=(const KDInstanceLock&) = delete;

    // True when this object holds (or now takes) the lock of the folder; false when another running copy
    // holds it. Taking the lock of another folder lets go of the one held before. The holder listens for
    // requests to show itself (takeShowRequest).
    bool acquire(const std::string& folder);
    void release();

    // Asks the copy that holds the folder's lock to show its window: true when it answered within the
    // time, false when nothing listens or no answer came.
    static bool askHolderToShow(const std::string& folder, int timeoutMilliseconds);
    // Answers the requests that have come since the last call, without waiting; true when at least one
    // came from a program of the same system user.
    bool takeShowRequest();

private:
    int _fd = -1;
    int _listener = -1;
    std::string _folder;
};
