// Interpreter throughput: each iteration runs a generated project headless for 60 frames with a fixed
// number of steps per frame; the iteration's time is the runner's wall time of those frames and the
// "steps" counter is the runner's steps per second of that time.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "BenchProjects.h"
#include "editor/KDHeadlessRunner.h"
#include "editor/KDRunnerOptions.h"

namespace {

void runProject(benchmark::State& state, const std::string& folder) {
    KDRunnerOptions options;
    options.projectDir = folder;
    options.frames = 60;
    options.seed = 1;
    options.budgetSteps = state.range(0);
    int64_t steps = 0;
    for (auto _ : state) {
        KDHeadlessRunner runner(options, BenchProjects::resourcesDirectory());
        if (runner.run() != KDHeadlessRunner::kLoaded) {
            state.SkipWithError(runner.getError().c_str());
            return;
        }
        const nlohmann::json report = nlohmann::json::parse(runner.getReport());
        steps += report["steps"].get<int64_t>();
        state.SetIterationTime(report["wallMs"].get<double>() / 1000.0);
    }
    state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}

void countingLoop(benchmark::State& state) { runProject(state, BenchProjects::countingLoop()); }
void recursiveFunction(benchmark::State& state) { runProject(state, BenchProjects::recursiveFunction()); }
void listSorting(benchmark::State& state) { runProject(state, BenchProjects::listSorting()); }
void movingSprites(benchmark::State& state) { runProject(state, BenchProjects::movingSprites(100)); }

}  // namespace

BENCHMARK(countingLoop)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(recursiveFunction)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(listSorting)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(movingSprites)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);
