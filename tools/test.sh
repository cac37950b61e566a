#!/usr/bin/env bash
# Installs what is missing, builds Kodara with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every
# test; runs every window script with the same build's program; runs each fuzzing harness of the same build
# for 30 seconds; then builds the project store's tests alone with ThreadSanitizer and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/check-layers.sh
bash tools/setup.sh
jobs=$(nproc)
# clang compiles the sanitizer build in about two thirds of GCC's time, and one build serves the tests and
# the fuzzing harnesses: the layers carry the fuzzer's coverage hooks, which the test programs leave
# unused. Line tables are all the sanitizers' reports need, and they build and link much faster than full
# debug information.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKODARA_SANITIZE=ON -DKODARA_FUZZ=ON -DKODARA_TESTS=ON >/dev/null
cmake --build build/test -j "$jobs"
(cd build/test && ctest --output-on-failure -j "$jobs")
# Every window script, two at a time, each in its own virtual display with real X input (tools/e2e.sh):
# the sanitizer build's program walks them, so that no second build is needed and the sanitizers watch
# the screens in between; their screenshots stay in build/e2e.
bash tools/e2e.sh build/test/bin/kodara
# Every reader of outside data under the fuzzer for a short while (tools/fuzz.sh).
KODARA_FUZZ_BUILD=build/test bash tools/fuzz.sh 30
# The store's tasks run on a worker thread beside the main thread over the same folders, list files and
# databases: only its library (with the layers below it) and its tests are built a second time, with
# ThreadSanitizer, whose reports fail the run.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKODARA_TSAN=ON -DKODARA_TESTS=ON >/dev/null
cmake --build build/tsan -j "$jobs" --target store_tests
(cd build/tsan && ctest --output-on-failure -j "$jobs" -R '^store_tests')
