#!/usr/bin/env bash
# Runs every window script (tests/e2e/*.sh; the sourced helpers call no e2e_arguments) with one program,
# two at a time, each on its own virtual display. Each script's screenshots stay in build/e2e/NAME, its
# output in build/e2e/NAME.log; a failed script's last lines are printed and the run fails naming it.
#
#   tools/e2e.sh [BINARY]    (default build/test/bin/kodara)
set -uo pipefail
cd "$(dirname "$0")/.."
binary=${1:-build/test/bin/kodara}
[ -x "$binary" ] || { echo "e2e: no program at $binary" >&2; exit 1; }
mkdir -p build/e2e
rm -f build/e2e/failed
started=$(date +%s)
grep -l '^e2e_arguments ' tests/e2e/*.sh | xargs -P 2 -I '{}' bash -c '
    name=$(basename "$1" .sh)
    started=$(date +%s)
    if bash "$1" "$2" "build/e2e/$name" >"build/e2e/$name.log" 2>&1; then
        echo "window script $name passed in $(( $(date +%s) - started )) s"
    else
        echo "window script $name FAILED in $(( $(date +%s) - started )) s; the end of build/e2e/$name.log:"
        tail -n 25 "build/e2e/$name.log"
        echo "$name" >>build/e2e/failed
    fi' _ '{}' "$binary"
echo "window scripts: $(( $(date +%s) - started )) s"
if [ -s build/e2e/failed ]; then
    echo "failed window scripts: $(tr '\n' ' ' <build/e2e/failed)" >&2
    exit 1
fi
