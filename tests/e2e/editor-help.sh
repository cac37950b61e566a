#!/usr/bin/env bash
# The help buttons of the pose, backdrop and sound editors, in English and then in Japanese: each editor's
# hint button opens the hints viewer (a window titled "Hints") on its help pictures, the right arrow goes
# to the next page and Escape closes it; the backdrop editor's settings have a help button that opens the
# backdrop's help page. The pictures and pages are looked at in the screenshots.
#
#   tests/e2e/editor-help.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/editor-help)
#
# Needs Xvfb, xdotool and ImageMagick, and the hints viewer "Hints" beside the program. Every screenshot
# stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

e2e_arguments editor-help "$@"

make_work() {   # FOLDER
    convert -size 100x80 xc:"rgb(230,80,60)" -fill "rgb(60,90,220)" -draw "rectangle 50,0 99,79" "$E2E_OUT/kite.png"
    e2e_write_work "$1" "Help Day" Kite "$E2E_OUT/kite.png" '[]' '{"cameraEnabled":1,"recorderEnabled":"1"}' 400 200
}

# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

[ -x "$(dirname "$binary")/Hints" ] || e2e_fail "no hints viewer beside $binary"

# The hints viewer's window, waited for.
hints_window() {
    local deadline=$(( $(date +%s) + 20 )) id
    until id=$(xdotool search --name '^Hints$' 2>/dev/null | head -n 1) && [ -n "$id" ]; do
        [ "$(date +%s)" -lt "$deadline" ] || { e2e_shot no-hints >/dev/null; e2e_fail "the hints viewer did not open"; }
        sleep 0.25
    done
    echo "$id"
}

# The hint button opens the viewer: its first page and the next are shot, then Escape closes it.
show_hints() {   # WHAT
    e2e_press hint
    local id
    id=$(hints_window) || exit 1
    sleep 1
    xdotool windowmove "$id" 0 0 >/dev/null 2>&1 || true
    xdotool windowactivate "$id" >/dev/null 2>&1 || xdotool windowfocus "$id" >/dev/null 2>&1 || true
    sleep 0.5
    e2e_shot "hints-$1-1" >/dev/null
    xdotool mousemove 800 300 click 1
    sleep 0.7
    e2e_shot "hints-$1-2" >/dev/null
    # Escape to the viewer's window, never to the program's: the focus to the viewer, then Escape typed
    # through the server's test input, press and release alike. (Sent with --window, the press went as
    # test input while the viewer had the focus, the viewer ended on it, and the release, sent when the
    # focus had left, went as an event to the window that was gone: the server kept Escape held down,
    # and the next viewer, given the focus, took the held key for a press and ended at once.)
    xdotool windowfocus --sync "$id" key Escape >/dev/null 2>&1
    local tries=0
    while xdotool search --name '^Hints$' >/dev/null 2>&1; do
        tries=$(( tries + 1 ))
        [ $tries -lt 40 ] || e2e_fail "Escape did not close the hints viewer"
        # An Escape the viewer did not take is typed once more.
        [ $tries -eq 12 ] && xdotool windowfocus --sync "$id" key Escape >/dev/null 2>&1
        sleep 0.25
    done
    xdotool windowactivate "$E2E_WINDOW" >/dev/null 2>&1 || true
    sleep 0.5
}

walk_help() {   # LANGUAGE
    e2e_step "the pose editor's hint button shows the pose editor's help pictures ($1)"
    e2e_press sprite:Kite
    e2e_press picture
    e2e_wait_for CharacterEditorScene/pose-settings
    show_hints "pose-$1"
    e2e_press back
    e2e_wait_title "Help Day" 10

    e2e_step "the sound editor's hint button shows the sound editor's help pictures ($1)"
    e2e_press sound
    e2e_wait_for SoundEditorScene/Record
    show_hints "sound-$1"
    e2e_press back
    e2e_wait_title "Help Day" 10
    e2e_press closeCode

    e2e_step "the backdrop editor's hint button and its settings' help ($1)"
    e2e_press backdrop
    e2e_press picture
    e2e_wait_for CharacterEditorScene/pose-settings
    show_hints "backdrop-$1"
    e2e_press pose-settings
    e2e_wait_for pose-settings-dialog
    e2e_press pose-settings-dialog/help
    e2e_wait_for SettingSceneAbout
    sleep 0.5
    e2e_shot "backdrop-help-page-$1" >/dev/null
    e2e_key Escape
    e2e_wait_for pose-settings-dialog
    e2e_key Escape
    e2e_wait_gone pose-settings-dialog
    e2e_press back
    e2e_wait_title "Help Day" 10
    e2e_press closeCode
}

e2e_start "$binary" "$outdir"
reach_coding_screen "Help Day"
walk_help en

kill "$E2E_PID" 2>/dev/null
wait "$E2E_PID" 2>/dev/null
# The language the program keeps among its defaults: 9, Japanese.
python3 - "$E2E_DATA/data/kodara/UserDefault.json" <<'PY' || e2e_fail "cannot choose Japanese"
import json, sys
path = sys.argv[1]
data = json.load(open(path))
data["lang"] = "9"
json.dump(data, open(path, "w"))
PY
e2e_launch
reopen_coding_screen "Help Day"
walk_help ja

e2e_sanitizer_clean
echo "e2e: editor help passed; screenshots in $outdir"
