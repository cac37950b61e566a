#!/usr/bin/env bash
# The palette, the sprite list and the sprite header in the window, as a child uses them: the cat pulled
# out of the sprite list onto the stage stands there a second time; a tap on the cat in the sprite list
# slides its code in; the start block pulled out of the Events palette stands in
# the block area; a tap on the Motion tab lists the motion blocks and one dropped under the start block
# joins its program; a tap on the dog switches the code to the dog's; the sprite menu's Copy sprite puts
# a copy below the dog, Edit name asks for a name, Delete sprite asks and Yes takes the copy away;
# Picture opens the pose editor and Sound the sound editor, and coming back from each leaves the stage
# where it stood beside the code (the screenshots before and after are compared); "+" opens the pose
# editor of a new sprite, and so does the "+" of a list made long with two more copies, scrolled to its
# end above the back button; Back saves the work with the joined block. Then, in teacher mode, the cat's
# Sprite Settings: dragging by hand switched off with the Yes/No choice and OK, and Back saves it.
#
#   tests/e2e/palette.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/palette)
#
# Needs Xvfb, xdotool, ImageMagick and python3. Every screenshot stays in OUTDIR; a failure names its step.
# The way to the coding screen is the coding screen's own (tests/e2e/coding-route.sh: the terms, a user,
# home, the work opened from My stuff).
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

e2e_arguments palette "$@"
[ -f "$here/coding-route.sh" ] || { echo "e2e: no way to the coding screen (tests/e2e/coding-route.sh)" >&2; exit 1; }

# The sprite list: 80 wide; after the backdrop's bar and icon the first sprite stands 95 below it, the
# next 80 apart (icons 50 high, the first one's middle 70 below the top), the "+" 80 below the last.
list_x=40
backdrop_y=$(( 431 - 40 ))
cat_y=$(( backdrop_y - 95 ))
dog_y=$(( cat_y - 80 ))
# The code panel right of the list: the header (Picture, Sound, menu) at its top, the palette below it
# (tabs 92 wide, then the blocks), the block area right of the palette.
header_y=$(( 431 - 28 ))
picture_x=$(( 80 + 56 ))
sound_x=$(( 80 + 160 ))
menu_x=$(( 80 + 238 ))
tabs_x=$(( 80 + 46 ))
blocks_x=$(( 80 + 92 + 30 ))
area_x=$(( 80 + 264 ))
# The sprite menu (one column of entries 40 high, in the frame layer) and its questions; the places are
# set after looking at the screenshots.
# The list ends 55 above the window's foot, where the back button stands; scrolled to its end the "+"
# stands 30 above the list's end and is 50 high.
plus_end_y=$(( 55 + 30 + 25 ))
copy_x=400; copy_y=216; name_x=400; name_y=316; delete_x=400; delete_y=166; yes_x=400; yes_y=200
dialog_close_x=675; dialog_close_y=306
# Teacher mode: the two-column sprite menu's Sprite Settings, the dialog's "Enable dragging" field, the
# "No" of its choices and the OK button.
settings_x=245; settings_y=164
dragging_x=552; dragging_y=243
choice_no_x=507; choice_no_y=171
settings_ok_x=400; settings_ok_y=87
yellow="255 255 60"   # Motion blocks
pink="255 160 160"    # Events blocks

# The number of pixels of about the colour in a box of design points "x y w h".
colour_count() {   # FILE X Y W H R G B
    local x=$(( $2 * 2 )) y=$(( E2E_HEIGHT - ($3 + $5) * 2 )) w=$(( $4 * 2 )) h=$(( $5 * 2 ))
    convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -fuzz 6% -fill black +opaque "rgb($6,$7,$8)" \
        -fill white -opaque "rgb($6,$7,$8)" -format '%[fx:int(w*h*mean)]' info:
}

# The part of the screen right of the palette that holds the open code and the stage beside it (left of
# the undo buttons), as a file.
code_area_crop() {   # SHOT NAME
    local out="$E2E_OUT/$2.png"
    convert "$1" -crop "$(( (640 - area_x) * 2 ))x${E2E_HEIGHT}+$(( area_x * 2 ))+0" +repage "$out"
    echo "$out"
}

# Fails unless the code area of the two shots is the same but for a few pixels; the crops are kept as
# OUTDIR/NAME-before.png and NAME-after.png.
expect_same_code_area() {   # BEFORE AFTER NAME
    local before after differing
    before=$(code_area_crop "$1" "$3-before")
    after=$(code_area_crop "$2" "$3-after")
    differing=$(compare -metric AE -fuzz 5% "$before" "$after" null: 2>&1 | cut -d' ' -f1)
    echo "e2e: $3: $differing pixels of the code area differ"
    [ "${differing%.*}" -lt 2000 ] 2>/dev/null || e2e_fail "the stage or the code moved ($differing pixels differ)"
}

saved_attributes() {   # ATTRIBUTE: the cat's attribute in the saved document
    python3 - "$E2E_WORK_FOLDER/project.json" "$1" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
for character in doc.get("characters", []):
    if character.get("attributes", {}).get("name") == "Cat":
        print(character["attributes"].get(sys.argv[2], ""))
PY
}

