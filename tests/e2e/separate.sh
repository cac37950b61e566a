#!/usr/bin/env bash
# Separate and Restore on the coding screen, as a learner meets them in a puzzle work: the round buttons
# stand in the lower right beside the run button, Restore only once there is a snapshot to restore
# from. Separate asks first, then saves the work's snapshot, takes the start program apart into its
# single blocks (the count is told) and shows the pieces below the first block, two to a row; the saved
# document holds four programs of one block each.
# Restore asks first, then puts the work back from the snapshot: the document holds the whole program
# again and the code shows it as one column.
#
#   tests/e2e/separate.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/separate)
#
# Needs Xvfb, xdotool, ImageMagick and python3. Every screenshot stays in OUTDIR; a failure names its step.
# The way to the coding screen is the coding screen's own (tests/e2e/coding-route.sh).
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

e2e_arguments separate "$@"

# The buttons (design points): Separate and Restore left of the run button, "OK" of the dialogs.
separate_x=680
restore_x=610
buttons_y=35
ok_x=400
ok_y=165
icon_grey="60 69 73"   # the buttons' icons
# The ball's icon, the first in the sprite list.
ball_x=40
ball_y=376

# The number of programs of the ball in the saved document and the calls of each, one line per program.
programs_of() {   # DOCUMENT
    python3 - "$1" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
for character in doc.get("characters", []):
    for program in character.get("programs", []):
        if program.get("attributes", {}).get("type") == "program":
            print(";".join(call.get("call", "") for call in program.get("program", [])))
PY
}
# Whether a round button's dark icon stands at the design point of a screenshot.
icon_at() {   # FILE X
    e2e_close_to "$(e2e_pixel "$1" "$2" $buttons_y)" $icon_grey 20
}
attribute_of() {   # DOCUMENT KEY
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["attributes"].get(sys.argv[2], ""))' "$1" "$2"
}

# The work: a puzzle ball whose start program moves twice and speaks.
make_work() {   # FOLDER
    convert -size 80x80 xc:none -fill "rgb(230,80,60)" -draw "circle 40,40 40,4" "$E2E_OUT/ball.png"
    e2e_write_work "$1" "Puzzle Ball" Ball "$E2E_OUT/ball.png" \
        '[{"attributes":{"type":"program","x":"-480","y":"-820"},"program":[{"call":"~onStart","callArgs":[]},{"call":"@moveTo","callArgs":["400","100"]},{"call":"@moveTo","callArgs":["600","100"]},{"call":"@say","callArgs":["Done!","30"]}]}]' \
        '{"canScrap":"1"}'
}

# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

e2e_start "$binary" "$outdir"
reach_coding_screen "Puzzle Ball"
document="$E2E_WORK_FOLDER/project.json"
id=${E2E_WORK_FOLDER##*/project}
snapshot="$(e2e_users_folder)/mika/userdata/snapshots/project$id.zip"
whole=$(programs_of "$document")
[ "$whole" = "~onStart;@moveTo;@moveTo;@say" ] || e2e_fail "the work does not start whole: $whole"

e2e_step "before a snapshot only Separate stands beside Run: there is nothing to restore yet"
shot=$(e2e_shot nothing-to-restore)
icon_at "$shot" $separate_x || e2e_fail "no Separate button"
icon_at "$shot" $restore_x && e2e_fail "a Restore button with nothing to restore from"

e2e_step "the code shows the whole program"
e2e_press sprite:Ball
sleep 1.5
e2e_shot code-whole >/dev/null

e2e_step "Separate asks first"
e2e_click $separate_x $buttons_y
sleep 1
e2e_shot separate-asks >/dev/null

e2e_step "OK saves the snapshot and takes the program apart into four pieces"
marker="$E2E_OUT/before-separate"
touch "$marker"
sleep 1
e2e_click $ok_x $ok_y
sleep 2.5
e2e_shot separate-told >/dev/null
[ -f "$snapshot" ] || e2e_fail "no snapshot at $snapshot"
[ "$document" -nt "$marker" ] || e2e_fail "the work was not saved after it was taken apart"
pieces=$(programs_of "$document" | sort | tr '\n' ' ')
[ "$pieces" = "@moveTo @moveTo @say ~onStart " ] || e2e_fail "the saved pieces are \"$pieces\""
[ "$(attribute_of "$document" scrapped)" = "1" ] || e2e_fail "the work is not marked as taken apart"

e2e_step "OK on the count shows the pieces afresh"
e2e_click $ok_x $ok_y
sleep 2.5
e2e_press sprite:Ball
sleep 1.5
e2e_shot code-pieces >/dev/null

e2e_step "Restore asks first"
e2e_press back   # Back closes the code
sleep 1.5
shot=$(e2e_shot restore-offered)
icon_at "$shot" $restore_x || e2e_fail "no Restore button once the snapshot was saved"
e2e_click $restore_x $buttons_y
sleep 1
e2e_shot restore-asks >/dev/null

e2e_step "OK puts the whole program back from the snapshot"
sleep 1
e2e_click $ok_x $ok_y
sleep 3
restored=$(programs_of "$document")
[ "$restored" = "$whole" ] || e2e_fail "the restored work holds \"$restored\""
[ "$(attribute_of "$document" scrapped)" = "" ] || e2e_fail "the restored work is still marked as taken apart"
[ -f "$snapshot" ] || e2e_fail "the restore took the snapshot away"
e2e_press sprite:Ball
sleep 1.5
e2e_shot code-restored >/dev/null

e2e_stop
echo "e2e: separate passed; screenshots in $outdir"
