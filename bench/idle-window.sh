#!/bin/bash
# The processor time the real program takes while its window shows a screen where nothing moves: starts
# it on a fresh data folder in a virtual display (tests/e2e/lib.sh), lets the start screen settle and
# prints the share of one core it used over the following seconds. Run by hand:
#   bash bench/idle-window.sh BINARY [SECONDS]
set -u
source "$(dirname "$0")/../tests/e2e/lib.sh"
seconds=${2:-10}
e2e_start "$1" "$(mktemp -d)/idle-window"
sleep 3
cpu_ticks() { awk '{print $14 + $15}' "/proc/$E2E_PID/stat"; }
before=$(cpu_ticks)
sleep "$seconds"
after=$(cpu_ticks)
e2e_alive
echo "idle window: $(( (after - before) * 100 / ($(getconf CLK_TCK) * seconds) ))% of one core over $seconds s"
