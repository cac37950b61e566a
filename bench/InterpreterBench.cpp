// Interpreter throughput and frame times, through the headless runner (KDHeadlessRunner) as kodara-run
// runs a project. The fixed-frame benchmarks run 60 frames with a fixed number of steps per frame: the
// iteration's time is the runner's wall time of those frames and "steps" its steps per second. The
// run-to-the-end benchmarks run a generated program until no script is left (with a step budget per
// frame, or 0 for the 15 ms time budget), check the program's result in the report and count what it
// did per second. The frame benchmarks time every frame of a script that never waits, the allocation
// benchmarks count what scripts in their steady state allocate per step, and the memory benchmark the
// growth of the resident set over one frame of five million steps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AllocationCounter.h"
#include "BenchProjects.h"
#include "editor/KDHeadlessRunner.h"
#include "editor/KDRunnerOptions.h"

namespace {

using Clock = std::chrono::steady_clock;

KDRunnerOptions optionsFor(const std::string& folder, int64_t budgetSteps) {
    KDRunnerOptions options;
    options.projectDir = folder;
    options.frames = 60;
    options.seed = 1;
    options.budgetSteps = budgetSteps;
    return options;
}

// The text of the first instance variable of that name in the report, "" when there is none.
std::string reportedVariable(const nlohmann::json& report, const std::string& name) {
    for (const nlohmann::json& instance : report["instances"]) {
        auto variables = instance.find("variables");
        if (variables == instance.end()) continue;
        auto found = variables->find(name);
        if (found == variables->end()) continue;
        return found->is_string() ? found->get<std::string>() : found->dump();
    }
    return "";
}

// The processor time of the calling thread in milliseconds.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The thread's processor time from the end of the first frame to the end of the last: what the
// frames after the first took of the core, whatever other programs on the machine take of it.
struct FramesCpu {
    double firstMs = 0;
    double lastMs = 0;
    void observe(KDHeadlessRunner& runner) {
        runner.setFrameObserver([this](int64_t frame) {
            lastMs = threadCpuMs();
            if (frame == 1) firstMs = lastMs;
        });
    }
    double ms() const { return lastMs - firstMs; }
};

// One run; false (and the benchmark skipped) when the project did not load.
bool runOnce(benchmark::State& state, KDHeadlessRunner& runner, nlohmann::json& report) {
    if (runner.run() != KDHeadlessRunner::kLoaded) {
        state.SkipWithError(runner.getError().c_str());
        return false;
    }
    report = nlohmann::json::parse(runner.getReport());
    return true;
}

void runProject(benchmark::State& state, const std::string& folder) {
    int64_t steps = 0;
    double seconds = 0;
    double cpuMs = 0;
    double cpuSteps = 0;
    for (auto _ : state) {
        KDHeadlessRunner runner(optionsFor(folder, state.range(0)), BenchProjects::resourcesDirectory());
        FramesCpu cpu;
        cpu.observe(runner);
        nlohmann::json report;
        if (!runOnce(state, runner, report)) return;
        const int64_t runSteps = report["steps"].get<int64_t>();
        const int64_t frames = report["frames"].get<int64_t>();
        steps += runSteps;
        cpuMs += cpu.ms();
        if (frames > 1) cpuSteps += double(runSteps) * double(frames - 1) / double(frames);
        seconds += report["wallMs"].get<double>() / 1000.0;
        state.SetIterationTime(report["wallMs"].get<double>() / 1000.0);
    }
    state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
    // What one step costs, the frames' drawing and release included.
    if (steps > 0) state.counters["nsPerStep"] = seconds * 1e9 / double(steps);
    // The same from the thread's processor time over the frames after the first.
    if (cpuSteps > 0) state.counters["cpuNsPerStep"] = cpuMs * 1e6 / cpuSteps;
}

void countingLoop(benchmark::State& state) { runProject(state, BenchProjects::countingLoop()); }
void recursiveFunction(benchmark::State& state) { runProject(state, BenchProjects::recursiveFunction()); }
void listSorting(benchmark::State& state) { runProject(state, BenchProjects::listSorting()); }
void movingSprites(benchmark::State& state) { runProject(state, BenchProjects::movingSprites(100, false)); }

// Runs the program to its end; `unit` counts what one run does ("iterations", "calls", ...) per second,
// and the variable must end with the expected text.
void runToTheEnd(benchmark::State& state, const std::string& folder, const char* unit, double units,
                 const std::string& variable, const std::string& expected) {
    double seconds = 0;
    int64_t frames = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        KDRunnerOptions options = optionsFor(folder, state.range(0));
        options.untilIdle = true;
        options.maxFrames = 1000000;
        KDHeadlessRunner runner(options, BenchProjects::resourcesDirectory());
        FramesCpu cpu;
        cpu.observe(runner);
        nlohmann::json report;
        if (!runOnce(state, runner, report)) return;
        const std::string result = reportedVariable(report, variable);
        if (result != expected) {
            state.SkipWithError((variable + " ended as \"" + result + "\", not " + expected).c_str());
            return;
        }
        const double wall = report["wallMs"].get<double>() / 1000.0;
        seconds += wall;
        frames += report["frames"].get<int64_t>();
        cpuMs += cpu.ms();
        state.SetIterationTime(wall);
    }
    // The thread's processor time over the frames after the first, per run.
    state.counters["cpuMs"] = cpuMs / double(state.iterations());
    state.counters[unit] = benchmark::Counter(units * double(state.iterations()) / seconds);
    state.counters["frames"] = benchmark::Counter(double(frames) / double(state.iterations()));
}

