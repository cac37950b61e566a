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
purple="220 128 255"   # the New group: custom blocks and their programs
motion="255 255 60"
pink="255 160 160"     # events

make_work() { make_cat_work "$1" "Hop Cat" '["~onStart","@moveTo","defineAction"]'; }   # FOLDER

# shellcheck source=tests/e2e/cat-route.sh
. "$here/cat-route.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

e2e_start "$binary" "$outdir"
reach_coding_screen "Hop Cat"

e2e_step "a tap on the cat opens its code with the palette"
open_cat_code sprite-list cat-code
template=$(colour_box_in "$shot" $purple $palette_x 0 $palette_w 431)
[ -n "$template" ] || e2e_fail "no \"make a block\" in the palette"
echo "e2e: make a block at $template"

e2e_step "a tap on \"make a block\" opens \"Create block\""
# shellcheck disable=SC2046
e2e_click $(middle_of "$template")
sleep 1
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
sleep 1
shot=$(e2e_shot confirmed)
header=$(colour_box_in "$shot" $purple $area_x 0 $area_w 380)
[ -n "$header" ] || e2e_fail "no program of the new block in the block area"
echo "e2e: the block's program at $header"

e2e_step "the block's program is moved into view"
read -r hx0 hy0 hx1 hy1 <<<"$header"
e2e_drag $(( hx0 + 12 )) $(( hy1 - 30 )) 372 300
sleep 0.5
shot=$(e2e_shot program-moved)
header=$(colour_box_in "$shot" $purple $area_x 0 $area_w 380)
[ -n "$header" ] || e2e_fail "the block's program left the block area"
read -r hx0 hy0 hx1 hy1 <<<"$header"
echo "e2e: the block's program at $header"

e2e_step "a move block joins the block's program"
# The palette's move block: its top-left at (90, 315); taken 10 right of its edge and 22 below its top.
e2e_drag 100 293 $(( hx0 + 10 )) $(( hy0 - 14 ))
sleep 0.5
shot=$(e2e_shot move-dropped)
move=$(colour_box_in "$shot" $motion $area_x 0 $area_w 380)
[ -n "$move" ] || e2e_fail "no move block in the block area"
# The zoomed block area shifts the drop; the block is moved again until it stands under the header.
for dx in 0 8 16 24 32; do
    read -r mx0 my0 mx1 my1 <<<"$move"
    [ $(( mx0 - hx0 )) -ge -2 ] && [ $(( mx0 - hx0 )) -le 2 ] && break
    e2e_drag $(( mx0 + 30 )) $(( my1 - 20 )) $(( hx0 + 30 + dx )) $(( hy0 - 12 ))
    sleep 0.5
    shot=$(e2e_shot "move-again-$dx")
    move=$(colour_box_in "$shot" $motion $area_x 0 $area_w 380)
    [ -n "$move" ] || e2e_fail "the move block left the block area"
done
read -r mx0 my0 mx1 my1 <<<"$move"
[ $(( mx0 - hx0 )) -ge -2 ] && [ $(( mx0 - hx0 )) -le 2 ] || e2e_fail "the move block did not join the program"
echo "e2e: the move block at $move"

e2e_step "the header's argument reporters go into the move block's slots"
# The reporters x and x(2) in the header, 36 below its top, 62 and 120 right of its edge; the move
# block's y slot 128 and its x slot 71 right of its edge, 30 below its top. The y slot first: the x
# reporter widens the block.
e2e_drag $(( hx0 + 120 )) $(( hy1 - 36 )) $(( mx0 + 128 + 10 )) $(( my1 - 30 ))
sleep 0.5
e2e_shot second-argument >/dev/null
e2e_drag $(( hx0 + 62 )) $(( hy1 - 36 )) $(( mx0 + 71 + 10 )) $(( my1 - 30 ))
sleep 0.5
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
drag_out 100 340 570 171
shot=$(e2e_shot start-dropped)
start=$(colour_box_in "$shot" $pink 350 0 450 205)
[ -n "$start" ] || e2e_fail "no start block in the block area"
read -r sx0 sy0 sx1 sy1 <<<"$start"
drag_out 100 197 610 78
shot=$(e2e_shot hop-dropped)
call=$(colour_box_in "$shot" $purple 350 0 450 $(( sy0 - 2 )))
[ -n "$call" ] || e2e_fail "the new block did not reach the block area"
read -r cx0 cy0 cx1 cy1 <<<"$call"
e2e_drag $(( cx0 + 20 )) $(( cy1 - 20 )) $(( sx0 + 20 )) $(( sy0 - 12 ))
sleep 0.5
shot=$(e2e_shot hop-joined)
# Joined, the new block's purple stands right under the start block's left edge.
e2e_close_to "$(e2e_pixel "$shot" $(( sx0 + 8 )) $(( sy0 - 12 )))" 220 128 255 30 || e2e_fail "the new block did not join the start block"
call="$sx0 $(( sy0 - (cy1 - cy0) + 4 )) $(( sx0 + cx1 - cx0 )) $(( sy0 + 4 ))"
echo "e2e: the new block at $call under the start block at $start"

