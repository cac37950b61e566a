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

# The processor ticks of the whole program, or of its main thread alone (the thread that steps, draws
# and presents; the others are the drawing library's rasterisers, sound and workers).
cpu_ticks() { awk '{print $14 + $15}' "/proc/$E2E_PID/stat"; }
main_ticks() { awk '{print $14 + $15}' "/proc/$E2E_PID/task/$E2E_PID/stat"; }
# "NAME TICKS" for every thread (a thread's name is the second field, in parentheses, without spaces).
thread_ticks() { for t in /proc/"$E2E_PID"/task/*/stat; do awk '{print $2, $14 + $15}' "$t"; done 2>/dev/null; }
# Prints the share of one core over the next seconds for the screen named.
measure() {   # NAME
    local before after main_before main_after per=$(( $(getconf CLK_TCK) * seconds ))
    local threads_before
    before=$(cpu_ticks)
    main_before=$(main_ticks)
    threads_before=$(thread_ticks)
    sleep "$seconds"
    after=$(cpu_ticks)
    main_after=$(main_ticks)
    e2e_alive
    # The threads that took a share, by name (threads of one name added up), the busiest first.
    { echo "$threads_before" | sed 's/^/before /'; thread_ticks | sed 's/^/after /'; } |
        awk -v per="$per" '$1 == "before" { b[$2] += $3 } $1 == "after" { a[$2] += $3 }
            END { for (n in a) if (a[n] - b[n] > 0) printf "  %s %.1f%%\n", n, (a[n] - b[n]) * 100 / per }' | sort -k2 -rn
    awk -v name="$1" -v all=$(( after - before )) -v main=$(( main_after - main_before )) -v per="$per" -v s="$seconds" \
        'BEGIN { printf "idle window, %s: %.1f%% of one core over %d s (main thread %.1f%%)\n", name, all * 100 / per, s, main * 100 / per }'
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
