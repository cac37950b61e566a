#!/usr/bin/env bash
# The pose editor in the window, as a child uses it: the sprite's code opened from the sprite list, the
# header's Picture button opens the pose editor on the sprite's picture; the eraser wipes a band across
# it, the magic pen paints part of the band back, flip mirrors it, OK saves and leaves; the sprite on the
# stage shows the new pose; after a restart the work opens with the pose as it was saved, and the pose
# editor shows the same edit again. Then a picture file: the editor asks before replacing the pose ("No"
# only closes the question), "Yes" brings the file's picture in and points at the flip button; Back asks
# before dropping it, and "Yes" leaves the pose as it was saved.
#
#   tests/e2e/pose.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/pose)
#
# Needs Xvfb, xdotool and ImageMagick. The file dialog is answered by a script named zenity that prints
# the path of a picture made for the test. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

e2e_arguments pose "$@"

# The work's folder: a backdrop and one sprite, a kite whose picture is red on the left, blue on the right.
make_work() {   # FOLDER
    convert -size 160x120 xc:none -fill "rgb(230,80,60)" -draw "rectangle 0,0 79,119" \
        -fill "rgb(60,90,220)" -draw "rectangle 80,0 159,119" "$E2E_OUT/kite.png"
    e2e_write_work "$1" "Kite Day" Kite "$E2E_OUT/kite.png" \
        '[]' '{"cameraEnabled":1}' 560 200
}

# Where things stand in design points (800 x 431, y up). The coding screen: the sprite list at the
# left (the backdrop first, the kite below it), the sprite header's Picture button at the top of the
# code panel, the panel's close button beside it. The pose editor: the 320 x 300 canvas with its
# lower-left corner at (240, 12) and the picture centred on it; the tools right of it (move, flip,
# rotate above; eraser, magic eraser, magic pen below), OK under them.
kite_x=40 kite_y=296
picture_x=136 picture_y=403
close_code_x=266 close_code_y=407   # the block area starts at the short palette's edge, 252
canvas_x=240 canvas_y=12
flip_x=680 flip_y=227
eraser_x=620 eraser_y=167
pen_x=740 pen_y=167
ok_x=680 ok_y=45
picture_file_x=160 picture_file_y=207
yes_x=398 yes_y=212 no_y=162   # the rows of a two-line question's Yes and No
beige="250 246 225"
red="230 80 60"
blue="60 90 220"

