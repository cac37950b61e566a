// BenchEngine: the headless engine and the program's tables for the benchmarks that drive the editor
// directly (loading, saving, drawing): a fresh director, the resources, a writable folder of its own,
// the built-in and property tables. One at a time, on the main thread; the destructor tears it all down.
#pragma once
#include <string>

class BenchEngine {
public:
    BenchEngine();
    ~BenchEngine();
    BenchEngine(const BenchEngine&) = delete;
    BenchEngine& operator=(const BenchEngine&) = delete;

private:
    std::string _writable;
};
