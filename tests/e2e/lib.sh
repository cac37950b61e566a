# Functions for driving the real Kodara binary in a virtual X display, as a child would: real X input
# through xdotool, screenshots of the window. A sanitizer build runs with the tests' leak suppressions
# (tests/support/lsan.supp). Source it from a test script; every function fails the
# test (exit 1) with the step's name and the last screenshot's path when it cannot do its job.
#
#   e2e_arguments NAME [BINARY] [OUTDIR]
#                                 a script's own arguments: sets root (the source tree), binary (by
#                                 default the release build's program) and outdir (by default
#                                 build/e2e/NAME; made absolute, as the program runs in its data folder);
#                                 ends the script when there is no program
#   e2e_start BINARY OUTDIR       a fresh X display (1600 x 862, twice the 800 x 431 design size, so a
#                                 design point (x, y) is the pixel (2x, 862 - 2y)), a fresh data folder,
#                                 the program started on it and its window waited for
#   e2e_restart                   quits the program and starts it again on the same data folder
#   e2e_step NAME                 names the step that the next failure reports; a failure also saves
#                                 the screen as OUTDIR/failed-NAME.png (the name made a file name)
#   e2e_click X Y                 a left click at the design point (x, y) (y up, as the scenes place things)
#   e2e_drag X1 Y1 X2 Y2          press at one design point, move in steps, release at the other
#
# What a script presses it finds by name in the program's scene description (the file
# OUTDIR/scene.txt, kept up to date by the program while KODARA_SCENE_DESCRIPTION names it): a first
# line "scene KIND SERIAL", then one line per visible node that has a name or takes touches, fields
# separated by tabs: name, kind, left, bottom, width, height (design points, y up, the part on the
# screen), the names of its named ancestors joined by "/", text. A NAME below is the node's name, or
# "OUTER/.../NAME" for a node inside named ancestors (in that order, not necessarily next to each
# other); "*" in a part stands for any text. N picks the Nth node that fits, in draw order (default 1).
#   e2e_node NAME [N]             the node's line of the scene description; empty when it is not there
#   e2e_box NAME [N]              "left bottom right top" (design points, whole numbers); fails when none
#   e2e_point NAME [N]            "x y", the middle of the node; fails when there is none
#   e2e_text NAME [N]             the node's text
#   e2e_count NAME                how many nodes fit NAME
#   e2e_scene                     the kind of the running scene (for example HomeScene)
#   e2e_wait_for NAME [SECONDS] [N]
#                                 waits until the node is there and at rest (its box the same in two
#                                 looks a quarter of a second apart); default 20 s
#   e2e_wait_gone NAME [SECONDS]  waits until no node fits NAME
#   e2e_wait_scene KIND [SECONDS] waits until the running scene is of the kind
#   e2e_press NAME [N]            waits until no busy box ("Loading...") stands and for the node
#                                 (e2e_wait_for), and clicks its middle
#   e2e_type TEXT / e2e_key KEY   typed text, or one key by its X name (Return, BackSpace, Escape)
#   e2e_retype TEXT               empties the open keyboard's text, types TEXT and closes it with Return
#   e2e_shot NAME                 a screenshot OUTDIR/NN-NAME.png of the whole display; prints its path
#   e2e_pixel FILE X Y            the colour "r,g,b" at a design point of a screenshot
#   e2e_expect_pixel NAME X Y R G B [TOLERANCE]
#                                 takes a screenshot and fails unless the pixel is within the tolerance
#   e2e_wait_pixel NAME X Y R G B [SECONDS]
#                                 waits until the pixel has the colour (screenshots every 0.25 s)
#   e2e_colour_box FILE X Y W H R G B
#                                 the box "left bottom right top" in design points of the pixels of about
#                                 the colour inside the box of design points X Y W H; empty when none
#   e2e_blocks FILE X Y W H R G B the boxes "left bottom right top" of the pieces of about the colour
#                                 inside the box (a piece covers 250 points or more), one a line, the
#                                 highest first
#   e2e_share FILE X Y W H R G B  the share (of 1000) of the box's pixels of about the colour
#   e2e_runs FILE X1 Y1 X2 Y2 R G B
#                                 the runs of pixels of about the colour along the row (Y1 = Y2) or the
#                                 column (X1 = X2) from the first point to the second: "from to" in
#                                 design points, one run a line (runs shorter than 6 pixels are left out)
#   e2e_box_changed FILE1 FILE2 X Y W H
#                                 whether two screenshots differ inside a box (more than a few pixels)
#   e2e_wait_still NAME X Y W H [SECONDS]
#                                 waits until two screenshots in a row are the same inside the box (a
#                                 slide or a scroll has ended); leaves the last one's path in E2E_STILL
#   e2e_quit                      Escape on the screen where it ends the program; fails unless the
#                                 program ends within 20 s with status 0
#   e2e_show_setting ENTRY        pages the settings menu from its top until its entry ENTRY is in view
#   e2e_unlock SEQUENCE NAME      taps the four quadrants of the screen (1 top left, 2 top right, 3 bottom
#                                 left, 4 bottom right, away from the buttons) in the order of the hidden
#                                 unlock sequence (the setting unlockSequence), quickly, until NAME comes
#                                 (tried three times)
#   e2e_developer_settings        taps the start screen's mascots in the hidden developer order, all eight
#                                 within four seconds, until the developer settings come (tried three times)
#   e2e_answer_file_dialog PATH   the program's file dialogs answer PATH from now on (a script named
#                                 zenity first on the program's PATH prints it)
#   e2e_sanitizer_clean           fails when the program's output holds a sanitizer's report
#   e2e_stop                      ends the program and the display (also run on exit)

