// AllocationCounter: how often the benchmark program has called the global operator new, which this
// program replaces with a counting one over malloc, so that a benchmark can tell how many allocations a
// stretch of work made. Allocations that bypass operator new (C libraries calling malloc) are not
// counted. Any thread.
#pragma once
#include <cstdint>

class AllocationCounter {
public:
    static uint64_t count();
};
