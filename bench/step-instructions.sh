#!/bin/bash
# Counts the instructions the interpreter benchmarks spend in the step loop (everything below
# KDScriptRunner::runFrame: steps, built-ins, the end-of-frame release), under callgrind. Unlike
# times, the counts do not move with what else runs on the machine, so two builds compare exactly:
#     bash bench/step-instructions.sh OLD-BINARY NEW-BINARY
# The fixed-frame benchmarks (60 frames of 20000 steps each) also print instructions per step.
# Each benchmark takes half a minute to a few minutes under callgrind; three run at once.
set -euo pipefail
if [ $# -lt 1 ] || ! command -v valgrind > /dev/null; then
    echo "usage: bash bench/step-instructions.sh BINARY... (needs valgrind)" >&2
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
benchmarks=(countingLoop recursiveFunction listSorting countMillion/20000 treeCalls listAppendsAndLookups/20000/10000)
fixedSteps=$((60 * 20000))

count() {   # binary number benchmark -> the count in $work/<number>-<benchmark slug>
    local slug=${3//\//_}
    valgrind --tool=callgrind --callgrind-out-file="$work/out-$2-$slug" --collect-atstart=no \
        --toggle-collect='KDScriptRunner::runFrame()' "$1" --benchmark_filter="^$3\$|^$3/" \
        --benchmark_min_time=0.0001 2>&1 | awk '/Collected/ {print $4}' > "$work/$2-$slug"
}

# Valgrind cannot run rdtscp, which libhwy (loaded for JPEG XL by the image and media libraries) runs as
# it starts on some processors: the counts run with stand-ins for the JPEG XL libraries, whose functions
# answer nothing (no benchmark reads a JPEG XL picture).
standIns() {   # binary -> a folder of stand-in libraries, or nothing when it loads no JPEG XL library
    local loaded wanted real soname symbols
    loaded=$(ldd "$1" | awk '$3 ~ /^\// {print $3}')
    wanted=$(for l in $loaded; do nm -D --undefined-only "$l" 2>/dev/null; done |
        awk '/@JXL_0/ {sub(/@.*/, "", $2); print $2}' | sort -u)
    [ -n "$wanted" ] || return 0
    mkdir -p "$work/jxl"
    echo 'JXL_0 { global: *; };' > "$work/jxl/versions"
    for real in $(printf '%s\n' $loaded | grep '/libjxl[^/]*\.so'); do
        soname=$(readelf -d "$real" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
        symbols=$(nm -D --defined-only "$real" | awk '{sub(/@.*/, "", $3); print $3}' | sort -u |
            comm -12 - <(printf '%s\n' $wanted))
        for s in $symbols; do echo "void *$s(void) { return 0; }"; done > "$work/jxl/$soname.c"
        cc -shared -fPIC -o "$work/jxl/$soname" -Wl,-soname,"$soname" \
            -Wl,--version-script="$work/jxl/versions" "$work/jxl/$soname.c"
    done
    echo "$work/jxl"
}

binaries=()
for i in $(seq 1 $#); do
    # Valgrind cannot read every compiler's debug information: a copy without it keeps the symbols.
    objcopy --strip-debug "${!i}" "$work/binary-$i"
    binaries+=("$work/binary-$i")
done
stubs=$(standIns "$1")
[ -z "$stubs" ] || export LD_LIBRARY_PATH="$stubs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
for i in "${!binaries[@]}"; do
    jobs=0
    for benchmark in "${benchmarks[@]}"; do
        count "${binaries[$i]}" "$i" "$benchmark" &
        jobs=$((jobs + 1))
        if [ $jobs -ge 3 ]; then wait; jobs=0; fi
    done
    wait
done
for benchmark in "${benchmarks[@]}"; do
    slug=${benchmark//\//_}
    line=$(printf '%-36s' "$benchmark")
    first=""
    for i in "${!binaries[@]}"; do
        n=$(cat "$work/$i-$slug")
        line+=$(printf '  %14s' "$n")
        case $benchmark in countingLoop|recursiveFunction|listSorting)
            line+=$(awk -v n="$n" -v s="$fixedSteps" 'BEGIN { printf " (%.0f/step)", n / s }') ;;
        esac
        if [ -z "$first" ]; then first=$n
        else line+=$(awk -v n="$n" -v f="$first" 'BEGIN { printf " %+.1f%%", 100 * (n - f) / f }'); fi
    done
    echo "$line"
done
