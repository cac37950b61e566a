#!/usr/bin/env bash
# A child's own blocks and variables edited in the window. As a student: "make a variable" opens
# "Create variable", the name typed with the computer's keyboard ("speed"), OK; a second variable named
# "speed" is refused with "speed already exists"; "make a block" makes "hop" (typed, not tapped on the
# keys); a long press on "hop" in the palette offers "Edit block" and "Delete block": "Edit block" adds a
# number part, "Delete block" on the variable takes it away; Back saves the block with its two parts and
# no variable. Then as a teacher: "make a variable" shows the scope and its persistent chooser chooses
# "No" (closed without OK); "make a block" opens the taller dialog inside the window, its group,
# level and has-next choosers choose (each closing on its choice), and OK makes the block with the chosen
# group and level.
#
#   tests/e2e/custom-edit.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/custom-edit)
#
# Needs Xvfb, xdotool, ImageMagick and python3. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

e2e_arguments custom-edit "$@"

# The palette's templates by name: "make a block" (defineAction), "make a variable" (defineVariable);
# the blocks made: "hop" and the variable "speed" (definition ids "def" and "$def" and the time they were
# made).
make_block=palette/block:defineAction
make_variable=palette/block:defineVariable
hop=palette/block:def1*
speed='palette/block:$def1*'

make_work() { make_cat_work "$1" "Edit Cat" '["~onStart","@moveTo","defineAction","defineVariable"]'; }   # FOLDER

# shellcheck source=tests/e2e/cat-route.sh
. "$here/cat-route.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

e2e_start "$binary" "$outdir"
reach_coding_screen "Edit Cat"

e2e_step "a tap on the cat opens its code with the palette"
open_cat_code sprite-list cat-code
[ -n "$(e2e_node $make_block)" ] && [ -n "$(e2e_node $make_variable)" ] ||
    e2e_fail "the palette lacks \"make a block\" or \"make a variable\""

e2e_step "a tap on \"make a variable\" opens \"Create variable\""
e2e_press $make_variable
e2e_wait_for dialog
shot=$(e2e_shot create-variable)
e2e_close_to "$(e2e_pixel "$shot" 250 320)" 2 182 135 30 || e2e_fail "no green title bar of the dialog"

# The student's variable dialog: the variable block at (175, 245), OK at (601, 197).
variable_x=215; variable_y=245
variable_ok_x=601; variable_ok_y=197
type_name() {   # X Y NAME STEP: the part tapped, its text removed and the name typed on the computer's keyboard
    e2e_click "$1" "$2"
    sleep 0.7
    e2e_shot "keyboard-$4" >/dev/null
    local i
    for i in 1 2 3 4 5 6 7 8 9 10; do xdotool key BackSpace; sleep 0.05; done
    e2e_type "$3"
    e2e_shot "typed-$4" >/dev/null
    e2e_close_keyboard
    sleep 0.7
}

e2e_step "the variable's name is typed on the computer's keyboard"
type_name $variable_x $variable_y speed variable
shot=$(e2e_shot variable-named)
[ -n "$(e2e_node 'dialog/block:$def1*')" ] || e2e_fail "no variable block in the dialog"

e2e_step "OK puts the variable \"speed\" in the palette"
e2e_click $variable_ok_x $variable_ok_y
e2e_wait_for "$speed" 5
e2e_shot variable-made >/dev/null

e2e_step "a second variable named \"speed\" is refused with a message"
e2e_press $make_variable
e2e_wait_for dialog
type_name $variable_x $variable_y speed second-variable
e2e_click $variable_ok_x $variable_ok_y
sleep 1
shot=$(e2e_shot refused)
e2e_close_to "$(e2e_pixel "$shot" 265 258)" 2 182 135 30 || e2e_fail "no alert over the palette"
e2e_press dialog/OK   # the alert's
e2e_wait_gone dialog 5
e2e_shot refused-closed >/dev/null
[ "$(e2e_count "$speed")" -eq 1 ] || e2e_fail "the refused variable reached the palette"

