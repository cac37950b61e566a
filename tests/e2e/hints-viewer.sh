#!/usr/bin/env bash
# The hints viewer in the window: the coding screen's Hint starts the viewer, and a second Hint while the
# viewer's window is open starts no second viewer but brings that window to the front and gives it the
# focus. The program looks for its companion programs beside itself, so it runs here from a folder of its
# own: a link of the built program, its resources, and a stand-in viewer "Hints" that notes each start
# and opens a window titled "Hints" (xmessage).
#
#   tests/e2e/hints-viewer.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/hints-viewer)
#
# Needs Xvfb, xdotool, xmessage and ImageMagick. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

e2e_arguments hints-viewer "$@"

app="$outdir-app"
rm -rf "$app"
mkdir -p "$app"
ln "$binary" "$app/kodara" 2>/dev/null || cp "$binary" "$app/kodara"
ln -s "$(dirname "$(realpath "$binary")")/resources" "$app/resources"
cat >"$app/Hints" <<'SH'
#!/bin/sh
echo "$1" >>"$(dirname "$0")/hints-starts"
exec xmessage -title Hints -geometry 320x120+80+560 "The hints of this work"
SH
chmod +x "$app/Hints"

make_work() {   # FOLDER
    convert -size 40x40 xc:"rgb(60,90,220)" "$E2E_OUT/box.png"
    e2e_write_work "$1" "Hint Day" Box "$E2E_OUT/box.png" '[]' '{}' 100 100
    python3 - "$1/project.json" <<'PY'
import json, sys
project = json.load(open(sys.argv[1]))
project["movies"] = ["hint-first-steps.mp4"]
json.dump(project, open(sys.argv[1], "w"))
PY
}

# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

starts() { [ -f "$app/hints-starts" ] && wc -l <"$app/hints-starts" || echo 0; }
hints_window() { xdotool search --name '^Hints$' 2>/dev/null | head -n 1; }
focused() { xdotool getwindowfocus 2>/dev/null; }

e2e_start "$app/kodara" "$outdir"
reach_coding_screen "Hint Day"

e2e_step "Hint starts the viewer, which shows its window"
e2e_press hint
for _ in $(seq 1 50); do [ -n "$(hints_window)" ] && break; sleep 0.2; done
viewer=$(hints_window)
[ -n "$viewer" ] || e2e_fail "no window titled Hints after Hint"
[ "$(starts)" -eq 1 ] || e2e_fail "the viewer started $(starts) times"
grep -q 'hints.txt$' "$app/hints-starts" || e2e_fail "the viewer was not given the hints list: $(cat "$app/hints-starts")"
e2e_shot viewer-open >/dev/null

e2e_step "Kodara comes to the front again; Hint brings the open viewer forward without a second start"
xdotool windowraise "$E2E_WINDOW" windowfocus --sync "$E2E_WINDOW" >/dev/null 2>&1
[ "$(focused)" = "$E2E_WINDOW" ] || e2e_fail "the program's window did not take the focus back"
e2e_press hint
for _ in $(seq 1 25); do [ "$(focused)" = "$viewer" ] && break; sleep 0.2; done
[ "$(focused)" = "$viewer" ] || e2e_fail "the viewer's window was not given the focus ($(focused), not $viewer)"
# xwininfo lists the root's children from the top of the stack down.
top=$(xwininfo -root -children | awk '/^ +0x/ && !/has no name/ { print $1; exit }')
e2e_shot viewer-raised >/dev/null
[ "$(starts)" -eq 1 ] || e2e_fail "a second viewer started"
echo "e2e: the topmost named window is $top, the viewer is $(printf '0x%x' "$viewer")"
[ "$(printf '%d' "$top")" = "$viewer" ] || e2e_fail "the viewer's window is not at the top of the stack"

e2e_step "the viewer closes; the program goes on"
xdotool windowclose "$viewer" >/dev/null 2>&1 || kill "$(pgrep -f 'xmessage -title Hints' | head -n 1)" 2>/dev/null
sleep 1
e2e_alive
e2e_sanitizer_clean
rm -rf "$app"
echo "e2e: hints-viewer passed"