# The box "left bottom width height" in design points of the pixels close to a colour inside a box of
# design points, empty when there are hardly any.
colour_box() {   # FILE X Y W H R G B
    local x=$(( $2 * 2 )) y=$(( E2E_HEIGHT - ($3 + $5) * 2 )) w=$(( $4 * 2 )) h=$(( $5 * 2 )) box
    box=$(convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -fuzz 10% -fill black +opaque "rgb($6,$7,$8)" \
        -fill white -opaque "rgb($6,$7,$8)" -format '%@' info: 2>/dev/null)
    [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 0
    [ "${BASH_REMATCH[1]}" -gt 8 ] && [ "${BASH_REMATCH[2]}" -gt 8 ] || return 0
    echo $(( $2 + BASH_REMATCH[3] / 2 )) $(( $3 + $5 - (BASH_REMATCH[4] + BASH_REMATCH[2]) / 2 )) \
        $(( BASH_REMATCH[1] / 2 )) $(( BASH_REMATCH[2] / 2 ))
}

# Checks the edited kite in a box of the screenshot: blue now left of red (flipped), a band wiped across
# the middle where the backdrop (or the checker) shows, and the red side painted back in its right part.
expect_edited_kite() {   # FILE X Y W H WHAT
    local file=$1 what=$6 red_box blue_box
    red_box=$(colour_box "$file" "$2" "$3" "$4" "$5" $red)
    blue_box=$(colour_box "$file" "$2" "$3" "$4" "$5" $blue)
    [ -n "$red_box" ] && [ -n "$blue_box" ] || e2e_fail "no red and blue kite $what"
    read -r rx ry rw rh <<<"$red_box"
    read -r bx by bw bh <<<"$blue_box"
    echo "e2e: $what: red at $red_box, blue at $blue_box"
    [ $(( bx + bw / 2 )) -lt $(( rx + rw / 2 )) ] || e2e_fail "the kite is not flipped $what: blue is not left of red"
    local middle=$(( by + bh / 2 ))
    e2e_close_to "$(e2e_pixel "$file" $(( bx + bw / 2 )) $middle)" $red 40 && e2e_fail "the wiped band shows red $what"
    e2e_close_to "$(e2e_pixel "$file" $(( bx + bw / 2 )) $middle)" $blue 40 && e2e_fail "the blue half is not wiped across the middle $what"
    e2e_close_to "$(e2e_pixel "$file" $(( bx + bw / 2 )) $(( by + bh * 7 / 8 )))" $blue 30 || e2e_fail "the blue half lost its top $what"
    e2e_close_to "$(e2e_pixel "$file" $(( rx + rw / 10 )) $middle)" $red 40 && e2e_fail "the red half is not wiped next to the blue $what"
    e2e_close_to "$(e2e_pixel "$file" $(( rx + rw * 7 / 10 )) $middle)" $red 30 || e2e_fail "the pen did not paint the red back $what"
}

# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

open_pose_editor() {
    e2e_step "the kite's code opens and Picture opens the pose editor on its picture"
    e2e_click $kite_x $kite_y
    sleep 1
    local shot
    shot=$(e2e_shot kite-code)
    e2e_close_to "$(e2e_pixel "$shot" $(( picture_x + 36 )) $picture_y)" 2 182 135 30 || e2e_fail "the Picture button is not green"
    e2e_click $picture_x $picture_y
    # The canvas's checker shows once the editor is up.
    e2e_wait_pixel pose-editor-up $(( canvas_x + 12 )) $(( canvas_y + 293 )) 226 230 232 10 >/dev/null
    sleep 0.5
}

# The picture file dialog is answered by a script named zenity that prints the path of a green picture.
dialogs="$outdir.bin"
rm -rf "$dialogs"
mkdir -p "$dialogs"
convert -size 100x100 xc:none -fill "rgb(40,170,80)" -draw "circle 50,50 50,5" "$dialogs/leaf.png"
printf '#!/bin/sh\necho "%s"\n' "$dialogs/leaf.png" >"$dialogs/zenity"
chmod +x "$dialogs/zenity"
export PATH="$dialogs:$PATH"

e2e_start "$binary" "$outdir"
reach_coding_screen "Kite Day"
folder=$E2E_WORK_FOLDER
pose_folder=$folder/characters/10000002
open_pose_editor
shot=$(e2e_shot pose-editor)
canvas_box=$(colour_box "$shot" $canvas_x $canvas_y 320 300 $red)
[ -n "$canvas_box" ] || e2e_fail "the pose editor does not show the kite's picture"
read -r px py pw ph <<<"$canvas_box"
pw=$(( pw * 2 ))   # the whole picture: red on the left, blue on the right
pcy=$(( py + ph / 2 ))
echo "e2e: the picture stands at $px $py, ${pw} x $ph"
opened=$shot

e2e_step "the eraser wipes a band across the middle"
e2e_click $eraser_x $eraser_y
e2e_drag $(( px - 20 )) $pcy $(( px + pw + 20 )) $pcy
shot=$(e2e_shot erased)
e2e_close_to "$(e2e_pixel "$shot" $(( px + pw / 4 )) $pcy)" $red 40 && e2e_fail "the eraser left the red in the band"
e2e_close_to "$(e2e_pixel "$shot" $(( px + pw * 3 / 4 )) $pcy)" $blue 40 && e2e_fail "the eraser left the blue in the band"
e2e_close_to "$(e2e_pixel "$shot" $(( px + pw / 4 )) $(( py + ph - 5 )))" $red 30 || e2e_fail "the eraser wiped above the band"
e2e_close_to "$(e2e_pixel "$shot" $(( ok_x - 50 )) $ok_y)" 2 182 135 30 || e2e_fail "OK is not lit after a stroke"

e2e_step "the magic pen paints the left part of the red side back"
e2e_click $pen_x $pen_y
e2e_drag $(( px + 16 )) $pcy $(( px + 40 )) $pcy
shot=$(e2e_shot pen)
e2e_close_to "$(e2e_pixel "$shot" $(( px + 24 )) $pcy)" $red 30 || e2e_fail "the magic pen did not paint the red back"
e2e_close_to "$(e2e_pixel "$shot" $(( px + pw / 2 - 10 )) $pcy)" $red 40 && e2e_fail "the magic pen painted beyond its stroke"

e2e_step "flip mirrors the picture: blue on the left"
e2e_click $flip_x $flip_y
shot=$(e2e_shot flipped)
expect_edited_kite "$shot" $canvas_x $canvas_y 320 300 "on the canvas"

e2e_step "OK saves the pose and goes back to the coding screen"
e2e_click $ok_x $ok_y
e2e_shot saving >/dev/null
sleep 2
shot=$(e2e_shot saved)
case "$(xdotool getwindowname "$E2E_WINDOW")" in
    *"Kite Day"*) ;;
    *) e2e_fail "the coding screen did not come back after OK" ;;
