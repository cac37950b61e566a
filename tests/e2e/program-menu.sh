#!/usr/bin/env bash
# A program's long press and a shaken drag in the window. A child takes the "move" block out of the
# middle of a program (it comes with the blocks below it) and shakes it: the "wait" block below it
# stays in the block area as a program of its own and the "move" block alone is dropped elsewhere. A
# teacher holds a program for a second: its menu copies it ("Copy blocks": two start programs) and hides
# the other event's program from students ("Hide from student"); the work is saved, and in a student's
# session the hidden program is not shown while the copy is.
#
#   tests/e2e/program-menu.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/program-menu)
#
# Needs Xvfb, xdotool, ImageMagick and python3. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
e2e_arguments program-menu "$@"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

make_work() {   # FOLDER
    convert -size 80x80 xc:none -fill "rgb(230,80,60)" -draw "circle 40,40 40,4" "$E2E_OUT/ball.png"
    e2e_write_work "$1" "Menu Ball" Ball "$E2E_OUT/ball.png" \
        '[{"attributes":{"type":"program","x":"-420","y":"-800"},"program":[{"call":"~onStart","callArgs":[]},{"call":"@forwardN","callArgs":["10"]},{"call":"sleep0","callArgs":[]}]},
          {"attributes":{"type":"program","x":"-420","y":"-960"},"program":[{"call":"~onTap","callArgs":[]},{"call":"@showN","callArgs":["1"]}]}]'
}
open_code() {
    e2e_press "sprite:Ball"
    e2e_wait_for "blockArea/block:~onStart" 15
    sleep 1
}
# A finger held on the design point for the seconds, then lifted.
long_press() {   # X Y SECONDS
    xdotool mousemove "$(e2e_px "$1")" "$(e2e_py "$2")" sleep 0.1 mousedown 1 sleep "$3" mouseup 1 || e2e_fail "cannot hold"
    sleep 0.5
}
# The block's top-left corner, where a finger takes it by its left edge.
grip() { read -r l _ _ t <<<"$(e2e_box "$1")"; echo "$(( l + 4 )) $(( t - 6 ))"; }

e2e_start "$binary" "$outdir"
reach_coding_screen "Menu Ball"
open_code

e2e_step "the move block taken out of the program comes with the wait block below it"
read -r mx my <<<"$(grip "blockArea/block:@forwardN")"
read -r wl wb _ _ <<<"$(e2e_box "blockArea/block:sleep0")"
x=$(e2e_px $(( mx ))); y=$(e2e_py $(( my )))
xdotool mousemove "$x" "$y" sleep 0.1 mousedown 1 sleep 0.1 || e2e_fail "cannot press"
# Away from the program first, so that nothing snaps, then six quick turns.
for i in 1 2 3 4 5 6; do xdotool mousemove $(( x + 40 * i )) $(( y + 20 * i )) sleep 0.04; done
x=$(( x + 240 )); y=$(( y + 120 ))
sleep 0.3
# A held chain is drawn above the block area, last of all the wait blocks (the palette has one too).
read -r _ wb_held _ _ <<<"$(e2e_box "block:sleep0" "$(e2e_count "block:sleep0")")"
e2e_shot held >/dev/null
[ "$wb_held" -lt $(( wb - 30 )) ] || e2e_fail "the wait block did not come along with the move block"

e2e_step "shaking lets go of the wait block, which stays where it was shaken off"
for i in 1 2 3 4 5 6 7 8; do
    if [ $(( i % 2 )) -eq 1 ]; then xdotool mousemove $(( x + 50 )) "$y" sleep 0.05; else xdotool mousemove "$x" "$y" sleep 0.05; fi
done
sleep 0.2
read -r wl_shaken wb_shaken _ _ <<<"$(e2e_box "blockArea/block:sleep0")"
for i in 1 2 3 4 5; do xdotool mousemove "$x" $(( y - 40 * i )) sleep 0.04; done
xdotool mouseup 1 || e2e_fail "cannot release"
sleep 1
shot=$(e2e_shot shaken)
read -r fl fb _ _ <<<"$(e2e_box "blockArea/block:@forwardN")"
read -r wl_after wb_after _ _ <<<"$(e2e_box "blockArea/block:sleep0")"
echo "e2e: wait block shaken off at $wl_shaken $wb_shaken, after the drop at $wl_after $wb_after; move block at $fl $fb"
[ "$wl_after" = "$wl_shaken" ] && [ "$wb_after" = "$wb_shaken" ] || e2e_fail "the wait block went on with the move block"
[ $(( wb_after - fb )) -ge 40 ] || [ $(( fb - wb_after )) -ge 40 ] || e2e_fail "the move block still carries the wait block"

e2e_step "the work is saved and a teacher opens it"
e2e_leave_coding_screen
e2e_wait_for HomeSceneMine 30
kill "$E2E_PID" 2>/dev/null
wait "$E2E_PID" 2>/dev/null
echo '{"teacherMode":"1"}' >"$(dirname "$(e2e_users_folder)")/my-settings.json"
e2e_launch
reopen_coding_screen "Menu Ball" Teacher -
open_code

e2e_step "a held program opens its menu; Copy blocks lays a copy down"
read -r sx sy <<<"$(e2e_point "blockArea/block:~onStart")"
long_press "$sx" "$sy" 5
e2e_wait_for "Copy blocks" 5
e2e_shot program-menu >/dev/null
e2e_press "Copy blocks"
sleep 1
e2e_shot copied >/dev/null
[ "$(e2e_count "blockArea/block:~onStart")" -eq 2 ] || e2e_fail "no copy of the start program"

e2e_step "the tap program is hidden from students"
read -r tx ty <<<"$(e2e_point "blockArea/block:~onTap")"
long_press "$tx" "$ty" 5
e2e_wait_for "Hide from student" 5
e2e_press "Hide from student"
sleep 1
e2e_shot hidden >/dev/null
e2e_leave_coding_screen
e2e_wait_for HomeSceneMine 30
kill "$E2E_PID" 2>/dev/null
wait "$E2E_PID" 2>/dev/null
grep -q '"hideLevel":1' "$E2E_WORK_FOLDER/project.json" || e2e_fail "the hiding was not saved"

e2e_step "a student's session shows the copy and not the hidden program"
rm -f "$(dirname "$(e2e_users_folder)")/my-settings.json"
e2e_launch
reopen_coding_screen "Menu Ball"
open_code
e2e_shot student >/dev/null
[ "$(e2e_count "blockArea/block:~onStart")" -eq 2 ] || e2e_fail "the student does not see both start programs"
[ "$(e2e_count "blockArea/block:~onTap")" -eq 0 ] || e2e_fail "the student sees the hidden program"
e2e_sanitizer_clean
echo "e2e: program menu passed; screenshots in $outdir"
