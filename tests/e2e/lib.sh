# Functions for driving the real Kodara binary in a virtual X display, as a child would: real X input
# through xdotool, screenshots of the window. Source it from a test script; every function fails the
# test (exit 1) with the step's name and the last screenshot's path when it cannot do its job.
#
#   e2e_start BINARY OUTDIR       a fresh X display (1600 x 862, twice the 800 x 431 design size, so a
#                                 design point (x, y) is the pixel (2x, 862 - 2y)), a fresh data folder,
#                                 the program started on it and its window waited for
#   e2e_restart                   quits the program and starts it again on the same data folder
#   e2e_step NAME                 names the step that the next failure reports
#   e2e_click X Y                 a left click at the design point (x, y) (y up, as the scenes place things)
#   e2e_drag X1 Y1 X2 Y2          press at one design point, move in steps, release at the other
#   e2e_type TEXT / e2e_key KEY   typed text, or one key by its X name (Return, BackSpace, Escape)
#   e2e_shot NAME                 a screenshot OUTDIR/NN-NAME.png of the whole display; prints its path
#   e2e_pixel FILE X Y            the colour "r,g,b" at a design point of a screenshot
#   e2e_expect_pixel NAME X Y R G B [TOLERANCE]
#                                 takes a screenshot and fails unless the pixel is within the tolerance
#   e2e_wait_pixel NAME X Y R G B [SECONDS]
#                                 waits until the pixel has the colour (screenshots every 0.25 s)
#   e2e_stop                      ends the program and the display (also run on exit)

E2E_WIDTH=1600
E2E_HEIGHT=862
E2E_STEP="start"
E2E_SHOTS=0
E2E_LAST_SHOT=""

e2e_fail() {
    echo "e2e: step \"$E2E_STEP\" failed: $*" >&2
    [ -n "$E2E_LAST_SHOT" ] && echo "e2e: last screenshot: $E2E_LAST_SHOT" >&2
    [ -f "$E2E_OUT/program.log" ] && { echo "e2e: the program's last output:" >&2; tail -n 20 "$E2E_OUT/program.log" >&2; }
    exit 1
}

e2e_step() { E2E_STEP="$1"; echo "e2e: $1"; }

e2e_launch() {
    (cd "$E2E_DATA" && HOME="$E2E_DATA/home" XDG_DATA_HOME="$E2E_DATA/data" XDG_CONFIG_HOME="$E2E_DATA/config" \
        ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy exec "$E2E_BINARY" >>"$E2E_OUT/program.log" 2>&1) &
    E2E_PID=$!
    local waited=0
    until E2E_WINDOW=$(xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null | head -n 1) && [ -n "$E2E_WINDOW" ]; do
        kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the program ended before it showed a window"
        sleep 0.2
        waited=$((waited + 1))
        [ $waited -lt 150 ] || e2e_fail "no window after 30 s"
    done
    xdotool windowmove "$E2E_WINDOW" 0 0 >/dev/null 2>&1 || true
    sleep 1
}

e2e_start() {
    E2E_BINARY=$(realpath "$1")
    E2E_OUT=$(realpath -m "$2")
    rm -rf "$E2E_OUT"
    mkdir -p "$E2E_OUT"
    E2E_DATA=$(mktemp -d)
    mkdir -p "$E2E_DATA/home" "$E2E_DATA/data" "$E2E_DATA/config"
    local display
    for display in $(seq 90 130); do
        [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] || break
    done
    export DISPLAY=":$display"
    Xvfb "$DISPLAY" -screen 0 "${E2E_WIDTH}x${E2E_HEIGHT}x24" -nolisten tcp >"$E2E_OUT/xvfb.log" 2>&1 &
    E2E_XVFB=$!
    trap e2e_stop EXIT
    local waited=0
    until xdotool getdisplaygeometry >/dev/null 2>&1; do
        sleep 0.1
        waited=$((waited + 1))
        [ $waited -lt 100 ] || e2e_fail "the X display did not start"
    done
    e2e_launch
}