esac
for name in image.png edited.png original.png; do
    [ -s "$pose_folder/$name" ] || e2e_fail "no $name in the pose's folder"
done
# Byte 25 of a PNG is its colour type: the picture the program shows is re-encoded with a palette (3).
[ "$(od -An -tu1 -j25 -N1 "$pose_folder/image.png" | tr -d ' ')" = 3 ] || e2e_fail "image.png is not a palette PNG"
leftovers=$(find "$pose_folder" -name '*.saving-*')
[ -z "$leftovers" ] || e2e_fail "temporary files were left: $leftovers"

e2e_step "the sprite on the stage shows the new pose"
e2e_click $close_code_x $close_code_y
sleep 1
shot=$(e2e_shot stage)
expect_edited_kite "$shot" 80 0 720 400 "on the stage"

e2e_step "the work is opened again: the pose is there"
sleep 1
e2e_restart
reopen_coding_screen "Kite Day"
shot=$(e2e_shot reopened)
expect_edited_kite "$shot" 80 0 720 400 "on the stage after the restart"
open_pose_editor
shot=$(e2e_shot pose-editor-again)
expect_edited_kite "$shot" $canvas_x $canvas_y 320 300 "in the pose editor after the restart"

e2e_step "a picture file asks before it replaces the pose; No only closes the question"
e2e_click $picture_file_x $picture_file_y
sleep 1
shot=$(e2e_shot overwrite-question)
e2e_close_to "$(e2e_pixel "$shot" 160 120)" 255 255 255 8 || e2e_fail "no question before the picture is replaced"
e2e_click $yes_x $no_y
sleep 1
shot=$(e2e_shot kept)
e2e_close_to "$(e2e_pixel "$shot" 160 120)" 255 255 255 8 && e2e_fail "No did not close the question"
expect_edited_kite "$shot" $canvas_x $canvas_y 320 300 "after No"

e2e_step "Yes brings the chosen picture in, and the flip button is pointed at"
e2e_click $picture_file_x $picture_file_y
sleep 1
e2e_click $yes_x $yes_y
sleep 1.5
shot=$(e2e_shot picture-chosen)
[ -n "$(colour_box "$shot" $canvas_x $canvas_y 320 300 40 170 80)" ] || e2e_fail "the chosen picture is not on the canvas"
[ -z "$(colour_box "$shot" $canvas_x $canvas_y 320 300 $blue)" ] || e2e_fail "the old picture is still on the canvas"
[ -n "$(colour_box "$shot" $(( flip_x - 40 )) $(( flip_y - 40 )) 80 80 255 0 0)" ] || e2e_fail "the flip button is not pointed at"
e2e_close_to "$(e2e_pixel "$shot" $(( ok_x - 50 )) $ok_y)" 2 182 135 30 || e2e_fail "OK is not lit for the new picture"

e2e_step "Back asks before dropping the new picture; Yes leaves without saving"
e2e_press back
sleep 1
shot=$(e2e_shot cancel-question)
e2e_close_to "$(e2e_pixel "$shot" 160 120)" 255 255 255 8 || e2e_fail "Back left without asking"
e2e_click $yes_x $yes_y
e2e_wait_title "Kite Day" 10
sleep 1
e2e_click $close_code_x $close_code_y
sleep 1
shot=$(e2e_shot left-unsaved)
[ -z "$(colour_box "$shot" 80 0 720 400 40 170 80)" ] || e2e_fail "the dropped picture reached the stage"
expect_edited_kite "$shot" 80 0 720 400 "on the stage after leaving without saving"

echo "e2e: pose editor passed; screenshots in $outdir"
