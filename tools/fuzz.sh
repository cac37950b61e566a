#!/usr/bin/env bash
# Builds the fuzzing harnesses of fuzz/ (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build/fuzz and runs each for the given seconds (default 30), two at a time. KODARA_FUZZ_JOBS, when set, is the
# job limit of both: the build's compiler jobs and the harnesses run at a time (without it the build uses every
# core). With KODARA_FUZZ_BUILD set to a build folder configured with KODARA_FUZZ (tools/test.sh's), the
# harnesses of that build run instead. Each starts from its committed
# seeds (fuzz/corpus/<name>) plus what earlier runs here found (<build>/corpus/<name>); an input that
# crashes, leaks, hangs or takes too much memory is written to <build>/findings/<name>/ and fails the run.
#   bash tools/fuzz.sh [SECONDS] [NAME...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
build=${KODARA_FUZZ_BUILD:-}
if [ -z "$build" ]; then
  build=build/fuzz
  bash tools/setup.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
      -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DKODARA_FUZZ=ON -DKODARA_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "${KODARA_FUZZ_JOBS:-$(nproc)}" --target fuzzers

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for seeds in fuzz/corpus/*/; do names+=("$(basename "$seeds")"); done
fi
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
# The harnesses write their files into a scratch folder below TMPDIR; in memory the atomic writes' flushes
# cost nothing, and the readers run several times as often.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

run_one() {
  local name=$1 out=$build/findings/$1 corpus=$build/corpus/$1
  mkdir -p "$out" "$corpus"
  # -timeout: seconds one input may take; -rss_limit_mb/-malloc_limit_mb: the memory a reader may ask for.
  if "$build"/bin/fuzz_"$name" "$corpus" fuzz/corpus/"$name" -max_total_time="$seconds" -timeout=25 \
      -rss_limit_mb=2048 -malloc_limit_mb=512 -max_len=8192 -print_final_stats=1 -artifact_prefix="$out/" \
      >"$out/log.txt" 2>&1; then
    echo "fuzz $name: ok, $(grep -aE '^stat::number_of_executed_units' "$out/log.txt" | awk '{print $2}') runs," \
      "$(grep -aE '^stat::average_exec_per_sec' "$out/log.txt" | awk '{print $2}') a second," \
      "$(find "$corpus" -type f | wc -l) inputs in the corpus"
  else
    echo "fuzz $name: FAILED, see $out/log.txt and the inputs beside it"
    tail -n 40 "$out/log.txt"
    return 1
  fi
}
export -f run_one
export seconds build
printf '%s\n' "${names[@]}" | xargs -P "${KODARA_FUZZ_JOBS:-2}" -I{} bash -c 'run_one {}'