# The student's block dialog: the parameter buttons in rows of four cells 125 x 41 from (125, 262), the
# parts in the block's row 285 high, OK at (651, 162).
button_x() { echo $(( 125 + 62 + 125 * $1 )); }
row_y=241
part_y=285
label_x=155
ok_x=651; ok_y=162

e2e_step "\"make a block\" makes \"hop\", its name typed on the computer's keyboard"
e2e_press $make_block
e2e_wait_for dialog
e2e_click "$(button_x 0)" $row_y
sleep 0.5
type_name $label_x $part_y hop label
shot=$(e2e_shot block-named)
e2e_click $ok_x $ok_y
e2e_wait_for "$hop" 5
e2e_shot block-made >/dev/null
[ "$(e2e_count "$hop")" -eq 1 ] || e2e_fail "not one block \"hop\" in the palette"

# A press held on a design point for the seconds, then released.
hold() {   # X Y SECONDS
    xdotool mousemove "$(e2e_px "$1")" "$(e2e_py "$2")" sleep 0.1 mousedown 1 sleep "$3" mouseup 1 || e2e_fail "cannot hold"
    sleep 0.5
}

e2e_step "a long press on \"hop\" in the palette opens its menu"
# shellcheck disable=SC2046
hold $(e2e_point "$hop") 1.6
shot=$(e2e_shot hop-menu)
edit_x=400; edit_y=241; delete_x=400; delete_y=191
e2e_close_to "$(e2e_pixel "$shot" 329 190)" 230 40 40 60 || e2e_fail "no red \"Delete block\" in the menu"

e2e_step "\"Edit block\" opens \"Edit block\" on hop, a number joins it and its name is typed"
e2e_click $edit_x $edit_y
sleep 1
shot=$(e2e_shot edit-block)
e2e_close_to "$(e2e_pixel "$shot" 250 366)" 2 182 135 30 || e2e_fail "no dialog \"Edit block\""
e2e_click "$(button_x 2)" $row_y
sleep 0.5
shot=$(e2e_shot number-added)
number_x=204
type_name $number_x $part_y n number
shot=$(e2e_shot number-named)
e2e_click $ok_x $ok_y
e2e_wait_for "$hop" 5
e2e_shot block-edited >/dev/null
[ "$(e2e_count "$hop")" -eq 1 ] || e2e_fail "the edited block is not back in the palette"
[ -n "$(e2e_node "palette/slot:def1*:1")" ] || e2e_fail "the edited block has no number slot"

e2e_step "a long press on the variable and \"Delete block\" take it out of the palette"
# shellcheck disable=SC2046
hold $(e2e_point "$speed") 1.6
e2e_shot speed-menu >/dev/null
e2e_click $delete_x $delete_y
e2e_wait_gone "$speed" 5
e2e_shot speed-deleted >/dev/null

e2e_step "Back saves the block with its two parts and no variable"
e2e_press back
sleep 1
e2e_press back
e2e_wait_gone busy 120
e2e_wait_for HomeSceneMine 30
e2e_shot saved >/dev/null
cp "$E2E_WORK_FOLDER/project.json" "$E2E_OUT/saved-project.json"
python3 - "$E2E_WORK_FOLDER/project.json" <<'PY' || e2e_fail "the saved work does not hold the edited block alone"
import json, sys
cat = json.load(open(sys.argv[1]))["characters"][0]
records = cat["programs"]
blocks = [d for d in records if d["attributes"].get("definitionId", "").startswith("def")]
assert len(blocks) == 1, records
parts = [(p["type"], p.get("label") or p.get("value")) for p in blocks[0]["input"]]
assert parts == [("inLabel", "hop"), ("inValue", "n")], parts
variables = [d for d in records if d["attributes"].get("definitionId", "").startswith("$")]
assert not variables, variables
print("e2e: saved", blocks[0]["attributes"]["definitionId"], parts)
PY

