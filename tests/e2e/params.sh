#!/usr/bin/env bash
# Block parameters in the window, as a child enters them: the cat's code opens from the sprite list; a
# tap on the x slot of the move block opens the digit keys, whose taps type a number; a tap on its y
# slot takes digits from the physical keyboard; a tap on the face block's angle opens "Choose angle",
# whose field takes a typed angle; the pen block's colour opens "Choose color", whose red, green and blue
# fields take typed numbers (300 shows as 255); the note block's note opens "Choose note", whose piano
# key picks a note; the stop block's choice opens a list whose "other scripts" row it takes. Each block
# shows its value, and Run saves them into the document.
#
#   tests/e2e/params.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/params)
#
# Needs Xvfb, xdotool, ImageMagick and python3. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

e2e_arguments params "$@"

# Whether two screenshots differ inside a box of design points (more than a few pixels).
box_changed() {   # FILE1 FILE2 X Y W H
    local x=$(( $3 * 2 )) y=$(( E2E_HEIGHT - ($4 + $6) * 2 )) w=$(( $5 * 2 )) h=$(( $6 * 2 )) diff
    convert "$1" -crop "${w}x${h}+${x}+${y}" +repage "$E2E_OUT/box-a.png"
    convert "$2" -crop "${w}x${h}+${x}+${y}" +repage "$E2E_OUT/box-b.png"
    diff=$(compare -metric AE -fuzz 10% "$E2E_OUT/box-a.png" "$E2E_OUT/box-b.png" null: 2>&1 || true)
    rm -f "$E2E_OUT/box-a.png" "$E2E_OUT/box-b.png"
    [ "${diff%%.*}" -gt 20 ] 2>/dev/null
}
# The slots by name: the Nth (from 1) value slot of the block of a definition in the block area.
slot() { echo "blockArea/slot:$1:$2"; }   # DEFINITION N

saved_arguments() {   # CALL -> its arguments in the saved document, one per line
    local document
    document="$E2E_WORK_FOLDER/project.json"
    [ -n "$document" ] || e2e_fail "no saved project document"
    python3 - "$document" "$1" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
for program in doc["characters"][0]["programs"]:
    for call in program.get("program", []):
        if call.get("call") == sys.argv[2]:
            for argument in call.get("callArgs", []):
                print(argument)
PY
}

# The work: a backdrop and a cat whose start program moves, turns, sets the pen colour and plays a note.
make_work() {   # FOLDER
    convert -size 80x80 xc:none -fill "rgb(240,150,40)" -draw "circle 40,40 40,4" "$E2E_OUT/cat.png"
    e2e_write_work "$1" "Param Cat" Cat "$E2E_OUT/cat.png" \
        '[{"attributes":{"type":"program","x":"-420","y":"-820"},"program":[{"call":"~onStart","callArgs":[]},{"call":"@moveTo","callArgs":["0","0"]},{"call":"setAngle","callArgs":["90"]},{"call":"@setPenColor","callArgs":["@color:ff0000"]},{"call":"@playNoteAndWait","callArgs":["60","1"]},{"call":"@stopProcessor","callArgs":["all"]}]}]'
}

# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

e2e_start "$binary" "$outdir"
reach_coding_screen "Param Cat"

e2e_step "a tap on the cat in the sprite list opens its code"
e2e_shot sprite-list >/dev/null
e2e_press sprite:Cat
e2e_wait_for blockArea/block:@moveTo
shot=$(e2e_shot cat-code)
echo "e2e: the move block at $(e2e_box blockArea/block:@moveTo)"

e2e_step "the x slot takes a number typed on the digit keys"
e2e_press "$(slot @moveTo 1)"
sleep 0.7
shot=$(e2e_shot digit-keys)
echo "e2e: the digit keys are open"
# The slot's old "0" goes first: the caret stands after it, and the backspace key removes it.
e2e_wait_for key:keyboard_backspace.png
# shellcheck disable=SC2046
e2e_click $(e2e_point key:keyboard_backspace.png)
# shellcheck disable=SC2046
for digit in 1 2 5; do e2e_click $(e2e_point "key:$digit"); done
shot=$(e2e_shot typed-on-keys)
e2e_press key:OK
sleep 0.5
shot=$(e2e_shot x-entered)
[ "$(e2e_text "$(slot @moveTo 1)")" = 125 ] || e2e_fail "the x slot does not show 125"

