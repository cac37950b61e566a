#!/usr/bin/env bash
# The editors' device buttons on a computer without a camera or a microphone (the virtual display has
# neither): in the pose editor the camera button says that there is no camera, asks nothing about
# replacing the pose and leaves the picture and OK as they were; in the sound editor Record says that
# there is no microphone, records nothing and leaves OK unlit with the time at 00:00:00.
#
#   tests/e2e/devices.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/devices)
#
# Needs Xvfb, xdotool and ImageMagick. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

e2e_arguments devices "$@"

make_work() {   # FOLDER
    convert -size 100x80 xc:"rgb(230,80,60)" -fill "rgb(60,90,220)" -draw "rectangle 50,0 99,79" "$E2E_OUT/kite.png"
    e2e_write_work "$1" "Quiet Day" Kite "$E2E_OUT/kite.png" '[]' '{"cameraEnabled":1,"recorderEnabled":"1"}' 400 200
}

red="230 80 60"

# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

# Whether the button's face at its middle is the lit green (OK can be pressed).
lit() {   # FILE NAME
    local x y
    read -r x y <<<"$(e2e_point "$2")"
    e2e_close_to "$(e2e_pixel "$1" $(( x - 40 )) "$y")" 2 182 135 30
}

# The message of the dialog standing now: it names the missing device, and no Yes asks anything.
expect_message() {   # TEXT WHAT
    e2e_wait_for dialog
    local text
    text=$(e2e_nodes dialog | cut -f 8 | tr '\n' ' ')
    echo "e2e: the dialog says: $text"
    case "$text" in *"$1"*) ;; *) e2e_fail "no message that $2" ;; esac
    [ "$(e2e_count 'dialog/yes')" -eq 0 ] && [ "$(e2e_count 'dialog/Yes')" -eq 0 ] || e2e_fail "a question came instead of the message that $2"
}

e2e_start "$binary" "$outdir"
reach_coding_screen "Quiet Day"

e2e_step "without a camera the camera button says so and changes nothing"
e2e_press sprite:Kite
e2e_press picture
e2e_wait_for CharacterEditorScene/program_icon_camera
sleep 0.5
before=$(e2e_shot pose-editor)
[ -n "$(e2e_colour_box "$before" 240 12 320 300 $red)" ] || e2e_fail "the pose editor does not show the kite"
lit "$before" CharacterEditorScene/OK && e2e_fail "OK is lit before anything changed"
e2e_press CharacterEditorScene/program_icon_camera
sleep 1
shot=$(e2e_shot no-camera)
expect_message "No camera was found." "there is no camera"
e2e_press dialog/OK
e2e_wait_gone dialog
sleep 0.5
shot=$(e2e_shot after-no-camera)
e2e_box_changed "$before" "$shot" 240 12 320 300 && e2e_fail "the canvas changed"
lit "$shot" CharacterEditorScene/OK && e2e_fail "OK is lit though nothing changed"
e2e_press back
e2e_wait_title "Quiet Day" 10

e2e_step "without a microphone Record says so, records nothing and leaves OK unlit"
e2e_press sound
e2e_wait_for SoundEditorScene/Record
sleep 0.5
before=$(e2e_shot sound-editor)
e2e_press SoundEditorScene/Record
sleep 1.5
shot=$(e2e_shot no-microphone)
expect_message "No microphone was found." "there is no microphone"
e2e_press dialog/OK
e2e_wait_gone dialog
sleep 0.5
shot=$(e2e_shot after-no-microphone)
lit "$shot" SoundEditorScene/OK && e2e_fail "OK is lit for a sound of 00:00:00"
e2e_press back
e2e_wait_title "Quiet Day" 10

e2e_sanitizer_clean
echo "e2e: devices passed; screenshots in $outdir"