e2e_step "as a teacher, \"make a block\" opens the taller dialog inside the window"
echo '{"teacherMode":"1"}' >"$(dirname "$(e2e_users_folder)")/my-settings.json"
e2e_restart
reopen_coding_screen "Edit Cat" Teacher -
open_cat_code teacher-screen teacher-code
e2e_press tabs/New
e2e_wait_for $make_variable
e2e_shot teacher-new-group >/dev/null
# The teacher's variable dialog first: its scope and persistent rows.
e2e_press $make_variable
e2e_wait_for dialog
shot=$(e2e_shot teacher-variable-dialog)
e2e_close_to "$(e2e_pixel "$shot" 200 376)" 2 182 135 30 || e2e_fail "no \"Create variable\" dialog"
# Its Persistent row at 136 with the button "Yes" at 290; the chooser's "No" below it; the close button.
e2e_click 290 136
sleep 0.8
e2e_shot persistent-chooser >/dev/null
e2e_click 290 113   # No
sleep 0.6
shot=$(e2e_shot persistent-chosen)
[ -z "$(colour_box_in "$shot" 30 40 34 270 128 60 18)" ] && e2e_fail "the Persistent row lost its button"
e2e_click 615 376   # closed without OK: no variable is made
sleep 0.8

# "make a block" stands near the group's end, above "make a value block" and the sprite's own blocks.
for i in 1 2 3 4 5; do e2e_drag 330 20 330 420; sleep 0.3; done
sleep 1
e2e_shot teacher-new-scrolled >/dev/null
[ -n "$(e2e_node "$hop")" ] || e2e_fail "the end of the New group lacks hop"
e2e_press $make_block
e2e_wait_for dialog
shot=$(e2e_shot teacher-dialog)
e2e_close_to "$(e2e_pixel "$shot" 250 420)" 2 182 135 30 || e2e_fail "the dialog's title bar is not inside the window"
# The teacher's dialog, scaled into the window: OK at (621, 190); the rows Group, Level to show and Has
# next at 151, 123 and 97 with their buttons at 241, 298 and 247; "+Label" at (211, 296); the parts in
# the block's row 338 high from 183.
teacher_ok_x=621; teacher_ok_y=190
e2e_close_to "$(e2e_pixel "$shot" $teacher_ok_x $(( teacher_ok_y - 10 )))" 2 182 135 30 || e2e_fail "no OK in the window"

e2e_step "the teacher's block is named on the computer's keyboard and its choosers choose"
e2e_click 211 296
sleep 0.5
type_name 190 338 jump teacher-label
e2e_click 241 151
sleep 0.8
shot=$(e2e_shot group-chooser)
e2e_click 257 364   # Motion
sleep 0.6
shot=$(e2e_shot group-chosen)
[ -n "$(colour_box_in "$shot" 255 255 60 212 140 30 22)" ] || e2e_fail "the group button does not show Motion"
# The chooser closed with the choice: the next tap opens the next chooser at once.
e2e_click 298 123
sleep 0.8
shot=$(e2e_shot level-chooser)
e2e_click 303 73    # Teacher
sleep 0.6
e2e_click 247 97
sleep 0.8
shot=$(e2e_shot has-next-chooser)
e2e_click 262 47    # No
sleep 0.6
shot=$(e2e_shot chosen)

e2e_step "OK makes the teacher's block with the chosen group, level and no next block"
e2e_click $teacher_ok_x $teacher_ok_y
sleep 1
shot=$(e2e_shot teacher-block-made)
e2e_press back
sleep 1
e2e_press back
e2e_wait_gone busy 120
e2e_wait_for HomeSceneMine 30
e2e_shot teacher-saved >/dev/null
cp "$E2E_WORK_FOLDER/project.json" "$E2E_OUT/teacher-project.json"
python3 - "$E2E_WORK_FOLDER/project.json" <<'PY' || e2e_fail "the saved work lacks the teacher's block as chosen"
import json, sys
cat = json.load(open(sys.argv[1]))["characters"][0]
blocks = [d for d in cat["programs"] if d["attributes"].get("definitionId", "").startswith("def")]
jump = [b for b in blocks if [p.get("value") for p in b["input"]] == ["jump"]]
assert len(blocks) == 2 and len(jump) == 1, blocks
attributes = jump[0]["attributes"]
print("e2e: the teacher's block", attributes)
assert attributes.get("group") == "Motion", attributes
assert str(attributes.get("hideLevel")) == "1", attributes
PY