constexpr int kCount = 1000000;
constexpr int kTreeDepth = 15;   // 65,535 calls

void countMillion(benchmark::State& state) {
    runToTheEnd(state, BenchProjects::countTo(kCount), "iterations/s", kCount, "n", std::to_string(kCount));
}

void treeCalls(benchmark::State& state) {
    runToTheEnd(state, BenchProjects::treeRecursion(kTreeDepth), "calls/s", double((2 << kTreeDepth) - 1), "r",
                std::to_string(1 << kTreeDepth));
}

void listAppendsAndLookups(benchmark::State& state) {
    const int count = int(state.range(1));
    const double sum = double(count) * double(count - 1) / 2;
    runToTheEnd(state, BenchProjects::listAppendsAndLookups(count), "items/s", count, "sum",
                std::to_string(int64_t(sum)));
}

// Times every frame after the first of a run with the 15 ms budget: the frame's whole step, scripts,
// the end-of-frame release and the scene's visit, as the observer sees one frame end after the other.
// Beside the wall times, the thread's processor time per frame says what the frame's own work took
// on a machine where other programs take the core away now and then.
void timeFrames(benchmark::State& state, const std::string& folder, int64_t framesPerRun) {
    std::vector<double> frameMs;
    std::vector<double> frameCpuMs;
    int64_t steps = 0;
    double seconds = 0;
    for (auto _ : state) {
        KDRunnerOptions options = optionsFor(folder, 0);
        options.frames = framesPerRun;
        KDHeadlessRunner runner(options, BenchProjects::resourcesDirectory());
        Clock::time_point last;
        double lastCpu = 0;
        runner.setFrameObserver([&](int64_t frame) {
            const Clock::time_point now = Clock::now();
            const double cpu = threadCpuMs();
            if (frame > 1) {
                frameMs.push_back(std::chrono::duration<double, std::milli>(now - last).count());
                frameCpuMs.push_back(cpu - lastCpu);
            }
            last = now;
            lastCpu = cpu;
        });
        nlohmann::json report;
        if (!runOnce(state, runner, report)) return;
        steps += report["steps"].get<int64_t>();
        seconds += report["wallMs"].get<double>() / 1000.0;
        state.SetIterationTime(report["wallMs"].get<double>() / 1000.0 / double(framesPerRun));
    }
    if (frameMs.empty()) return;
    std::sort(frameMs.begin(), frameMs.end());
    double total = 0;
    for (double ms : frameMs) total += ms;
    state.counters["meanFrameMs"] = total / double(frameMs.size());
    state.counters["p99FrameMs"] = frameMs[std::min(frameMs.size() - 1, frameMs.size() * 99 / 100)];
    state.counters["maxFrameMs"] = frameMs.back();
    state.counters["maxFrameCpuMs"] = *std::max_element(frameCpuMs.begin(), frameCpuMs.end());
    state.counters["steps/s"] = double(steps) / seconds;
}

void busyFrames(benchmark::State& state) { timeFrames(state, BenchProjects::busyScript(), 120); }

void movingSpritesFrames(benchmark::State& state) {
    timeFrames(state, BenchProjects::movingSprites(int(state.range(0)), true), 120);
}