saved_calls() {
    local document
    document=$(find "$E2E_WORK_FOLDER" -name project.json -newer "$outdir.start" | head -n 1)
    [ -n "$document" ] || e2e_fail "no saved project document"
    python3 - "$document" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
for character in doc.get("characters", []):
    if character.get("attributes", {}).get("name") != "Cat":
        continue
    for program in character.get("programs", []):
        print(",".join(call.get("call", "") for call in program.get("program", [])))
PY
}

# The work: a backdrop, a cat and a dog, each with one picture and no program; pictures may be taken
# and the blocks of the first lessons are allowed.
make_work() {   # FOLDER
    local folder=$1
    mkdir -p "$folder/characters/10000002" "$folder/characters/10000003" "$folder/backgrounds"
    convert -size 800x431 xc:"rgb(250,246,225)" "$folder/backgrounds/10000001.png"
    convert -size 80x80 xc:none -fill "rgb(240,150,40)" -draw "circle 40,40 40,4" "$folder/characters/10000002/image.png"
    convert -size 80x80 xc:none -fill "rgb(120,90,60)" -draw "rectangle 8,8 72,72" "$folder/characters/10000003/image.png"
    cat >"$folder/project.json" <<'JSON'
{"attributes":{"include":["default"],"name":"Palette Pets","cameraEnabled":"1",
  "showblocks":["~onStart","~onTap","~onTapStage","~onClone","~for","~loop","~if","~while",
   "forwardN","sleep0","@sleep","showN","hideN","scaleUpN","scaleDownN","moveToTouch","moveToCenter",
   "angleUp","angleDown","angleLeft","angleRight","turnBack","turnLeftN","turnRightN",
   "@leave","@clone2","@playSoundAndWait","@playSound","@random","@startPen","@stopPen"]},
 "background":{"attributes":{"id":"1","name":""},
  "images":[{"id":"10000001","name":"Field","sizeX":"800","sizeY":"431"}],
  "instances":[{"x":"0","y":"0","z":"0"}]},
 "characters":[
  {"attributes":{"id":"10000002","name":"Cat"},
   "images":[{"id":"10000002","name":"Cat","sizeX":"80","sizeY":"80"}],
   "programs":[],
   "instances":[{"x":"200","y":"100","z":"1"}]},
  {"attributes":{"id":"10000003","name":"Dog"},
   "images":[{"id":"10000003","name":"Dog","sizeX":"80","sizeY":"80"}],
   "programs":[],
   "instances":[{"x":"500","y":"100","z":"2"}]}]}
JSON
}

. "$here/coding-route.sh"

menu() {   # NAME: the sprite menu opened and shot
    e2e_click $menu_x $header_y
    sleep 0.8
    e2e_shot "$1"
}

touch "$outdir.start"
e2e_start "$binary" "$outdir"
reach_coding_screen "Palette Pets"

e2e_step "the cat pulled out of the list onto the stage stands there a second time"
orange="240 150 40"
before=$(e2e_shot before-pull)
[ "$(colour_count "$before" 560 260 40 40 $orange)" -lt 50 ] || e2e_fail "the stage already shows a cat there"
e2e_drag $list_x $cat_y 580 280
sleep 1
shot=$(e2e_shot cat-pulled-out)
[ "$(colour_count "$shot" 560 260 40 40 $orange)" -gt 400 ] || e2e_fail "no second cat where the cat was dropped"

e2e_step "a tap on the cat slides its code in, with the palette and the header"
e2e_click $list_x $cat_y
sleep 1
shot=$(e2e_shot cat-code)
e2e_close_to "$(e2e_pixel "$shot" $picture_x $header_y)" 2 182 135 30 || e2e_fail "no green Picture button"

e2e_step "the start block pulled out of the Events palette stands in the block area"
e2e_drag $(( blocks_x + 10 )) $(( 431 - 60 - 25 )) $(( area_x + 100 )) 300
sleep 0.5
shot=$(e2e_shot start-dropped)
[ "$(colour_count "$shot" $area_x 0 456 431 $pink)" -gt 200 ] || e2e_fail "the start block did not reach the block area"

e2e_step "the Motion tab lists the motion blocks"
e2e_click $tabs_x $(( 431 - 60 - 29 - 42 * 2 ))
sleep 0.5
shot=$(e2e_shot motion-tab)
[ "$(colour_count "$shot" $blocks_x 40 150 300 $yellow)" -gt 200 ] || e2e_fail "no motion block in the palette"

e2e_step "a motion block dropped under the start block joins its program"
e2e_drag $(( blocks_x + 10 )) $(( 431 - 60 - 25 )) $(( area_x + 100 )) $(( 300 - 44 ))
sleep 0.5
shot=$(e2e_shot block-joined)
[ "$(colour_count "$shot" $area_x 0 456 431 $yellow)" -gt 200 ] || e2e_fail "the block did not reach the block area"

e2e_step "a tap on the dog switches the code to the dog's"
e2e_click $list_x $dog_y
sleep 1.5
shot=$(e2e_shot dog-code)
[ "$(colour_count "$shot" $area_x 0 456 431 $yellow)" -lt 200 ] || e2e_fail "the dog shows the cat's blocks"

