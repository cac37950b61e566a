#!/usr/bin/env bash
# Installs what is missing, builds Kodara with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test;
# then builds the project store's tests alone with ThreadSanitizer and runs them, and runs each fuzzing harness
# for 30 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/check-layers.sh
bash tools/setup.sh
jobs=$(nproc)
# Line tables are all the sanitizers' reports need, and they build and link much faster than full debug
# information.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
    -DKODARA_SANITIZE=ON -DKODARA_TESTS=ON >/dev/null
cmake --build build/test -j "$jobs"
(cd build/test && ctest --output-on-failure -j "$jobs")
# The store's tasks run on a worker thread beside the main thread over the same folders, list files and
# databases: only its library (with the layers below it) and its tests are built a second time, with
# ThreadSanitizer, whose reports fail the run.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
    -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DKODARA_TSAN=ON -DKODARA_TESTS=ON >/dev/null
cmake --build build/tsan -j "$jobs" --target store_tests
(cd build/tsan && ctest --output-on-failure -j "$jobs" -R '^store_tests')
# Every reader of outside data under the fuzzer for a short while (tools/fuzz.sh).
bash tools/fuzz.sh 30
