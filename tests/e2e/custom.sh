#!/usr/bin/env bash
# A child's own block in the window: a tap on "make a block" in the cat's palette opens "Create block";
# "+Label" and "+Number" twice append the parts, a tap on each part types its name ("hop", "x", "x");
# OK puts the new block in the palette and its "hop" program (its header naming the arguments x and
# x(2)) in the block area; a move block joins the program and takes the two argument reporters; the start
# block and the new block, given 600 and 300, make the start program; Run moves the cat to (600, 300);
# Back saves the work with the definition and both programs; opened again, the block and its program
# are there and Run moves the cat again.
#
#   tests/e2e/custom.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/custom)
#
# Needs Xvfb, xdotool, ImageMagick and python3. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

e2e_arguments custom "$@"

area_x=344
area_w=456
# The new block by name: its definition id is "def" and the time it was made; its header in the block
# area comes first, its call in the start program second.
hop="blockArea/block:def1*"

make_work() { make_cat_work "$1" "Hop Cat" '["~onStart","@moveTo","defineAction"]'; }   # FOLDER

# shellcheck source=tests/e2e/cat-route.sh
. "$here/cat-route.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

e2e_start "$binary" "$outdir"
reach_coding_screen "Hop Cat"

e2e_step "a tap on the cat opens its code with the palette"
open_cat_code sprite-list cat-code
e2e_wait_for palette/block:defineAction

e2e_step "a tap on \"make a block\" opens \"Create block\""
e2e_press palette/block:defineAction
e2e_wait_for dialog
shot=$(e2e_shot create-block)
e2e_close_to "$(e2e_pixel "$shot" 400 375)" 2 182 135 30 || e2e_fail "no green title bar of the dialog"

# The student's dialog: its content (550 x 280) from (125, 58); the block's top-left at (125, 308); the
# parameter buttons in rows of four cells 125 x 41 from (125, 262), OK at (651, 162).
button_x() { echo $(( 125 + 62 + 125 * $1 )); }
row_y=241
ok_x=651; ok_y=162

e2e_step "+Label and +Number twice append the parts"
e2e_click "$(button_x 0)" $row_y
e2e_click "$(button_x 2)" $row_y
e2e_click "$(button_x 2)" $row_y
sleep 0.5
shot=$(e2e_shot parts-added)
# The parts in the block's row, 285 high: the label, then the two numbers.
part_y=285
label_x=155; first_x=214; second_x=287
name_part() {   # X NAME STEP: the part at X is tapped, its text goes and the name is typed
    e2e_click "$1" $part_y
    sleep 0.7
    e2e_shot "keyboard-$3" >/dev/null
    local i
    for i in 1 2 3 4 5 6 7 8; do e2e_key BackSpace; done
    e2e_type_on_keyboard "$2"
    e2e_shot "typed-$3" >/dev/null
    e2e_close_keyboard
    sleep 0.7
}

e2e_step "a tap on each part types its name"
# From the right, so that a shorter name leaves the parts on its left where they were.
name_part $second_x x second
name_part $first_x x first
name_part $label_x hop label
shot=$(e2e_shot named)

e2e_step "OK puts the block in the palette and its program, named hop x x(2), in the block area"
e2e_click $ok_x $ok_y
e2e_wait_gone dialog
e2e_wait_for "$hop"
shot=$(e2e_shot confirmed)
header=$(e2e_box "$hop")
echo "e2e: the block's program at $header"

e2e_step "the block's program is moved into view"
read -r hx0 hy0 hx1 hy1 <<<"$header"
e2e_drag $(( hx0 + 12 )) $(( hy1 - 30 )) 372 300
e2e_wait_for "$hop"
shot=$(e2e_shot program-moved)
header=$(e2e_box "$hop")
read -r hx0 hy0 hx1 hy1 <<<"$header"
echo "e2e: the block's program at $header"

