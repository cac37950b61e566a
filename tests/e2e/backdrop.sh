#!/usr/bin/env bash
# The backdrop editor in the window, as a child uses it: the stage ("Backdrop", at the top of the sprite
# list) is chosen and the header's Picture button opens the backdrop editor on the stage's plain picture;
# the picture button brings a picture file in (after "Yes" to the question whether to replace the
# backdrop), flip mirrors it, a drag moves it to the right, OK saves and leaves; the stage shows the new
# backdrop, mirrored and moved as it was placed, and the sprite list's backdrop icon shows it; after a restart the work opens with it, and the backdrop
# editor shows it placed as it was saved; its settings button opens the "Pose Settings" dialog.
#
#   tests/e2e/backdrop.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/backdrop)
#
# Needs Xvfb, xdotool and ImageMagick. The file dialog is answered with a picture made for the test
# (e2e_answer_file_dialog). Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

e2e_arguments backdrop "$@"

# The work's folder: the plain beige backdrop and one small green sprite in the stage's lower left corner.
make_work() {   # FOLDER
    convert -size 40x40 xc:"rgb(40,170,80)" "$E2E_OUT/leaf.png"
    e2e_write_work "$1" "Sky Day" Leaf "$E2E_OUT/leaf.png" '[]' '{"cameraEnabled":1}' 60 60
}

# What the script presses it finds by name; where things are drawn stands here in design points (800 x
# 431, y up): the backdrop editor's 512 x 275 canvas with its lower-left corner at (70, 24).
canvas_x=70 canvas_y=24 canvas_w=512 canvas_h=275
beige="250 246 225"
red="230 80 60"
blue="60 90 220"

# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

open_backdrop_editor() {
    e2e_step "the backdrop's code opens and Picture opens the backdrop editor"
    e2e_press backdrop
    e2e_wait_for picture
    local shot l b r t
    shot=$(e2e_shot backdrop-code)
    read -r l b r t <<<"$(e2e_box picture)"
    e2e_close_to "$(e2e_pixel "$shot" $(( r - (r - l) / 8 )) $(( (b + t) / 2 )))" 2 182 135 30 || e2e_fail "the Picture button is not green"
    e2e_press picture
    e2e_wait_for CharacterEditorScene/canvasPicture
    e2e_wait_for CharacterEditorScene/OK
}

# Whether the editor's OK is lit (green) in a screenshot: a point inside its box, left of the caption.
ok_lit() {   # FILE
    local l b r t
    read -r l b r t <<<"$(e2e_box CharacterEditorScene/OK)"
    e2e_close_to "$(e2e_pixel "$1" $(( l + (r - l) / 8 )) $(( (b + t) / 2 )))" 2 182 135 30
}

# The centre "x y" of a box "left bottom right top".
centre() { read -r l b r t <<<"$1"; echo $(( (l + r) / 2 )) $(( (b + t) / 2 )); }

# Checks a mirrored picture in a box of the screenshot: blue on the left, red on the right, side by side,
# and prints the picture's centre.
expect_mirrored() {   # FILE X Y W H WHAT
    local red_box blue_box
    red_box=$(e2e_colour_box "$1" "$2" "$3" "$4" "$5" $red)
    blue_box=$(e2e_colour_box "$1" "$2" "$3" "$4" "$5" $blue)
    [ -n "$red_box" ] && [ -n "$blue_box" ] || e2e_fail "no red and blue picture $6"
    read -r rl rb rr rt <<<"$red_box"
    read -r bl bb br bt <<<"$blue_box"
    echo "e2e: $6: red at $red_box, blue at $blue_box" >&2
    [ "$br" -le $(( rl + 3 )) ] || e2e_fail "the picture is not mirrored $6: blue is not left of red"
    [ $(( rb - bb )) -le 3 ] && [ $(( bb - rb )) -le 3 ] || e2e_fail "the two halves do not stand side by side $6"
    echo $(( (bl + rr) / 2 )) $(( (bb + bt) / 2 ))
}

e2e_start "$binary" "$outdir"
# The picture file: 400 x 300, red on the left, blue on the right.
convert -size 400x300 xc:none -fill "rgb(230,80,60)" -draw "rectangle 0,0 199,299" \
    -fill "rgb(60,90,220)" -draw "rectangle 200,0 399,299" "$E2E_OUT/sunset.png"
