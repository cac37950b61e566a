// KDRunningScript: a running script as the block model sees it: an instance's exclusive section queues
// scripts and wakes them when it is free, and a block's break point is asked about the script that
// reached it. The interpreter's scripts are the ones; the model never owns one.
#pragma once

class KDRunningScript {
public:
    // The exclusive section the script waited for is its own now.
    virtual void wakeFromExclusiveSection() = 0;

protected:
    ~KDRunningScript() = default;
};
