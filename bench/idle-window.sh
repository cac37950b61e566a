#!/bin/bash
# The processor time the real program takes while its window shows a screen where nothing moves: starts
# it on a fresh data folder in a virtual display (tests/e2e/lib.sh), lets the terms screen settle and
# prints the share of one core it used over the following seconds; then agrees to the terms, makes a
# user, leaves the first work that opens, closes the Recommended window and measures the home screen
# the same way. Run by hand:
#   bash bench/idle-window.sh BINARY [SECONDS]
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/e2e/lib.sh"
source "$here/../tests/e2e/coding-route.sh"
seconds=${2:-10}
e2e_start "$1" "$(mktemp -d)/idle-window"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$E2E_PID/stat"; }
# Prints the share of one core over the next seconds for the screen named.
measure() {   # NAME
    local before after
    before=$(cpu_ticks)
    sleep "$seconds"
    after=$(cpu_ticks)
    e2e_alive
    echo "idle window, $1: $(( (after - before) * 100 / ($(getconf CLK_TCK) * seconds) ))% of one core over $seconds s"
}

sleep 3
measure "terms screen"

e2e_step "home, reached as a new user"
e2e_agree_terms
e2e_make_user idle
e2e_wait_title project1 30
e2e_key Escape
sleep 3
e2e_click 695 368   # the Recommended window's close button
sleep 3
e2e_shot home >/dev/null
measure "home screen"