e2e_restart() {
    kill "$E2E_PID" 2>/dev/null
    wait "$E2E_PID" 2>/dev/null
    e2e_launch
}

e2e_stop() {
    [ -n "${E2E_PID:-}" ] && kill "$E2E_PID" 2>/dev/null && wait "$E2E_PID" 2>/dev/null
    [ -n "${E2E_XVFB:-}" ] && kill "$E2E_XVFB" 2>/dev/null && wait "$E2E_XVFB" 2>/dev/null
    [ -n "${E2E_DATA:-}" ] && rm -rf "$E2E_DATA"
    E2E_PID=""; E2E_XVFB=""; E2E_DATA=""
}

e2e_px() { echo $(( $1 * 2 )); }
e2e_py() { echo $(( E2E_HEIGHT - $1 * 2 )); }

e2e_alive() { kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the program ended"; }

e2e_click() {
    e2e_alive
    xdotool mousemove "$(e2e_px "$1")" "$(e2e_py "$2")" sleep 0.1 click 1 || e2e_fail "cannot click"
    sleep 0.4
}

e2e_drag() {
    e2e_alive
    local x1=$(e2e_px "$1") y1=$(e2e_py "$2") x2=$(e2e_px "$3") y2=$(e2e_py "$4") i
    xdotool mousemove "$x1" "$y1" sleep 0.1 mousedown 1 || e2e_fail "cannot press"
    for i in 1 2 3 4 5 6 7 8 9 10; do
        xdotool mousemove $(( x1 + (x2 - x1) * i / 10 )) $(( y1 + (y2 - y1) * i / 10 )) sleep 0.05
    done
    xdotool mouseup 1 || e2e_fail "cannot release"
    sleep 0.4
}

e2e_type() { e2e_alive; xdotool type --delay 60 -- "$1" || e2e_fail "cannot type"; sleep 0.3; }
e2e_key() { e2e_alive; xdotool key "$1" || e2e_fail "cannot press $1"; sleep 0.3; }

e2e_shot() {
    # Counted from the files, so that shots taken in a command substitution are numbered as well.
    E2E_SHOTS=$(( $(find "$E2E_OUT" -maxdepth 1 -name '*.png' | wc -l) + 1 ))
    local file
    file=$(printf '%s/%02d-%s.png' "$E2E_OUT" "$E2E_SHOTS" "$1")
    import -window root "$file" 2>/dev/null || e2e_fail "cannot take a screenshot"
    E2E_LAST_SHOT="$file"
    echo "$file"
}

e2e_pixel() {
    convert "$1" -format '%[fx:int(255*p{'"$(e2e_px "$2")"','"$(e2e_py "$3")"'}.r)],%[fx:int(255*p{'"$(e2e_px "$2")"','"$(e2e_py "$3")"'}.g)],%[fx:int(255*p{'"$(e2e_px "$2")"','"$(e2e_py "$3")"'}.b)]' info:
}

e2e_close_to() {   # "r,g,b" R G B TOLERANCE
    local r g b
    IFS=, read -r r g b <<<"$1"
    local dr=$(( r - $2 )) dg=$(( g - $3 )) db=$(( b - $4 ))
    [ ${dr#-} -le "$5" ] && [ ${dg#-} -le "$5" ] && [ ${db#-} -le "$5" ]
}

e2e_expect_pixel() {
    local file colour
    file=$(e2e_shot "$1")
    colour=$(e2e_pixel "$file" "$2" "$3")
    e2e_close_to "$colour" "$4" "$5" "$6" "${7:-12}" || e2e_fail "the pixel at ($2, $3) is $colour, not $4,$5,$6"
}

e2e_wait_pixel() {
    local deadline=$(( $(date +%s) + ${7:-10} )) file colour
    while :; do
        e2e_alive
        file=$(e2e_shot "$1")
        colour=$(e2e_pixel "$file" "$2" "$3")
        e2e_close_to "$colour" "$4" "$5" "$6" 12 && return 0
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the pixel at ($2, $3) stayed $colour, not $4,$5,$6"
        rm -f "$file"
        sleep 0.25
    done
}