e2e_step "the y slot takes digits from the physical keyboard"
e2e_press "$(slot @moveTo 2)"
sleep 0.7
e2e_key BackSpace
e2e_type "-40"
shot=$(e2e_shot typed-on-keyboard)
e2e_key Return
sleep 0.5
shot=$(e2e_shot y-entered)

e2e_step "the angle opens \"Choose angle\", whose field takes a typed angle"
e2e_press "$(slot setAngle 1)"
sleep 0.7
shot=$(e2e_shot angle-dialog)
# The field in the middle of the dialog opens the digit keys; the physical keyboard types the angle.
e2e_click 475 215
sleep 0.5
for (( i = 0; i < 3; i++ )); do e2e_key BackSpace; done
e2e_type "135"
e2e_key Return
sleep 0.5
shot=$(e2e_shot angle-typed)
e2e_click 399 128
sleep 0.5
shot=$(e2e_shot angle-entered)

e2e_step "the pen colour opens \"Choose color\", whose fields take typed numbers"
# The colour slot is the swatch at the block's right end.
e2e_press "$(slot @setPenColor 1)"
sleep 0.7
shot=$(e2e_shot colour-dialog)
# The fields: red, green and blue from (475, 263) downwards, 50 points apart; OK at (399, 113).
e2e_click 475 213
sleep 0.5
for (( i = 0; i < 3; i++ )); do e2e_key BackSpace; done
e2e_type "300"
e2e_key Return
sleep 0.5
e2e_click 475 163
sleep 0.5
for (( i = 0; i < 3; i++ )); do e2e_key BackSpace; done
e2e_type "128"
e2e_key Return
sleep 0.5
shot=$(e2e_shot colour-typed)
e2e_click 399 113
sleep 0.5
shot=$(e2e_shot colour-entered)

e2e_step "the note opens \"Choose note\", whose piano key picks a note"
e2e_press "$(slot @playNoteAndWait 1)"
e2e_wait_for dialog/OK
# The picker loads its instrument first.
e2e_wait_gone busy 180
shot=$(e2e_shot note-dialog)
# The picker's third white key is E (64), low on the key where no black key covers it; OK beside the field.
e2e_click 272 90
sleep 0.5
shot=$(e2e_shot note-picked)
e2e_press dialog/OK
e2e_wait_gone dialog
shot=$(e2e_shot note-entered)
[ "$(e2e_text "$(slot @playNoteAndWait 1)")" = "E (64)" ] || e2e_fail "the note slot does not show E (64)"
e2e_alive

e2e_step "the stop block's choice opens a list, whose \"other scripts\" row it takes"
e2e_wait_for "$(slot @stopProcessor 1)"
read -r sx sy <<<"$(e2e_point "$(slot @stopProcessor 1)")"
e2e_click "$sx" "$sy"
sleep 0.8
shot=$(e2e_shot choice-list)
# The list opens below the slot when its three rows (36 points high each, at the block area's zoom
# of 1.3) fit there or there is more room below than above, else above; "other scripts" is the middle row.
row=47
if [ $(( sy - 13 )) -gt $(( row * 3 )) ] || [ $(( sy - 13 )) -gt $(( 431 - sy - 13 )) ]; then
    other_y=$(( sy - 13 - row * 3 / 2 ))
else
    other_y=$(( sy + 13 + row * 3 / 2 ))
fi
e2e_click $(( sx + 20 )) "$other_y"
sleep 0.5
shot=$(e2e_shot choice-taken)
box_changed "$E2E_OUT/$(ls "$E2E_OUT" | grep -- '-choice-list.png')" "$shot" 0 0 800 431 || e2e_fail "the list did not close"

e2e_step "Run saves the values into the document"
# Back closes the code first; Run (which saves) and Stop follow.
e2e_press KodaraScene/back
e2e_press run
sleep 1.5
e2e_shot running >/dev/null
e2e_press stop
sleep 1
e2e_shot stopped >/dev/null
expect_arguments() {   # CALL EXPECTED
    local got
    got=$(saved_arguments "$1" | paste -sd, -)
    [ "$got" = "$2" ] || e2e_fail "the saved $1 holds \"$got\", not \"$2\""
}
expect_arguments @moveTo "125,-40"
expect_arguments setAngle "135"
expect_arguments @setPenColor "@color:ffff80"
expect_arguments @playNoteAndWait "64,1"
expect_arguments @stopProcessor "other"

echo "e2e: block parameters passed; screenshots in $outdir"