e2e_answer_file_dialog "$E2E_OUT/sunset.png"
reach_coding_screen "Sky Day"
folder=$E2E_WORK_FOLDER
backdrop_file=$folder/backgrounds/10000001.png
stage_box=$(e2e_box KodaraScene/stageBackdrop)
shot=$(e2e_shot coding)
e2e_close_to "$(e2e_pixel "$shot" $(centre "$stage_box"))" $beige 12 || e2e_fail "no beige stage on the coding screen"
read -r sl sb sr st <<<"$stage_box"
read -r scx scy <<<"$(centre "$stage_box")"
echo "e2e: the stage stands at $stage_box"

open_backdrop_editor
shot=$(e2e_shot backdrop-editor)
e2e_close_to "$(e2e_pixel "$shot" $(( canvas_x + 100 )) $(( canvas_y + 100 )))" $beige 12 ||
    e2e_fail "the canvas does not show the stage's beige picture"

e2e_step "the picture button asks before it replaces the backdrop; Yes brings the file's picture in"
e2e_press program_icon_picture
e2e_wait_for dialog/Yes 10
e2e_shot overwrite-question >/dev/null
e2e_press dialog/Yes
e2e_wait_gone dialog/Yes
e2e_wait_gone busy 60   # the picture is read in
sleep 0.5
shot=$(e2e_shot picture-in)
red_box=$(e2e_colour_box "$shot" $canvas_x $canvas_y $canvas_w $canvas_h $red)
blue_box=$(e2e_colour_box "$shot" $canvas_x $canvas_y $canvas_w $canvas_h $blue)
[ -n "$red_box" ] && [ -n "$blue_box" ] || e2e_fail "the chosen picture is not on the canvas"
read -r rl rb rr rt <<<"$red_box"
read -r bl bb br bt <<<"$blue_box"
echo "e2e: on the canvas: red at $red_box, blue at $blue_box"
# 400 x 300 at the stage's 64 %: 256 x 192, centred on the canvas.
width=$(( br - rl )) height=$(( rt - rb ))
[ $width -ge 250 ] && [ $width -le 262 ] && [ $height -ge 186 ] && [ $height -le 198 ] ||
    e2e_fail "the picture is ${width} x ${height} on the canvas, not 256 x 192"
read -r pcx pcy <<<"$(centre "$rl $rb $br $rt")"
[ $(( pcx - canvas_x - canvas_w / 2 )) -le 3 ] && [ $(( canvas_x + canvas_w / 2 - pcx )) -le 3 ] ||
    e2e_fail "the picture is not centred on the canvas"
ok_lit "$shot" || e2e_fail "OK is not lit for the new picture"

e2e_step "flip mirrors the picture and a drag moves it to the right"
e2e_press program_icon_flip
sleep 0.5
shot=$(e2e_shot flipped)
expect_mirrored "$shot" $canvas_x $canvas_y $canvas_w $canvas_h "on the canvas" >/dev/null
# The picture stands centred on the canvas (checked above): the drag starts below the canvas's middle.
drag_x=$(( canvas_x + canvas_w / 2 )) drag_y=$(( canvas_y + canvas_h / 2 - 60 ))
e2e_drag $drag_x $drag_y $(( drag_x + 80 )) $drag_y
sleep 1
shot=$(e2e_shot moved)
read -r mcx mcy <<<"$(expect_mirrored "$shot" $canvas_x $canvas_y $canvas_w $canvas_h "on the canvas after the drag")"
moved=$(( mcx - pcx ))
[ $moved -ge 40 ] || e2e_fail "the drag did not move the picture to the right ($moved)"
echo "e2e: the picture moved $moved to the right on the canvas"