e2e_step "a move block joins the block's program"
# The palette's move block, taken 10 right of its edge and 22 below its top.
read -r px0 _ _ py1 <<<"$(e2e_box palette/block:@moveTo)"
e2e_drag $(( px0 + 10 )) $(( py1 - 22 )) $(( hx0 + 10 )) $(( hy0 - 14 ))
e2e_wait_for blockArea/block:@moveTo 5
shot=$(e2e_shot move-dropped)
move=$(e2e_box blockArea/block:@moveTo)
# The zoomed block area shifts the drop; the block is moved again until it stands under the header.
for dx in 0 8 16 24 32; do
    read -r mx0 my0 mx1 my1 <<<"$move"
    [ $(( mx0 - hx0 )) -ge -2 ] && [ $(( mx0 - hx0 )) -le 2 ] && break
    e2e_drag $(( mx0 + 30 )) $(( my1 - 20 )) $(( hx0 + 30 + dx )) $(( hy0 - 12 ))
    sleep 0.5
    e2e_wait_for blockArea/block:@moveTo 5
    shot=$(e2e_shot "move-again-$dx")
    move=$(e2e_box blockArea/block:@moveTo)
done
read -r mx0 my0 mx1 my1 <<<"$move"
[ $(( mx0 - hx0 )) -ge -2 ] && [ $(( mx0 - hx0 )) -le 2 ] || e2e_fail "the move block did not join the program"
echo "e2e: the move block at $move"

e2e_step "the header's argument reporters go into the move block's slots"
# The reporters x and x(2) in the header, each taken 8 right of its left edge; the y slot first: the x
# reporter widens the block.
drag_into() {   # REPORTER SLOT
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 <<<"$(e2e_box "$1")"
    # shellcheck disable=SC2046
    e2e_drag $(( x0 + 8 )) $(( (y0 + y1) / 2 )) $(e2e_point "$2")
    sleep 0.5
}
drag_into 'blockArea/block:$_x(2)' blockArea/slot:@moveTo:2
e2e_shot second-argument >/dev/null
drag_into 'blockArea/block:$_x' blockArea/slot:@moveTo:1
shot=$(e2e_shot arguments-placed)
filled=$(colour_box_in "$shot" 255 255 255 $(( mx0 + 60 )) $my0 120 $(( my1 - my0 )))
[ -z "$filled" ] || e2e_fail "a slot of the move block is still a number: $filled"

# A block leaves the palette when pulled sideways: across first, then down.
drag_out() {   # X1 Y1 X2 Y2
    local x1=$(e2e_px "$1") y1=$(e2e_py "$2") x2=$(e2e_px "$3") y2=$(e2e_py "$4") i
    xdotool mousemove "$x1" "$y1" sleep 0.1 mousedown 1 || e2e_fail "cannot press"
    for i in 1 2 3 4 5 6 7 8 9 10; do xdotool mousemove $(( x1 + (x2 - x1) * i / 10 )) "$y1" sleep 0.05; done
    for i in 1 2 3 4 5; do xdotool mousemove "$x2" $(( y1 + (y2 - y1) * i / 5 )) sleep 0.05; done
    xdotool mouseup 1 || e2e_fail "cannot release"
    sleep 0.5
}

e2e_step "the start block and the new block make the start program"
# Below the block's program: the start block's top-left at (560, 190).
# The palette's templates are taken 10 right of their edge, 10 below their top.
read -r px0 _ _ py1 <<<"$(e2e_box palette/block:~onStart)"
drag_out $(( px0 + 10 )) $(( py1 - 10 )) 570 171
e2e_wait_for blockArea/block:~onStart 5
shot=$(e2e_shot start-dropped)
start=$(e2e_box blockArea/block:~onStart)
read -r sx0 sy0 sx1 sy1 <<<"$start"
read -r px0 _ _ py1 <<<"$(e2e_box "palette/block:def1*")"
drag_out $(( px0 + 10 )) $(( py1 - 10 )) 610 78
e2e_wait_for "$hop" 5 2
shot=$(e2e_shot hop-dropped)
call=$(e2e_box "$hop" 2)
read -r cx0 cy0 cx1 cy1 <<<"$call"
e2e_drag $(( cx0 + 20 )) $(( cy1 - 20 )) $(( sx0 + 20 )) $(( sy0 - 12 ))
sleep 0.5
shot=$(e2e_shot hop-joined)
# Joined, the new block's purple stands right under the start block's left edge.
e2e_close_to "$(e2e_pixel "$shot" $(( sx0 + 8 )) $(( sy0 - 12 )))" 220 128 255 30 || e2e_fail "the new block did not join the start block"
call="$sx0 $(( sy0 - (cy1 - cy0) + 4 )) $(( sx0 + cx1 - cx0 )) $(( sy0 + 4 ))"
echo "e2e: the new block at $call under the start block at $start"