E2E_WIDTH=1600
E2E_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_HEIGHT=862
E2E_STEP="start"
E2E_SHOTS=0
E2E_LAST_SHOT=""

e2e_fail() {
    echo "e2e: step \"$E2E_STEP\" failed: $*" >&2
    # Shots taken in a command substitution leave no trace in E2E_LAST_SHOT: the newest file tells.
    local newest failed
    newest=$(find "$E2E_OUT" -maxdepth 1 -name '[0-9]*.png' 2>/dev/null | sort | tail -n 1)
    [ -n "$newest" ] && E2E_LAST_SHOT=$newest
    [ -n "$E2E_LAST_SHOT" ] && echo "e2e: last screenshot: $E2E_LAST_SHOT" >&2
    # The screen as the step left it, named after the step.
    failed=$(e2e_step_file "failed" png)
    if [ -n "${DISPLAY:-}" ] && [ -d "${E2E_OUT:-}" ] && import -window root "$failed" 2>/dev/null; then
        echo "e2e: the failed step's screenshot: $failed" >&2
    fi
    [ -f "$E2E_OUT/program.log" ] && { echo "e2e: the program's last output:" >&2; tail -n 20 "$E2E_OUT/program.log" >&2; }
    exit 1
}

e2e_arguments() {
    root=$(cd "$E2E_LIB/../.." && pwd)
    binary=${2:-$root/build/release/bin/kodara}
    outdir=$(realpath -m "${3:-$root/build/e2e/$1}")
    [ -x "$binary" ] || { echo "e2e: no program at $binary" >&2; exit 1; }
}