e2e_step "OK saves the backdrop and goes back to the coding screen"
e2e_press CharacterEditorScene/OK
e2e_shot saving >/dev/null
e2e_wait_title "Sky Day" 10
e2e_wait_for closeCode
e2e_shot saved >/dev/null
[ "$(identify -format '%w %h' "$backdrop_file")" = "400 300" ] || e2e_fail "the backdrop's file does not hold the picture"
# Byte 25 of a PNG is its colour type: the picture is re-encoded with a palette (3).
[ "$(od -An -tu1 -j25 -N1 "$backdrop_file" | tr -d ' ')" = 3 ] || e2e_fail "the backdrop is not a palette PNG"
leftovers=$(find "$folder/backgrounds" -name '*.saving-*')
[ -z "$leftovers" ] || e2e_fail "temporary files were left: $leftovers"
python3 - "$folder/project.json" <<'PY' || e2e_fail "the project does not keep the backdrop's placement"
import json, sys
image = json.load(open(sys.argv[1]))["background"]["images"][0]
print("e2e: the backdrop's record:", {k: image.get(k) for k in ("anchorX", "scale", "isFlippedX", "canFlipX")})
assert float(image["anchorX"]) < 0.45 and abs(float(image["scale"]) - 1) < 0.01
assert str(image.get("isFlippedX")).lower() in ("true", "1")
PY

# On the stage the picture stands where it was placed: 1 / 0.64 of the canvas's move, at the stage's
# scale on screen.
expect_on_stage() {   # FILE WHAT
    local cx cy
    read -r cx cy <<<"$(expect_mirrored "$1" $sl $sb $(( sr - sl )) $(( st - sb )) "$2")"
    local expected=$(( scx + moved * (sr - sl) * 100 / (64 * 800) ))
    echo "e2e: $2: the picture's centre is at $cx $cy, expected near $expected $scy"
    [ $(( cx - expected )) -le 8 ] && [ $(( expected - cx )) -le 8 ] && [ $(( cy - scy )) -le 8 ] &&
        [ $(( scy - cy )) -le 8 ] || e2e_fail "the picture does not stand where it was placed $2"
}

e2e_step "the stage shows the new backdrop, mirrored and moved, and so does its icon in the sprite list"
e2e_press closeCode
e2e_wait_gone blockArea
e2e_wait_for KodaraScene/backdrop
shot=$(e2e_shot stage)
expect_on_stage "$shot" "on the stage"
read -r il ib ir it <<<"$(e2e_box KodaraScene/backdrop)"
expect_mirrored "$shot" "$il" "$ib" $(( ir - il )) $(( it - ib )) "in the sprite list's backdrop icon" >/dev/null

e2e_step "the work is opened again: the backdrop is kept"
e2e_restart
reopen_coding_screen "Sky Day"
shot=$(e2e_shot reopened)
expect_on_stage "$shot" "on the stage after the restart"
open_backdrop_editor
shot=$(e2e_shot backdrop-editor-again)
read -r acx acy <<<"$(expect_mirrored "$shot" $canvas_x $canvas_y $canvas_w $canvas_h "in the backdrop editor after the restart")"
[ $(( acx - mcx )) -le 3 ] && [ $(( mcx - acx )) -le 3 ] || e2e_fail "the editor does not show the picture where it was placed"
ok_lit "$shot" && e2e_fail "OK is lit without a change"

e2e_step "the settings button opens the Pose Settings dialog; Escape closes it unchanged"
e2e_press pose-settings
e2e_wait_for quality 10
e2e_wait_for ok
shot=$(e2e_shot settings)
[ "$(e2e_text pose-settings-dialog)" = "Pose Settings" ] || e2e_fail "no Pose Settings dialog"
read -r l b r t <<<"$(e2e_box ok)"
e2e_close_to "$(e2e_pixel "$shot" $(( l + (r - l) / 8 )) $(( (b + t) / 2 )))" 2 182 135 30 || e2e_fail "the dialog has no green OK"
e2e_key Escape
e2e_wait_gone quality
shot=$(e2e_shot settings-closed)
expect_mirrored "$shot" $canvas_x $canvas_y $canvas_w $canvas_h "after the settings closed" >/dev/null
ok_lit "$shot" && e2e_fail "closing the settings lit OK"

e2e_step "a quality typed in the settings and confirmed with its OK counts as a change"
e2e_press pose-settings
e2e_press quality
sleep 0.5
e2e_shot quality-keyboard >/dev/null
e2e_key BackSpace
e2e_type 5
e2e_key Return
sleep 1
e2e_shot quality-typed >/dev/null
e2e_press ok
e2e_wait_gone quality 5   # the settings' OK closes the dialog
shot=$(e2e_shot quality-applied)
ok_lit "$shot" || e2e_fail "a new quality did not light OK"

e2e_sanitizer_clean
echo "e2e: backdrop editor passed; screenshots in $outdir"
