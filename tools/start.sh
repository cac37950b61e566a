#!/usr/bin/env bash
# Installs what is missing, builds Kodara and starts it. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKODARA_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target kodara
exec build/release/bin/kodara "$@"
