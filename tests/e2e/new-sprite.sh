#!/usr/bin/env bash
# A new sprite in the window, as a teacher makes one: on the coding screen the sprite list's "+" opens the
# pose editor on an empty pose, its picture button brings a picture file in, OK saves and leaves; back
# on the coding screen the new sprite stands in the sprite list, named, and on the stage; project.json
# holds it with its name, its picture and its instance; after a restart the work opens with it there.
#
#   tests/e2e/new-sprite.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/new-sprite)
#
# Needs Xvfb, xdotool and ImageMagick. The file dialog is answered with a picture made for the test
# (e2e_answer_file_dialog). Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

e2e_arguments new-sprite "$@"

make_work() {   # FOLDER
    convert -size 40x40 xc:"rgb(60,90,220)" "$E2E_OUT/box.png"
    e2e_write_work "$1" "Pond Day" Box "$E2E_OUT/box.png" '[]' '{}' 100 100
}

# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

red="230 80 60"
yes_x=398 yes_y=212   # the Yes of a two-line question

# Checks project.json: the sprite 10000003 is there with one picture whose file exists and one instance;
# prints the name the sprite list shows (an empty name in the file is the default name, Sprite and the
# id's last digits).
expect_new_sprite_saved() {   # WHAT
    cp "$folder/project.json" "$E2E_OUT/project.json"
    python3 - "$folder/project.json" "$folder" <<'PY' || e2e_fail "project.json does not keep the new sprite $1"
import json, os, sys
project = json.load(open(sys.argv[1]))
sprites = [c for c in project["characters"] if str(c["attributes"]["id"]) == "10000003"]
assert len(sprites) == 1, "no sprite 10000003 among %s" % [c["attributes"] for c in project["characters"]]
sprite = sprites[0]
print("e2e: the new sprite's record:", sprite["attributes"], sprite.get("instances"), file=sys.stderr)
assert len(sprite.get("images", [])) == 1, "the new sprite has no picture"
image = os.path.join(sys.argv[2], "characters", str(sprite["images"][0]["id"]), "image.png")
assert os.path.exists(image), "no picture file " + image
assert len(sprite.get("instances", [])) == 1, "the new sprite has no instance"
print(sprite["attributes"].get("name") or "Sprite3")
PY
}

# Checks that the sprite list shows the new sprite and the stage a red instance of it.
expect_new_sprite_shown() {   # NAME WHAT
    e2e_wait_for "sprite:$1" 10
    local shot
    shot=$(e2e_shot "shown-${2// /-}")
    [ "$(e2e_count "instance:*")" -ge 2 ] || e2e_fail "the stage has no instance of the new sprite $2"
    [ -n "$(e2e_colour_box "$shot" 80 0 720 431 $red)" ] || e2e_fail "the stage does not show the new sprite's picture $2"
}

e2e_start "$binary" "$outdir"
convert -size 80x80 xc:none -fill "rgb(230,80,60)" -draw "circle 40,40 40,4" "$E2E_OUT/ball.png"
e2e_answer_file_dialog "$E2E_OUT/ball.png"
reach_coding_screen "Pond Day"
folder=$E2E_WORK_FOLDER
# A teacher opens the work: the teacher mode is on and the work is opened as a teacher.
echo '{"teacherMode":"1"}' >"$(dirname "$(e2e_users_folder)")/my-settings.json"
e2e_restart
reopen_coding_screen "Pond Day" Teacher -
e2e_shot coding >/dev/null

e2e_step "the sprite list's + opens the pose editor; the picture button brings the file in"
e2e_press addSprite
e2e_wait_for CharacterEditorScene/OK 10
sleep 0.5
e2e_shot pose-editor >/dev/null
e2e_press program_icon_picture
sleep 1
# An empty pose is replaced without a question; a question, when there is one, is answered Yes.
shot=$(e2e_shot picture-question)
if [ -z "$(e2e_colour_box "$shot" 240 12 320 300 $red)" ]; then
    e2e_click $yes_x $yes_y
    sleep 1.5
    shot=$(e2e_shot picture-in)
fi
[ -n "$(e2e_colour_box "$shot" 200 12 400 300 $red)" ] || e2e_fail "the chosen picture is not on the canvas"

e2e_step "OK saves the new sprite and goes back to the coding screen"
e2e_press CharacterEditorScene/OK
e2e_wait_title "Pond Day" 10
sleep 2
e2e_shot back >/dev/null
name=$(expect_new_sprite_saved "after OK")
echo "e2e: the new sprite is named \"$name\""
e2e_wait_gone CharacterEditorScene/OK 10
[ -z "$(e2e_node closeCode)" ] || e2e_press closeCode
sleep 1
expect_new_sprite_shown "$name" "after OK"

e2e_step "the work is left and opened again: the new sprite is kept"
e2e_leave_coding_screen
e2e_wait_for HomeSceneMine 10
e2e_press "HomeSceneMine/card:Pond Day"
e2e_press dialog/Teacher
e2e_wait_title "Pond Day" 20
sleep 1.5
expect_new_sprite_shown "$name" "reopened"

e2e_step "after a restart the work opens with the new sprite"
e2e_restart
reopen_coding_screen "Pond Day" Teacher -
sleep 1
expect_new_sprite_shown "$name" "after the restart"
[ "$(expect_new_sprite_saved "after the restart")" = "$name" ] || e2e_fail "the new sprite's name changed"
e2e_sanitizer_clean
echo "e2e: new-sprite passed"
