#!/bin/bash
# How soon the real program shows its first screen: starts it on a fresh data folder in a virtual display
# (tests/e2e/lib.sh) and prints the seconds from the start to the window showing and to the start of
# the first screenshot of the window that is not black, and between the two (the time the window stood
# black, to within the time a screenshot takes).
# Run by hand, a few times, as the figures of one start vary:
#   bash bench/first-screen.sh BINARY [ROUNDS]
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/e2e/lib.sh"
rounds=${2:-1}

now() { date +%s.%N; }
# Whether the screenshot holds more than a black window: its brightest channel is above a twentieth.
drawn() { convert "$1" -format '%[max] %q' info: 2>/dev/null | awk '{ exit !($1 > 2 ^ $2 / 20) }'; }

# Replaces the library's launch: the program is started and watched closely instead of waited for.
e2e_launch() {
    local started taken shown="" drawn_at="" shot="$E2E_OUT/first.miff"
    started=$(now)
    (cd "$E2E_DATA" && HOME="$E2E_DATA/home" XDG_DATA_HOME="$E2E_DATA/data" XDG_CONFIG_HOME="$E2E_DATA/config" \
        ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy \
        LSAN_OPTIONS="suppressions=$E2E_LIB/../support/lsan.supp:print_suppressions=0" \
        exec "$E2E_BINARY" >>"$E2E_OUT/program.log" 2>&1) &
    E2E_PID=$!
    while [ -z "$drawn_at" ]; do
        e2e_alive
        if [ -z "$shown" ]; then
            E2E_WINDOW=$(xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null | head -n 1)
            [ -n "$E2E_WINDOW" ] && shown=$(now)
        fi
        if [ -n "$shown" ]; then
            # A shot takes a while on a busy machine: the screen counts as drawn from the shot's start.
            taken=$(now)
            import -window "$E2E_WINDOW" "$shot" 2>/dev/null && drawn "$shot" && drawn_at=$taken
        fi
        awk -v s="$started" -v n="$(now)" 'BEGIN { exit !(n - s > 60) }' && e2e_fail "no screen after 60 s"
    done
    awk -v s="$started" -v w="$shown" -v d="$drawn_at" \
        'BEGIN { printf "first screen: window shown after %.2f s, drawn after %.2f s, black for %.2f s\n", w - s, d - s, d - w }'
}

for ((round = 1; round <= rounds; round++)); do
    e2e_start "$1" "$(mktemp -d)/first-screen"
    e2e_stop
done