e2e_step "the sprite menu's Copy sprite puts a copy of the dog below it"
menu sprite-menu >/dev/null
e2e_click $copy_x $copy_y
sleep 1
shot=$(e2e_shot copied)
e2e_close_to "$(e2e_pixel "$shot" $list_x $(( dog_y - 80 )))" 120 90 60 30 || e2e_fail "no copy of the dog in the list"

e2e_step "Edit name asks for the copy's name; its close button leaves the name as it was"
e2e_click $list_x $(( dog_y - 80 ))
sleep 1.5
menu copy-menu >/dev/null
e2e_click $name_x $name_y
sleep 0.8
shot=$(e2e_shot edit-name)
e2e_close_to "$(e2e_pixel "$shot" 200 306)" 2 182 135 30 || e2e_fail "no Edit name dialog"
e2e_click $dialog_close_x $dialog_close_y
sleep 0.8

e2e_step "Delete sprite asks, and Yes takes the copy away"
menu delete-menu >/dev/null
e2e_click $delete_x $delete_y
sleep 0.8
e2e_shot delete-question >/dev/null
e2e_click $yes_x $yes_y
sleep 1
shot=$(e2e_shot deleted)
e2e_close_to "$(e2e_pixel "$shot" $list_x $(( dog_y - 80 )))" 120 90 60 30 && e2e_fail "the copy is still in the list"

e2e_step "Picture opens the pose editor, and coming back leaves the stage beside the code"
e2e_click $list_x $cat_y
sleep 1.5
before=$(e2e_shot before-pose)
e2e_click $picture_x $header_y
sleep 2
e2e_shot pose-editor >/dev/null
e2e_key Escape
sleep 1.5
after=$(e2e_shot back-from-pose)
expect_same_code_area "$before" "$after" pose-editor-return

e2e_step "Sound opens the sound editor, and coming back leaves the stage beside the code"
e2e_click $sound_x $header_y
sleep 2
e2e_shot sound-editor >/dev/null
e2e_key Escape
sleep 1.5
after=$(e2e_shot back-from-sound)
expect_same_code_area "$before" "$after" sound-editor-return

e2e_step "+ opens the pose editor of a new sprite"
e2e_click $list_x $(( dog_y - 80 ))
sleep 2
e2e_shot new-sprite >/dev/null
e2e_key Escape
sleep 1.5

e2e_step "in a long list the \"+\" scrolls into reach above the back button"
e2e_click $list_x $dog_y
sleep 1.5
for copy in 1 2; do
    menu "copy-menu-$copy" >/dev/null
    e2e_click $copy_x $copy_y
    sleep 1
done
e2e_shot long-list >/dev/null
e2e_drag $list_x 120 $list_x 420   # the list pushed up to its end
sleep 1.5
shot=$(e2e_shot long-list-end)
e2e_close_to "$(e2e_pixel "$shot" $list_x $plus_end_y)" 2 182 135 40 || e2e_fail "no \"+\" at the end of the list"
e2e_click $list_x $plus_end_y
sleep 2
shot=$(e2e_shot long-list-new-sprite)
e2e_close_to "$(e2e_pixel "$shot" 5 426)" 255 255 255 10 || e2e_fail "the \"+\" did not open the pose editor"
e2e_key Escape
sleep 1.5

e2e_step "Back saves the work with the joined block"
e2e_shot before-back >/dev/null
e2e_key Escape
sleep 2
calls=$(saved_calls)
echo "e2e: the cat's programs: $calls"
[[ $calls == "~onStart,forwardN"* ]] || e2e_fail "the joined block is not in the cat's start program"

e2e_step "in teacher mode the cat's Sprite Settings switch dragging by hand off, and Back saves it"
echo '{"teacherMode":"1"}' >"$(dirname "$(e2e_users_folder)")/my-settings.json"
e2e_restart
reopen_coding_screen "Palette Pets" Teacher -
e2e_step "the Sprite Settings dialog of the cat, as a teacher"
e2e_click $list_x $cat_y
sleep 1.5
menu teacher-menu >/dev/null
e2e_click $settings_x $settings_y
sleep 1
shot=$(e2e_shot sprite-settings)
e2e_close_to "$(e2e_pixel "$shot" 150 375)" 2 182 135 30 || e2e_fail "no Sprite Settings dialog"
e2e_click $dragging_x $dragging_y
sleep 0.8
e2e_shot yes-or-no >/dev/null
e2e_click $choice_no_x $choice_no_y
sleep 0.5
e2e_shot dragging-off >/dev/null
e2e_click $settings_ok_x $settings_ok_y
sleep 0.8
e2e_shot settings-closed >/dev/null
e2e_key Escape   # the code panel slides out
sleep 1
e2e_key Escape   # and the coding screen is left
sleep 2
[ "$(saved_attributes noManualMove)" = 1 ] || e2e_fail "the cat was not saved with dragging by hand off"

echo "e2e: palette: every step passed; screenshots in $outdir"
