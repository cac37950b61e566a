#!/usr/bin/env bash
# Installs what is missing, builds Kodara with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every
# test; walks the main road and the second road in the window with the same build's program; runs each fuzzing harness of
# the same build for 30 seconds; then builds the project store's tests alone with ThreadSanitizer and runs
# them. Each stage's time is printed as it ends, and all of them at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
times=""
stage_started=$(date +%s)
run_started=$stage_started
stage_done() {
    local now
    now=$(date +%s)
    times+="$1 $(( now - stage_started )) s; "
    echo "test: $1 took $(( now - stage_started )) s"
    stage_started=$now
}
bash tools/check-layers.sh
bash tools/setup.sh
stage_done setup
# clang compiles the sanitizer build in about two thirds of GCC's time, and one build serves the tests and
# the fuzzing harnesses: the layers the harnesses link carry the fuzzer's coverage hooks, and the test
# sources, which leave them unused, compile without them (fuzz/CMakeLists.txt). Line tables are all the
# sanitizers' reports need, and they build and link much faster than full debug information.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKODARA_SANITIZE=ON -DKODARA_FUZZ=ON -DKODARA_TESTS=ON >/dev/null
cmake --build build/test -j "$jobs"
stage_done build
# The store's tasks run on a worker thread beside the main thread over the same folders, list files and
# databases: only its library (with the layers below it) and its tests are built a second time, with
# ThreadSanitizer, whose reports fail the run. That build starts now, at the lowest priority beside the
# stages up to the fuzzing, and takes only the processor time they leave over; its output goes to
# build/tsan-build.log, and the last stage waits for it.
mkdir -p build
set -m # the build gets a process group of its own (in the same session), which an early end stops
nice -n 19 bash -c 'set -e
    cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
        -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DKODARA_TSAN=ON -DKODARA_TESTS=ON >/dev/null
    cmake --build build/tsan -j "$1" --target store_tests' tsan-build "$jobs" >build/tsan-build.log 2>&1 &
tsan_build=$!
set +m
trap 'kill -TERM -- -"$tsan_build" 2>/dev/null || true' EXIT
(cd build/test && ctest --output-on-failure -j "$jobs")
stage_done tests
# The main road a child takes, end to end in a virtual display with real X input (tests/e2e/mainroad.sh):
# the sanitizer build's program walks it, so that no second build is needed and the sanitizers watch the
# screens in between; its screenshots stay in build/e2e/mainroad. Every window script, two at a time, takes
# longer than the whole run may on two cores: tools/e2e.sh runs them all.
bash tests/e2e/mainroad.sh build/test/bin/kodara build/e2e/mainroad
stage_done "main road"
# The second road, on two data folders against the local API server (tests/e2e/second-road.sh): a class's
# assignment turned in, a work shared by one child and liked and remixed by another, and every door of
# home and of the settings menu; its screenshots stay in build/e2e/second-road.
bash tests/e2e/second-road.sh build/test/bin/kodara build/e2e/second-road
stage_done "second road"
# Every reader of outside data under the fuzzer for a short while (tools/fuzz.sh), as many harnesses at a
# time as there are cores: each runs its 30 seconds on a core of its own.
KODARA_FUZZ_BUILD=build/test KODARA_FUZZ_JOBS="$jobs" bash tools/fuzz.sh 30
stage_done fuzzing
# The store's tests built with ThreadSanitizer (started after the build above) run once that build is done.
if ! wait "$tsan_build"; then
    tail -n 60 build/tsan-build.log
    echo "test: the ThreadSanitizer build failed (build/tsan-build.log)"
    exit 1
fi
(cd build/tsan && ctest --output-on-failure -j "$jobs" -R '^store_tests')
stage_done "ThreadSanitizer"
echo "test: ${times}all $(( $(date +%s) - run_started )) s"