// The same sprites without the wait: every frame spends the scripts' whole budget and delivers the
// contacts of sprites that keep running into each other.
void bouncingSpritesFrames(benchmark::State& state) {
    timeFrames(state, BenchProjects::movingSprites(int(state.range(0)), false), 120);
}

// Allocations per script step once the program runs in its steady state: everything a frame does
// (steps, the end-of-frame release, the scene's visit) from frame 11 to 60 of a run of one script at a
// fixed number of steps per frame, counted by the benchmark program's operator new.
void allocationsPerStep(benchmark::State& state, const std::string& folder) {
    constexpr int64_t kFrames = 60;
    constexpr int64_t kCountedFrom = 10;
    uint64_t allocations = 0;
    int64_t steps = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        KDRunnerOptions options = optionsFor(folder, state.range(0));
        options.frames = kFrames;
        KDHeadlessRunner runner(options, BenchProjects::resourcesDirectory());
        uint64_t atStart = 0;
        uint64_t atEnd = 0;
        runner.setFrameObserver([&](int64_t frame) {
            if (frame == kCountedFrom) atStart = AllocationCounter::count();
            if (frame == kFrames) atEnd = AllocationCounter::count();
        });
        nlohmann::json report;
        if (!runOnce(state, runner, report)) return;
        allocations += atEnd - atStart;
        steps += (kFrames - kCountedFrom) * state.range(0);
        frames += kFrames - kCountedFrom;
        state.SetIterationTime(report["wallMs"].get<double>() / 1000.0);
    }
    state.counters["allocs/step"] = double(allocations) / double(steps);
    state.counters["allocs/frame"] = double(allocations) / double(frames);
}

void countingAllocations(benchmark::State& state) { allocationsPerStep(state, BenchProjects::countingLoop()); }
void recursionAllocations(benchmark::State& state) {
    allocationsPerStep(state, BenchProjects::recursiveFunction());
}
void busyAllocations(benchmark::State& state) { allocationsPerStep(state, BenchProjects::busyScript()); }
void reporterAllocations(benchmark::State& state) { allocationsPerStep(state, BenchProjects::reporterLoop()); }

// Kilobytes of a "Vm..." line of /proc/self/status.
double statusKilobytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, key.size(), key) == 0) return std::stod(line.substr(key.size() + 1));
    }
    return 0;
}

// The growth of the peak resident set over one headless run of one frame of `steps` steps of a
// counting loop that never waits (the peak is reset first), in megabytes.
double peakGrowthMB(benchmark::State& state, int64_t steps, int64_t& stepsRun, double& wallSeconds) {
    KDRunnerOptions options = optionsFor(BenchProjects::countingLoop(), steps);
    options.frames = 1;
    KDHeadlessRunner runner(options, BenchProjects::resourcesDirectory());
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = statusKilobytes("VmRSS:");
    nlohmann::json report;
    if (!runOnce(state, runner, report)) return -1;
    stepsRun = report["steps"].get<int64_t>();
    wallSeconds = report["wallMs"].get<double>() / 1000.0;
    return (statusKilobytes("VmHWM:") - before) / 1024.0;
}

// One frame of five million steps against one of a thousand: what the long frame adds to the peak
// resident set beyond loading and showing the project.
void memoryOverOneFrame(benchmark::State& state) {
    double growth = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        int64_t stepsRun = 0;
        double seconds = 0;
        const double base = peakGrowthMB(state, 1000, stepsRun, seconds);
        const double longFrame = peakGrowthMB(state, 5000000, stepsRun, seconds);
        if (base < 0 || longFrame < 0) return;
        growth = std::max(growth, longFrame - base);
        steps += stepsRun;
        state.SetIterationTime(seconds);
    }
    state.counters["frameGrowthMB"] = growth;
    state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(countingLoop)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(recursiveFunction)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(listSorting)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(movingSprites)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);
// Argument: steps per frame, 0 for the 15 ms budget.
BENCHMARK(countMillion)->Arg(0)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(treeCalls)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Arguments: steps per frame, items.
BENCHMARK(listAppendsAndLookups)
    ->Args({20000, 10000})
    ->Args({20000, 100000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(busyFrames)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Argument: sprites.
BENCHMARK(movingSpritesFrames)->Arg(300)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bouncingSpritesFrames)->Arg(300)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Argument: steps per frame.
BENCHMARK(countingAllocations)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(recursionAllocations)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(busyAllocations)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(reporterAllocations)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(memoryOverOneFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