# The centres "x y" of the white value slots of a block's row (its box), left to right.
slots_of() {   # FILE "BOX"
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 <<<"$2"
    python3 - "$1" "$x0" "$y0" "$x1" "$y1" "$E2E_HEIGHT" <<'PY'
import subprocess, sys
path, x0, y0, x1, y1, height = sys.argv[1], *map(int, sys.argv[2:])
y = height - (y0 + y1) + 24
row = subprocess.run(["convert", path, "-crop", f"{(x1 - x0) * 2}x1+{x0 * 2}+{y}", "+repage", "txt:-"],
                     capture_output=True, text=True).stdout.splitlines()[1:]
white = [all(float(v) > 235 for v in line.partition(":")[2].split("(")[1].split(")")[0].split(",")[:3]) for line in row]
start = None
for i, on in enumerate(white + [False]):
    if on and start is None:
        start = i
    elif not on and start is not None:
        if i - start >= 12:
            print(x0 + (start + i) // 4, (y0 + y1) // 2)
        start = None
PY
}
digit_x() { local d=$1; [ "$d" = 0 ] && d=10; echo $(( 94 + 53 * (d - 1) )); }
enter_number() {   # "X Y" DIGITS: the slot tapped, its text removed, the digits tapped, OK
    # shellcheck disable=SC2086
    e2e_click $1
    sleep 0.7
    local i
    for i in 1 2 3; do e2e_click 753 82; done
    for (( i = 0; i < ${#2}; i++ )); do e2e_click "$(digit_x "${2:i:1}")" 82; done
    e2e_shot "digits-$2" >/dev/null
    e2e_click 753 33
    sleep 0.7
}

e2e_step "the new block in the program takes 600 and 300"
mapfile -t slots < <(slots_of "$shot" "$call")
[ "${#slots[@]}" -ge 2 ] || e2e_fail "the new block has ${#slots[@]} slots, not two"
enter_number "${slots[0]}" 600
shot=$(e2e_shot first-entered)
mapfile -t slots < <(slots_of "$shot" "$call")
[ "${#slots[@]}" -ge 2 ] || e2e_fail "the new block has ${#slots[@]} slots after the first number"
enter_number "${slots[1]}" 300
shot=$(e2e_shot arguments-entered)

cat_on_stage() {   # FILE: the cat's middle "x y" on the stage filling the window
    local box
    box=$(colour_box_in "$1" $orange 100 0 600 431)
    [ -n "$box" ] && middle_of "$box"
}
check_run() {   # NAME
    e2e_click 760 40
    sleep 2.5
    local shot at x y
    shot=$(e2e_shot "$1")
    at=$(cat_on_stage "$shot")
    [ -n "$at" ] || e2e_fail "no cat on the stage while running"
    read -r x y <<<"$at"
    echo "e2e: the cat stands at $at"
    [ "$x" -ge 560 ] && [ "$x" -le 640 ] && [ "$y" -ge 260 ] && [ "$y" -le 340 ] || e2e_fail "the cat did not hop to (600, 300)"
    e2e_click 760 40
    sleep 1
}

e2e_step "Run moves the cat to (600, 300) through the new block"
check_run running

e2e_step "Back saves the work with the block, its program and the start program"
e2e_click 25 25
sleep 1
e2e_click 25 25
sleep 2.5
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
[ -n "$(colour_box_in "$shot" $purple $area_x 0 $area_w 380)" ] || e2e_fail "no program of the block after opening again"
e2e_click 25 25
sleep 1
check_run running-again

echo "e2e: custom blocks passed; screenshots in $outdir"
