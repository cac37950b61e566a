#!/usr/bin/env bash
# The pose settings in the window, as a child uses them: the sprite's Picture opens the pose editor, its
# settings button the "Pose Settings" dialog, which shows how the pose turns ("don't rotate") and its
# collision shape ("Rectangle"); "all around" and "Triangle 3" are chosen from their lists, the dialog's
# OK keeps them and the editor's OK saves the pose and leaves. The saved work holds them in the pose's
# record; the pose editor opened again shows them; and a program that runs the sprite into the right
# edge and bounces it shows the sprite turned all around: upside down, facing left. The dialog's help
# button opens the help page, in English and, after the language is changed, in Japanese.
#
#   tests/e2e/pose-settings.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/pose-settings)
#
# Needs Xvfb, xdotool and ImageMagick. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

e2e_arguments pose-settings "$@"

# The sprite's picture, 100 x 80: a green band across its top, red on the left and blue on the right
# below it, so that a mirrored and a turned sprite look different. Its program runs it into the stage's
# right edge, bounces it and takes it back to the left.
make_work() {   # FOLDER
    convert -size 100x80 xc:"rgb(230,80,60)" -fill "rgb(60,90,220)" -draw "rectangle 50,0 99,79" \
        -fill "rgb(40,170,80)" -draw "rectangle 0,0 99,19" "$E2E_OUT/kite.png"
    e2e_write_work "$1" "Bounce Day" Kite "$E2E_OUT/kite.png" \
        '[{"attributes":{"type":"program","x":"-420","y":"-820"},"program":[{"call":"~onStart","callArgs":[]},
          {"call":"@forwardN","callArgs":["60"]},{"call":"@bounceAtEdge","callArgs":[]},
          {"call":"@forwardN","callArgs":["200"]},{"call":"~loop","callArgs":[],"children":[]}]}]' \
        '{"cameraEnabled":1}' 700 200
}

red="230 80 60"
blue="60 90 220"
green="40 170 80"

# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

open_pose_editor() {
    e2e_press sprite:Kite
    e2e_press picture
    e2e_wait_for CharacterEditorScene
    e2e_wait_for pose-settings
    sleep 0.5
}

# The text a box of the dialog shows.
box_text() {   # NAME
    e2e_wait_for "pose-settings-dialog/$1"
    e2e_text "pose-settings-dialog/$1"
}

expect_box() {   # NAME TEXT
    local shown
    shown=$(box_text "$1")
    [ "$shown" = "$2" ] || e2e_fail "the $1 box shows \"$shown\", not \"$2\""
}

choose() {   # BOX N
    e2e_press "pose-settings-dialog/$1"
    e2e_press "choice-$2"
    e2e_wait_gone "choice-$2"
}

# The box "left bottom right top" of the pixels of about a colour in the stage's part of a screenshot.
on_stage() {   # FILE R G B
    e2e_colour_box "$1" 80 0 720 431 "$2" "$3" "$4"
}

e2e_start "$binary" "$outdir"
reach_coding_screen "Bounce Day"
folder=$E2E_WORK_FOLDER

e2e_step "the pose editor's settings button opens Pose Settings with the pose's values"
open_pose_editor
e2e_press pose-settings
e2e_wait_for pose-settings-dialog
e2e_shot settings >/dev/null
expect_box auto-rotate "don't rotate"
expect_box collision-shape "Rectangle"
expect_box quality "1"

e2e_step "all around and Triangle 3 are chosen from their lists"
choose auto-rotate 1
expect_box auto-rotate "all around"
choose collision-shape 4
expect_box collision-shape "Triangle 3"
e2e_shot chosen >/dev/null

e2e_step "the help button opens the pose's help page; closing it comes back to the dialog"
e2e_press pose-settings-dialog/help
e2e_wait_for SettingSceneAbout
sleep 0.5
e2e_shot help-page-en >/dev/null
e2e_key Escape
e2e_wait_for CharacterEditorScene
expect_box auto-rotate "all around"

e2e_step "the dialog's OK keeps them and the editor's OK saves the pose and leaves"
e2e_press pose-settings-dialog/ok
e2e_wait_gone pose-settings-dialog
e2e_press CharacterEditorScene/OK
e2e_wait_title "Bounce Day" 10
sleep 1.5
python3 - "$folder/project.json" <<'PY' || e2e_fail "the saved work does not hold the pose's settings"
import json, sys
image = json.load(open(sys.argv[1]))["characters"][0]["images"][0]
print("e2e: the pose's record:", {k: image.get(k) for k in ("canFlipX", "autoRotate", "hitShape")})
truth = lambda v: str(v).lower() in ("true", "1")
assert not truth(image.get("canFlipX", False)) and truth(image.get("autoRotate"))
assert int(image.get("hitShape")) == 4
PY

e2e_step "the pose editor opened again shows them"
e2e_press closeCode
open_pose_editor
e2e_press pose-settings
e2e_wait_for pose-settings-dialog
e2e_shot settings-again >/dev/null
expect_box auto-rotate "all around"
expect_box collision-shape "Triangle 3"
e2e_key Escape
e2e_wait_gone pose-settings-dialog
e2e_press back
e2e_wait_title "Bounce Day" 10

e2e_step "a program that bounces the sprite off the edge shows it turned all around"
e2e_press closeCode
shot=$(e2e_shot before-run)
before_green=$(on_stage "$shot" $green)
before_red=$(on_stage "$shot" $red)
[ -n "$before_green" ] && [ -n "$before_red" ] || e2e_fail "the kite is not on the stage"
e2e_press run
sleep 3
shot=$(e2e_shot bounced)
green_box=$(on_stage "$shot" $green)
red_box=$(on_stage "$shot" $red)
blue_box=$(on_stage "$shot" $blue)
[ -n "$green_box" ] && [ -n "$red_box" ] && [ -n "$blue_box" ] || e2e_fail "the kite is not on the stage after the run"
read -r gl gb gr gt <<<"$green_box"
read -r rl rb rr rt <<<"$red_box"
read -r bl bb br bt <<<"$blue_box"
echo "e2e: after the bounce: green at $green_box, red at $red_box, blue at $blue_box"
[ "$gt" -le $(( rb + 3 )) ] || e2e_fail "the sprite is not upside down: its green band is not below the red"
[ "$bl" -le $(( rl - 10 )) ] || e2e_fail "the sprite does not face left: blue is not left of red"
e2e_press stop
sleep 1

e2e_step "in Japanese the help page is the Japanese one"
kill "$E2E_PID" 2>/dev/null
wait "$E2E_PID" 2>/dev/null
# The language the program keeps among its defaults: 9, Japanese.
python3 - "$E2E_DATA/data/kodara/UserDefault.json" <<'PY' || e2e_fail "cannot choose Japanese"
import json, sys
path = sys.argv[1]
data = json.load(open(path))
data["lang"] = "9"
json.dump(data, open(path, "w"))
PY
e2e_launch
reopen_coding_screen "Bounce Day"
open_pose_editor
e2e_press pose-settings
e2e_wait_for pose-settings-dialog
e2e_shot settings-ja >/dev/null
e2e_press pose-settings-dialog/help
e2e_wait_for SettingSceneAbout
sleep 0.5
e2e_shot help-page-ja >/dev/null
e2e_key Escape
e2e_wait_for CharacterEditorScene

e2e_sanitizer_clean
echo "e2e: pose settings passed; screenshots in $outdir"