e2e_step() { E2E_STEP="$1"; echo "e2e: $1 (at $(( $(date +%s) - ${E2E_STARTED:-$(date +%s)} )) s)"; }
# OUTDIR/PREFIX-STEP.SUFFIX, the step's name made a file name (letters, digits and dashes, 60 at most).
e2e_step_file() {   # PREFIX SUFFIX
    local name=${E2E_STEP//[^A-Za-z0-9]/-}
    echo "${E2E_OUT:-.}/$1-${name:0:60}.$2"
}

e2e_launch() {
    (cd "$E2E_DATA" && PATH="$E2E_OUT/dialogs:$PATH" HOME="$E2E_DATA/home" XDG_DATA_HOME="$E2E_DATA/data" XDG_CONFIG_HOME="$E2E_DATA/config" \
        ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy \
        KODARA_SCENE_DESCRIPTION="$E2E_OUT/scene.txt" \
        LSAN_OPTIONS="suppressions=$E2E_LIB/../support/lsan.supp:print_suppressions=0" UBSAN_OPTIONS=print_stacktrace=1 \
        exec "$E2E_BINARY" >>"$E2E_OUT/program.log" 2>&1) &
    E2E_PID=$!
    local waited=0
    until E2E_WINDOW=$(xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null | head -n 1) && [ -n "$E2E_WINDOW" ]; do
        kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the program ended before it showed a window"
        sleep 0.2
        waited=$((waited + 1))
        # A sanitizer build on a busy machine may take long to come up.
        [ $waited -lt 450 ] || e2e_fail "no window after 90 s"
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
    E2E_STARTED=$(date +%s)
    mkdir -p "$E2E_DATA/home" "$E2E_DATA/data" "$E2E_DATA/config"
    # Xvfb takes the first free display number itself and writes it to the file once it listens, so
    # scripts started side by side never share a display.
    local number="$E2E_OUT/display" waited=0
    Xvfb -displayfd 3 -screen 0 "${E2E_WIDTH}x${E2E_HEIGHT}x24" -nolisten tcp 3>"$number" >"$E2E_OUT/xvfb.log" 2>&1 &
    E2E_XVFB=$!
    trap e2e_stop EXIT
    until [ -s "$number" ] && grep -q '^[0-9]' "$number"; do
        kill -0 "$E2E_XVFB" 2>/dev/null || e2e_fail "the X display did not start"
        sleep 0.1
        waited=$((waited + 1))
        [ $waited -lt 100 ] || e2e_fail "the X display did not start"
    done
    export DISPLAY=":$(head -n 1 "$number")"
    until xdotool getdisplaygeometry >/dev/null 2>&1; do
        sleep 0.1
        waited=$((waited + 1))
        [ $waited -lt 200 ] || e2e_fail "the X display did not start"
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

# The lines of the scene description whose node fits NAME, the Nth only when N is given.
e2e_nodes() {   # NAME [N]
    [ -f "$E2E_OUT/scene.txt" ] || return 0
    awk -F '\t' -v want="$1" -v nth="${2:-0}" '
        function glob(text,   p) {
            p = text
            gsub(/[].[\\^$+?(){}|]/, "\\\\&", p)
            gsub(/\*/, ".*", p)
            return "^" p "$"
        }
        BEGIN { parts = split(want, part, "/"); for (i = 1; i <= parts; i++) pattern[i] = glob(part[i]) }
        NR == 1 { next }
        $1 ~ pattern[parts] {
            count = split($7, outer, "/"); j = 1
            for (i = 1; i <= count && j < parts; i++) if (outer[i] ~ pattern[j]) j++
            if (j < parts) next
            if (nth == 0) print
            else if (++found == nth) { print; exit }
        }' "$E2E_OUT/scene.txt"
}
e2e_node() { e2e_nodes "$1" "${2:-1}"; }
e2e_count() { e2e_nodes "$1" | wc -l; }
e2e_scene() { [ -f "$E2E_OUT/scene.txt" ] && awk -F '\t' 'NR == 1 { print $2; exit }' "$E2E_OUT/scene.txt"; }
e2e_box() {   # NAME [N]
    local line
    line=$(e2e_node "$1" "${2:-1}")
    [ -n "$line" ] || e2e_fail "no \"$1\" on the screen (scene $(e2e_scene))"
    awk -F '\t' '{ printf "%d %d %d %d\n", $3 + 0.5, $4 + 0.5, $3 + $5 + 0.5, $4 + $6 + 0.5 }' <<<"$line"
}
e2e_point() {   # NAME [N]
    local line
    line=$(e2e_node "$1" "${2:-1}")
    [ -n "$line" ] || e2e_fail "no \"$1\" on the screen (scene $(e2e_scene))"
    awk -F '\t' '{ printf "%d %d\n", $3 + $5 / 2, $4 + $6 / 2 }' <<<"$line"
}
e2e_text() { e2e_node "$1" "${2:-1}" | cut -f 8; }

e2e_wait_for() {   # NAME [SECONDS] [N]
    local deadline=$(( $(date +%s) + ${2:-20} )) before="" now
    while :; do
        e2e_alive
        now=$(e2e_node "$1" "${3:-1}" | cut -f 1-6)
        [ -n "$now" ] && [ "$now" = "$before" ] && return 0
        [ "$(date +%s)" -lt "$deadline" ] || { e2e_shot "no-${1//[^A-Za-z0-9]/-}" >/dev/null; e2e_fail "\"$1\" did not come (scene $(e2e_scene))"; }
        before=$now
        sleep 0.25
    done
}

e2e_wait_gone() {   # NAME [SECONDS]
    local deadline=$(( $(date +%s) + ${2:-10} ))
    while [ -n "$(e2e_node "$1")" ]; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || { e2e_shot "still-${1//[^A-Za-z0-9]/-}" >/dev/null; e2e_fail "\"$1\" did not go"; }
        sleep 0.2
    done
}

e2e_wait_scene() {   # KIND [SECONDS]
    local deadline=$(( $(date +%s) + ${2:-20} ))
    until [ "$(e2e_scene)" = "$1" ]; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || { e2e_shot "not-$1" >/dev/null; e2e_fail "the screen is $(e2e_scene), not $1"; }
        sleep 0.2
    done
}

e2e_press() {   # NAME [N]
    # A busy box ("Loading...") takes every touch while it stands.
    e2e_wait_gone busy 60
    e2e_wait_for "$1" 20 "${2:-1}"
    # shellcheck disable=SC2046
    e2e_click $(e2e_point "$1" "${2:-1}")
}

e2e_type() { e2e_alive; xdotool type --delay 60 -- "$1" || e2e_fail "cannot type"; sleep 0.3; }
e2e_key() { e2e_alive; xdotool key "$1" || e2e_fail "cannot press $1"; sleep 0.3; }
e2e_retype() {   # TEXT
    e2e_alive
    xdotool key --delay 20 --repeat 40 BackSpace || e2e_fail "cannot press BackSpace"
    e2e_type "$1"
    e2e_key Return
    sleep 0.5
}

e2e_shot() {
    # Counted from the files, so that shots taken in a command substitution are numbered as well.
    E2E_SHOTS=$(( $(find "$E2E_OUT" -maxdepth 1 -name '*.png' | wc -l) + 1 ))
    local file
    file=$(printf '%s/%02d-%s.png' "$E2E_OUT" "$E2E_SHOTS" "$1")
    # The fastest compression: screenshots are written sooner, if a little larger.
    import -window root -quality 10 "$file" 2>/dev/null || e2e_fail "cannot take a screenshot"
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

e2e_colour_box() {   # FILE X Y W H R G B
    local box
    box=$(convert "$1" -crop "$(( $4 * 2 ))x$(( $5 * 2 ))+$(( $2 * 2 ))+$(( E2E_HEIGHT - ($3 + $5) * 2 ))" +repage \
        -fuzz 6% -fill black +opaque "rgb($6,$7,$8)" -fill white -opaque "rgb($6,$7,$8)" -format '%@' info: 2>/dev/null)
    [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 0
    local bw=${BASH_REMATCH[1]} bh=${BASH_REMATCH[2]} bx=${BASH_REMATCH[3]} by=${BASH_REMATCH[4]}
    [ "$bw" -gt 4 ] && [ "$bh" -gt 4 ] || return 0
    echo $(( $2 + bx / 2 )) $(( $3 + $5 - (by + bh) / 2 )) $(( $2 + (bx + bw) / 2 )) $(( $3 + $5 - by / 2 ))
}

e2e_share() {   # FILE X Y W H R G B
    convert "$1" -crop "$(( $4 * 2 ))x$(( $5 * 2 ))+$(( $2 * 2 ))+$(( E2E_HEIGHT - ($3 + $5) * 2 ))" +repage \
        -fuzz 10% -fill black +opaque "rgb($6,$7,$8)" -fill white -opaque "rgb($6,$7,$8)" -colorspace gray \
        -format '%[fx:int(1000*mean)]' info:
}

e2e_box_changed() {   # FILE1 FILE2 X Y W H
    local crop="$(( $5 * 2 ))x$(( $6 * 2 ))+$(( $3 * 2 ))+$(( E2E_HEIGHT - ($4 + $6) * 2 ))" diff
    convert "$1" -crop "$crop" +repage "png:$E2E_OUT/box-a.tmp"
    convert "$2" -crop "$crop" +repage "png:$E2E_OUT/box-b.tmp"
    diff=$(compare -metric AE -fuzz 10% "png:$E2E_OUT/box-a.tmp" "png:$E2E_OUT/box-b.tmp" null: 2>&1 || true)
    rm -f "$E2E_OUT/box-a.tmp" "$E2E_OUT/box-b.tmp"
    [ "${diff%%.*}" -gt 20 ] 2>/dev/null
}

e2e_show_setting() {   # ENTRY
    local _
    [ -n "$(e2e_node "settingsMenu/$1")" ] && return 0
    e2e_key Prior; e2e_key Prior
    for _ in 1 2 3 4 5; do
        sleep 0.4
        [ -n "$(e2e_node "settingsMenu/$1")" ] && return 0
        e2e_key Next
    done
    e2e_fail "the settings menu's entry \"$1\" cannot be brought into view"
}

e2e_developer_settings() {
    # The mascots from the left, and the developer order of their positions. A window just shown may drop
    # its first click; then the order is tapped again once the four seconds of the failed try have run out.
    local mascots=(gray black orange green pink blue purple) position point points=() try x y _
    e2e_wait_for WelcomeStartScene 90
    e2e_wait_for mascot_purple
    for position in 0 0 6 6 1 5 2 4; do points+=("$(e2e_point "mascot_${mascots[$position]}")"); done
    for try in 1 2 3; do
        e2e_alive
        for point in "${points[@]}"; do
            read -r x y <<<"$point"
            xdotool mousemove "$(e2e_px "$x")" "$(e2e_py "$y")" click 1 || e2e_fail "cannot click"
            sleep 0.15
        done
        for _ in $(seq 1 20); do
            [ -n "$(e2e_node SettingSceneDevelop)" ] && break 2
            sleep 0.3
        done
    done
    e2e_wait_for SettingSceneDevelop 20
    e2e_wait_for SettingSceneDevelop/ok
    sleep 0.5
}

e2e_unlock() {   # SEQUENCE NAME
    # The sequence must be done within nine seconds; a try's taps time out before the next.
    local i x y try _
    for try in 1 2 3; do
        e2e_alive
        for (( i = 0; i < ${#1}; i++ )); do
            case ${1:i:1} in
                1) x=150 y=420 ;;
                2) x=650 y=420 ;;
                3) x=250 y=8 ;;
                4) x=550 y=8 ;;
            esac
            xdotool mousemove "$(e2e_px $x)" "$(e2e_py $y)" click 1 || e2e_fail "cannot click"
            sleep 0.1
        done
        for _ in $(seq 1 20); do
            [ -n "$(e2e_node "$2")" ] && return 0
            sleep 0.5
        done
    done
    e2e_shot "no-${2//[^A-Za-z0-9]/-}" >/dev/null
    e2e_fail "the hidden sequence brought no \"$2\" ($try tries)"
}

e2e_answer_file_dialog() {   # PATH
    mkdir -p "$E2E_OUT/dialogs"
    printf '#!/bin/sh\necho "%s"\n' "$1" >"$E2E_OUT/dialogs/zenity"
    chmod +x "$E2E_OUT/dialogs/zenity"
}

e2e_sanitizer_clean() {
    ! grep -qE 'ERROR: (Address|Leak|Thread)Sanitizer|runtime error:' "$E2E_OUT/program.log" 2>/dev/null ||
        e2e_fail "the program's output holds a sanitizer's report"
}

e2e_runs() {   # FILE X1 Y1 X2 Y2 R G B
    python3 - "$@" "$E2E_HEIGHT" <<'PY'
import subprocess, sys
path, x1, y1, x2, y2, r, g, b, height = sys.argv[1], *map(int, sys.argv[2:])
px1, px2, py1, py2 = 2 * x1, 2 * x2, height - 2 * y1, height - 2 * y2
left, top = min(px1, px2), min(py1, py2)
w, h = abs(px2 - px1) + 1, abs(py2 - py1) + 1
out = subprocess.run(["convert", path, "-crop", f"{w}x{h}+{left}+{top}", "+repage", "-depth", "8", "rgb:-"],
                     capture_output=True).stdout
pixels = [out[i:i + 3] for i in range(0, len(out) - 2, 3)]
if (px1 > px2) or (py1 > py2):
    pixels.reverse()
near = [abs(p[0] - r) <= 16 and abs(p[1] - g) <= 16 and abs(p[2] - b) <= 16 for p in pixels]
def design(i):
    if w > 1:
        return (px1 + (i if px2 >= px1 else -i)) // 2
    return (height - (py1 + (i if py2 >= py1 else -i))) // 2
start = None
for i, on in enumerate(near + [False]):
    if on and start is None:
        start = i
    elif not on and start is not None:
        if i - start >= 6:
            print(design(start), design(i - 1))
        start = None
PY
}

e2e_blocks() {   # FILE X Y W H R G B
    convert "$1" -crop "$(( $4 * 2 ))x$(( $5 * 2 ))+$(( $2 * 2 ))+$(( E2E_HEIGHT - ($3 + $5) * 2 ))" +repage \
        -fuzz 6% -fill black +opaque "rgb($6,$7,$8)" -fill white -opaque "rgb($6,$7,$8)" \
        -define connected-components:verbose=true -define connected-components:area-threshold=1000 \
        -connected-components 4 null: 2>/dev/null |
        awk -v x="$2" -v top="$(( $3 + $5 ))" '$NF == "srgb(255,255,255)" && split($2, b, /[x+]/) == 4 {
            printf "%d %d %d %d\n", x + b[3] / 2, top - (b[4] + b[2]) / 2, x + (b[3] + b[1]) / 2, top - b[4] / 2 }' |
        sort -k4,4nr -k1,1n
}

e2e_wait_still() {   # NAME X Y W H [SECONDS]
    local deadline=$(( $(date +%s) + ${6:-10} )) previous="" shot crop
    crop="$(( $4 * 2 ))x$(( $5 * 2 ))+$(( $2 * 2 ))+$(( E2E_HEIGHT - ($3 + $5) * 2 ))"
    while :; do
        e2e_alive
        shot=$(e2e_shot "$1")
        convert "$shot" -crop "$crop" +repage "png:$E2E_OUT/still-b.tmp"
        if [ -n "$previous" ] && compare -metric AE "png:$E2E_OUT/still-a.tmp" "png:$E2E_OUT/still-b.tmp" null: 2>/dev/null; then
            rm -f "$shot" "$E2E_OUT/still-a.tmp" "$E2E_OUT/still-b.tmp"
            E2E_STILL=$previous
            return 0
        fi
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the screen did not come to rest"
        # The newest shot takes the place of the one before, so that the numbers stay in a row.
        [ -n "$previous" ] && mv "$shot" "$previous" || previous=$shot
        mv "$E2E_OUT/still-b.tmp" "$E2E_OUT/still-a.tmp"
        sleep 0.2
    done
}

e2e_quit() {
    e2e_alive
    xdotool key Escape || e2e_fail "cannot press Escape"
    # Ending takes a while under a sanitizer, which looks for leaks first.
    local waited=0 status
    while kill -0 "$E2E_PID" 2>/dev/null; do
        [ $waited -lt 100 ] || { e2e_shot not-ended >/dev/null; e2e_fail "Escape did not end the program"; }
        sleep 0.2
        waited=$((waited + 1))
    done
    wait "$E2E_PID"
    status=$?
    E2E_PID=""
    [ "$status" -eq 0 ] || e2e_fail "the program ended with status $status"
}
