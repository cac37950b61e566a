#!/usr/bin/env bash
# Installs what is missing, builds Kodara with AddressSanitizer and UndefinedBehaviorSanitizer, runs every test,
# then runs each fuzzing harness for 30 seconds.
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
# Every reader of outside data under the fuzzer for a short while (tools/fuzz.sh).
bash tools/fuzz.sh 30