enter_number() {   # SLOT DIGITS: the slot tapped, its text removed, the digits tapped, OK
    e2e_press "$1"
    e2e_wait_for key:keyboard_backspace.png
    local i
    # shellcheck disable=SC2046
    for i in 1 2 3; do e2e_click $(e2e_point key:keyboard_backspace.png); done
    # shellcheck disable=SC2046
    for (( i = 0; i < ${#2}; i++ )); do e2e_click $(e2e_point "key:${2:i:1}"); done
    e2e_shot "digits-$2" >/dev/null
    e2e_press key:OK
    e2e_wait_gone key:OK
}

e2e_step "the new block in the program takes 600 and 300"
[ "$(e2e_count "blockArea/slot:def1*")" -eq 2 ] || e2e_fail "the new block has $(e2e_count "blockArea/slot:def1*") slots, not two"
enter_number "blockArea/slot:def1*:1" 600
shot=$(e2e_shot first-entered)
enter_number "blockArea/slot:def1*:2" 300
shot=$(e2e_shot arguments-entered)
[ "$(e2e_text "blockArea/slot:def1*:1")/$(e2e_text "blockArea/slot:def1*:2")" = 600/300 ] ||
    e2e_fail "the new block's slots do not show 600 and 300"

cat_on_stage() {   # FILE: the cat's middle "x y" on the stage filling the window
    local box
    box=$(colour_box_in "$1" $orange 100 0 600 431)
    [ -n "$box" ] && middle_of "$box"
}
check_run() {   # NAME
    e2e_press run
    sleep 2.5
    local shot at x y
    shot=$(e2e_shot "$1")
    at=$(cat_on_stage "$shot")
    [ -n "$at" ] || e2e_fail "no cat on the stage while running"
    read -r x y <<<"$at"
    echo "e2e: the cat stands at $at"
    [ "$x" -ge 560 ] && [ "$x" -le 640 ] && [ "$y" -ge 260 ] && [ "$y" -le 340 ] || e2e_fail "the cat did not hop to (600, 300)"
    e2e_press stop
    sleep 1
}

e2e_step "Run moves the cat to (600, 300) through the new block"
check_run running

e2e_step "Back saves the work with the block, its program and the start program"
e2e_leave_coding_screen
e2e_wait_gone busy 120
e2e_wait_for HomeSceneMine 30
e2e_shot saved >/dev/null
cp "$E2E_WORK_FOLDER/project.json" "$E2E_OUT/saved-project.json"
python3 - "$E2E_WORK_FOLDER/project.json" <<'PY' || e2e_fail "the saved work lacks the block or its programs"
import json, sys
cat = json.load(open(sys.argv[1]))["characters"][0]
# The block's definition record carries its DEFINE program; the start program is a program record.
blocks = [d for d in cat["programs"] if d["attributes"].get("definitionId", "").startswith("def")]
assert len(blocks) == 1, blocks
block = blocks[0]
block_id = block["attributes"]["definitionId"]
slots = [(p.get("value"), p.get("label")) for p in block["input"] if p["type"] == "inValue"]
assert slots == [("$_x", "x"), ("$_x(2)", "x(2)")], slots
assert [c["call"] for c in block["program"]] == ["@moveTo"], block["program"]
assert block["program"][0]["callArgs"] == ["$_x", "$_x(2)"], block["program"]
starts = [p["program"] for p in cat["programs"] if p.get("program") and p["program"][0]["call"] == "~onStart"]
assert starts and starts[0][1] == {"call": block_id, "callArgs": ["600", "300"]}, starts
print("e2e: saved", block_id, slots)
PY

e2e_step "opened again, the block and its program are there and Run moves the cat again"
e2e_restart
reopen_coding_screen "Hop Cat"
open_cat_code reopened reopened-code
[ -n "$(e2e_node "$hop")" ] || e2e_fail "no program of the block after opening again"
e2e_press back
sleep 1
check_run running-again

echo "e2e: custom blocks passed; screenshots in $outdir"
