// KDInstanceLock: keeps one running copy of the program per data folder. The first start takes an
// exclusive lock on "kodara.lock" in the folder and holds it while it runs; a second start on the same
// folder finds it taken. Owned by the application object; released when it goes.
#pragma once
#include <string>

class KDInstanceLock {
public:
    KDInstanceLock() = default;
    ~KDInstanceLock();
    KDInstanceLock(const KDInstanceLock&) = delete;
    KDInstanceLock& operator=(const KDInstanceLock&) = delete;

    // True when this object holds (or now takes) the lock of the folder; false when another running copy
    // holds it. Taking the lock of another folder lets go of the one held before.
    bool acquire(const std::string& folder);
    void release();

private:
    int _fd = -1;
    std::string _folder;
};
