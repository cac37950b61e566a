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

# The pose editor's 320 x 300 canvas, with its lower-left corner at (240, 12) in design points (800 x
# 431, y up): the boxes where the picture is looked for. What the script presses it finds by name.
canvas_x=240 canvas_y=12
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

# Whether the editor's OK is lit (green) in a screenshot: a point inside its box, left of the caption.
ok_lit() {   # FILE
    local l b r t
    read -r l b r t <<<"$(e2e_box CharacterEditorScene/OK)"
    e2e_close_to "$(e2e_pixel "$1" $(( l + (r - l) / 8 )) $(( (b + t) / 2 )))" 2 182 135 30
}

# Answers the question that stands (its Yes or No) and waits until it has gone.
answer() {   # Yes|No
    e2e_press "dialog/$1"
    e2e_wait_gone "dialog/$1"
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
    e2e_press sprite:Kite
    e2e_wait_for KodaraScene/picture
    local shot l b r t
    shot=$(e2e_shot kite-code)
    read -r l b r t <<<"$(e2e_box KodaraScene/picture)"
    e2e_close_to "$(e2e_pixel "$shot" $(( r - (r - l) / 8 )) $(( (b + t) / 2 )))" 2 182 135 30 || e2e_fail "the Picture button is not green"
    e2e_press KodaraScene/picture
    e2e_wait_for CharacterEditorScene/canvasPicture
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
read -r px py right top <<<"$(e2e_box CharacterEditorScene/canvasPicture)"
pw=$(( right - px )) ph=$(( top - py ))
pcy=$(( py + ph / 2 - 3 ))   # the middle, just below the canvas's cross line
echo "e2e: the picture stands at $px $py, ${pw} x $ph"
e2e_close_to "$(e2e_pixel "$shot" $(( px + pw / 4 )) $pcy)" $red 30 || e2e_fail "the pose editor does not show the kite's red half"
e2e_close_to "$(e2e_pixel "$shot" $(( px + pw * 3 / 4 )) $pcy)" $blue 30 || e2e_fail "the pose editor does not show the kite's blue half"

e2e_step "the eraser wipes a band across the middle"
e2e_press program_icon_eraser
e2e_drag $(( px - 20 )) $pcy $(( px + pw + 20 )) $pcy
shot=$(e2e_shot erased)
e2e_close_to "$(e2e_pixel "$shot" $(( px + pw / 4 )) $pcy)" $red 40 && e2e_fail "the eraser left the red in the band"
e2e_close_to "$(e2e_pixel "$shot" $(( px + pw * 3 / 4 )) $pcy)" $blue 40 && e2e_fail "the eraser left the blue in the band"
e2e_close_to "$(e2e_pixel "$shot" $(( px + pw / 4 )) $(( py + ph - 5 )))" $red 30 || e2e_fail "the eraser wiped above the band"
ok_lit "$shot" || e2e_fail "OK is not lit after a stroke"

e2e_step "the magic pen paints the left part of the red side back"
e2e_press program_icon_magic_pen
e2e_drag $(( px + 16 )) $pcy $(( px + 40 )) $pcy
shot=$(e2e_shot pen)
e2e_close_to "$(e2e_pixel "$shot" $(( px + 24 )) $pcy)" $red 30 || e2e_fail "the magic pen did not paint the red back"
e2e_close_to "$(e2e_pixel "$shot" $(( px + pw / 2 - 10 )) $pcy)" $red 40 && e2e_fail "the magic pen painted beyond its stroke"

e2e_step "flip mirrors the picture: blue on the left"
e2e_press program_icon_flip
sleep 0.5
shot=$(e2e_shot flipped)
expect_edited_kite "$shot" $canvas_x $canvas_y 320 300 "on the canvas"

e2e_step "OK saves the pose and goes back to the coding screen"
e2e_press CharacterEditorScene/OK
e2e_shot saving >/dev/null
e2e_wait_title "Kite Day" 20
e2e_wait_for KodaraScene/blockArea/closeCode
e2e_shot saved >/dev/null
for name in image.png edited.png original.png; do
    [ -s "$pose_folder/$name" ] || e2e_fail "no $name in the pose's folder"
done
# Byte 25 of a PNG is its colour type: the picture the program shows is re-encoded with a palette (3).
[ "$(od -An -tu1 -j25 -N1 "$pose_folder/image.png" | tr -d ' ')" = 3 ] || e2e_fail "image.png is not a palette PNG"
leftovers=$(find "$pose_folder" -name '*.saving-*')
[ -z "$leftovers" ] || e2e_fail "temporary files were left: $leftovers"

e2e_step "the sprite on the stage shows the new pose"
e2e_press blockArea/closeCode
e2e_wait_gone blockArea
e2e_wait_for KodaraScene/sprite:Kite
shot=$(e2e_shot stage)
expect_edited_kite "$shot" 80 0 720 400 "on the stage"

e2e_step "the work is opened again: the pose is there"
e2e_restart
reopen_coding_screen "Kite Day"
shot=$(e2e_shot reopened)
expect_edited_kite "$shot" 80 0 720 400 "on the stage after the restart"
open_pose_editor
shot=$(e2e_shot pose-editor-again)
expect_edited_kite "$shot" $canvas_x $canvas_y 320 300 "in the pose editor after the restart"

e2e_step "a picture file asks before it replaces the pose; No only closes the question"
e2e_press program_icon_picture
e2e_wait_for dialog/No 10
e2e_shot overwrite-question >/dev/null
answer No
shot=$(e2e_shot kept)
expect_edited_kite "$shot" $canvas_x $canvas_y 320 300 "after No"

e2e_step "Yes brings the chosen picture in, and the flip button is pointed at"
e2e_press program_icon_picture
answer Yes
e2e_wait_gone busy 60   # the picture is read in
e2e_wait_for CharacterEditorScene/canvasPicture
sleep 0.5
shot=$(e2e_shot picture-chosen)
[ -n "$(colour_box "$shot" $canvas_x $canvas_y 320 300 40 170 80)" ] || e2e_fail "the chosen picture is not on the canvas"
[ -z "$(colour_box "$shot" $canvas_x $canvas_y 320 300 $blue)" ] || e2e_fail "the old picture is still on the canvas"
read -r l b r t <<<"$(e2e_box program_icon_flip)"
[ -n "$(colour_box "$shot" $(( l - 15 )) $(( b - 15 )) $(( r - l + 30 )) $(( t - b + 30 )) 255 0 0)" ] || e2e_fail "the flip button is not pointed at"
ok_lit "$shot" || e2e_fail "OK is not lit for the new picture"

e2e_step "Back asks before dropping the new picture; Yes leaves without saving"
e2e_press CharacterEditorScene/back
e2e_wait_for dialog/Yes 10   # Back asks before it drops the picture
e2e_shot cancel-question >/dev/null
e2e_press dialog/Yes
e2e_wait_title "Kite Day" 10
e2e_press blockArea/closeCode
e2e_wait_gone blockArea
e2e_wait_for KodaraScene/sprite:Kite
shot=$(e2e_shot left-unsaved)
[ -z "$(colour_box "$shot" 80 0 720 400 40 170 80)" ] || e2e_fail "the dropped picture reached the stage"
expect_edited_kite "$shot" 80 0 720 400 "on the stage after leaving without saving"

echo "e2e: pose editor passed; screenshots in $outdir"
