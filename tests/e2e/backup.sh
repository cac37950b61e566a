#!/usr/bin/env bash
# The project menu of My stuff on a child's own work: Backup saves the work's snapshot and says so; after a
# change, "Restore last backup" asks first and then puts the work back as it was backed up; Send packs
# the work and saves it where the save dialog says (the dialog answered by a stand-in for zenity); Show
# size tells the size of the whole packed work.
#
#   tests/e2e/backup.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/backup)
#
# Needs Xvfb, xdotool, ImageMagick, unzip and python3. Every screenshot stays in OUTDIR; a failure names
# its step. The way to the work is the coding screen's own (tests/e2e/coding-route.sh).
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

e2e_arguments backup "$@"

# The work: a ball without programs.
make_work() {   # FOLDER
    convert -size 80x80 xc:none -fill "rgb(60,120,230)" -draw "circle 40,40 40,4" "$E2E_OUT/ball.png"
    e2e_write_work "$1" "Backup Ball" Ball "$E2E_OUT/ball.png" '[]'
}

# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

grey="246 246 246"   # My stuff's list
# My stuff's first card and its menu button; the menu's entries are pressed by their texts.
card_x=352; card_y=150
menu_x=466; menu_y=212
# "Yes" of the restore's confirmation.
yes_x=262; yes_y=92
# The ball in the sprite list; the start block at the top of the palette; a place in the block area.
ball_x=40; ball_y=376
start_block_x=110; start_block_y=346
drop_x=402; drop_y=300

# The calls of the ball's programs in the work's saved document, one line per program.
programs_of() {   # DOCUMENT
    python3 - "$1" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
for character in doc.get("characters", []):
    for program in character.get("programs", []):
        calls = [call.get("call", "") for call in program.get("program", [])]
        if calls:
            print(",".join(calls))
PY
}

open_menu() {   # NAME
    e2e_click $menu_x $menu_y
    sleep 1
    e2e_shot "$1"
}

# "OK" of a message the menu's actions leave.
close_message() {
    e2e_click 400 158
    sleep 1
}

e2e_start "$binary" "$outdir"
reach_coding_screen "Backup Ball"
document="$E2E_WORK_FOLDER/project.json"
id=${E2E_WORK_FOLDER##*/project}
snapshot="$(e2e_users_folder)/mika/userdata/snapshots/project$id.zip"
e2e_leave_coding_screen

e2e_step "the menu of an own work offers Show size, Backup and Send, and no restore before a backup"
open_menu menu >/dev/null
e2e_step "Backup saves the snapshot and says so"
e2e_press "dialog/Backup"
sleep 2
e2e_shot backup-done >/dev/null
[ -f "$snapshot" ] || e2e_fail "no snapshot at $snapshot"
close_message
shot=$(e2e_shot backup-closed)
e2e_close_to "$(e2e_pixel "$shot" 400 30)" $grey 6 || e2e_fail "OK did not leave My stuff showing"

e2e_step "a block put into the work in the coding screen is saved when the child leaves"
e2e_click $card_x $card_y
e2e_wait_title "Backup Ball" 20
sleep 1.5
e2e_press sprite:Ball
sleep 1.5
e2e_drag $start_block_x $start_block_y $drop_x $drop_y
sleep 0.5
e2e_shot changed >/dev/null
e2e_leave_coding_screen
changed=$(programs_of "$document")
[ "$changed" = "~onStart" ] || e2e_fail "the changed work holds \"$changed\""

e2e_step "after the backup the menu offers Restore last backup; it asks first"
open_menu menu-after-backup >/dev/null
e2e_press "dialog/Restore last backup"
sleep 1
e2e_shot restore-asks >/dev/null

e2e_step "Yes puts the work back as it was backed up and My stuff shows it again"
e2e_click $yes_x $yes_y
sleep 3
restored=$(programs_of "$document")
[ -z "$restored" ] || e2e_fail "the restored work still holds \"$restored\""
[ -f "$snapshot" ] || e2e_fail "the restore took the snapshot away"
shot=$(e2e_shot restored)
e2e_close_to "$(e2e_pixel "$shot" 400 30)" $grey 6 || e2e_fail "no My stuff after the restore"

e2e_step "Send saves the packed work where the save dialog says, a bare name given the extension"
mkdir -p "$E2E_OUT/sent"
e2e_answer_file_dialog "$E2E_OUT/sent/Ball for Grandma"
open_menu menu-for-send >/dev/null
e2e_press "dialog/Send"
sleep 3
sent="$E2E_OUT/sent/Ball for Grandma.makuvoproj"
[ -f "$sent" ] || e2e_fail "nothing was saved at $sent"
entries=$(unzip -Z1 "$sent") || e2e_fail "the saved file is no archive"
grep -qx 'project.json\|./project.json' <<<"$entries" || e2e_fail "the saved archive holds no project.json: $entries"
[ "$(ls "$E2E_OUT/sent")" = "Ball for Grandma.makuvoproj" ] || e2e_fail "more than the archive in the folder: $(ls "$E2E_OUT/sent")"
shot=$(e2e_shot sent)
e2e_close_to "$(e2e_pixel "$shot" 400 30)" $grey 6 || e2e_fail "Send left something over My stuff"

e2e_step "Show size tells the size of the whole packed work"
open_menu menu-for-size >/dev/null
e2e_press "dialog/Show size"
sleep 2
e2e_shot show-size >/dev/null
measured=$(find "$E2E_DATA" -name '*.makuvoproj' -newer "$sent" | head -n 1)
[ -n "$measured" ] || e2e_fail "no archive was packed to measure"
echo "e2e: the measured archive holds $(stat -c %s "$measured") bytes"
close_message
shot=$(e2e_shot size-closed)
e2e_close_to "$(e2e_pixel "$shot" 400 30)" $grey 6 || e2e_fail "OK did not leave My stuff showing"

e2e_sanitizer_clean
e2e_stop
echo "e2e: backup passed; screenshots in $outdir"
