#!/usr/bin/env bash
# The main road a child takes, in one go in the window: the terms agreed, a user made, home; New work
# opens a copy of the starter; from the palette the tap event and the move block are dragged into a
# program and a number is typed into the move block's slot; Run, and a tap on the sprite moves it; Stop;
# the pose editor's eraser wipes a band across the sprite's picture and OK saves it; the sound editor
# imports a sound file and OK saves it; Back leaves to My stuff, whose card shows the work's picture;
# the program quits. Started again, the user opens the work from My stuff: the program, the pose and the
# sound are on the screen and in the saved files.
#
#   tests/e2e/mainroad.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/mainroad)
#
# Needs Xvfb, xdotool, ImageMagick, python3 and sox. Every screenshot stays in OUTDIR; a failure names
# its step and its last screenshot. The file dialog is answered by a script named zenity that prints
# the path of a sound made for the test. A sanitizer's report in the program's output fails the road.
# Colours ("r g b") and points ("x y") are passed as separate words on purpose.
# shellcheck disable=SC2086
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

e2e_arguments mainroad "$@"

user=mika
# A child who has done the first lessons: from the ninth on a student may draw the sprites' pictures.
lessons_done=9
# What it presses the road finds by name; where things are drawn stands here in design points (800 x 431,
# y up). With the sprite's code open: the palette (its category tabs at the left, if it has any, then
# its blocks), the block area right of the palette.
palette_x=80 palette_w=264 palette_top=380
area_x=350
# The pose editor: the 320 x 300 canvas with its lower-left corner at (240, 12), the sprite's picture
# in its middle. The sound editor: the waveform's area (500 x 250 from (140, 69)).
canvas_x=240 canvas_y=12
body_x=362 body_y=160
wave_x=140 wave_y=69
# Colours of what is drawn: the starter sprite's orange feet, the waveform's green, the canvas's checker.
feet="240 150 20"
wave_green="2 185 135"
checker="226 230 232"
steps=150

works() { projects_folder "$user"; }
# The newest of the user's works.
newest_work() { find "$(works)" -maxdepth 1 -type d -name 'project2*' | sort | tail -n 1; }
# The first sprite in the work's saved document: its programs ("call(arguments);..." one a line), then
# "sounds: N" and "image: ID".
saved_sprite() {
    python3 - "$work/project.json" <<'PY'
import json, sys
sprite = json.load(open(sys.argv[1]))["characters"][0]
for program in sprite.get("programs", []):
    calls = program.get("program", [])
    print(";".join(c.get("call", "") + "(" + ",".join(str(a) for a in c.get("callArgs", [])) + ")" for c in calls))
print("sounds:", len(sprite.get("sounds", [])))
print("image:", sprite["images"][0]["id"])
PY
}
sprite_image() { echo "$work/characters/$(saved_sprite | sed -n 's/^image: //p')/image.png"; }
# The sprite by its orange feet right of the sprite column: "x y" of their middle; empty when not there.
sprite_feet() {   # FILE
    local box x0 y0 x1 y1
    box=$(e2e_colour_box "$1" 82 0 640 431 $feet)
    [ -n "$box" ] || return 0
    read -r x0 y0 x1 y1 <<<"$box"
    echo $(( (x0 + x1) / 2 )) $(( (y0 + y1) / 2 ))
}
# Whether a colour "r,g,b" is of the sprite's green body (the checker, white and greys are not).
greenish() { local r g b; IFS=, read -r r g b <<<"$1"; [ $(( g - r )) -gt 25 ] && [ $(( g - b )) -gt 25 ]; }
# Whether the move block's box stands joined under the event's: the same left edge, its top on the
# event's lower edge, into which the event's tab reaches (12 points at the block area's zoom).
joined() { [ $(( mx0 - ex0 )) -le 3 ] && [ $(( ex0 - mx0 )) -le 3 ] && [ $(( my1 - ey0 )) -ge 0 ] && [ $(( my1 - ey0 )) -le 12 ]; }
# Whether two boxes "left bottom right top" stand within 3 points of each other.
same_box() {   # BOX1 BOX2
    local a b i
    read -ra a <<<"$1"
    read -ra b <<<"$2"
    for i in 0 1 2 3; do [ $(( a[i] - b[i] )) -le 3 ] && [ $(( b[i] - a[i] )) -le 3 ] || return 1; done
}
# Waits until the window's title fits a pattern: the coding screen's names the work, and the sprite
# after it while the sprite's code is open.
wait_title_fits() {   # PATTERN [SECONDS]
    local deadline=$(( $(date +%s) + ${2:-15} ))
    # shellcheck disable=SC2053
    until [[ $(e2e_window_title) == $1 ]]; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || { e2e_shot title >/dev/null; e2e_fail "the window's title \"$(e2e_window_title)\" does not fit \"$1\""; }
        sleep 0.25
    done
}
code_open() { [[ $(e2e_window_title) == *"-$E2E_WORK_NAME-"* ]]; }
# The sprite's code opened from the sprite column, once its palette has slid in.
open_code() {   # NAME
    code_open || e2e_press "sprite:*"
    wait_title_fits "*-$E2E_WORK_NAME-*"
    e2e_wait_for palette
    e2e_wait_still "$1" $palette_x 0 $palette_w $palette_top
}
close_code() {
    code_open && e2e_press KodaraScene/back
    wait_title_fits "*-$E2E_WORK_NAME"
    sleep 0.8
}
# Waits until the sprite column is there (the programs stopped) or gone (running).
wait_sprite_column() {   # shown|gone
    if [ "$1" = shown ]; then e2e_wait_for "sprite:*"; else e2e_wait_gone "sprite:*"; fi
}

# The sound the file dialog answers: four seconds of a tone that swells and fades.
sound_file=$(realpath -m "$outdir.sound/chime.wav")
rm -rf "${sound_file%/*}"
mkdir -p "${sound_file%/*}"
sox -n -r 44100 -c 1 -b 16 "$sound_file" synth 4 sine 660 tremolo 2 90 vol 0.6 ||
    { echo "e2e: sox could not make the test sound" >&2; exit 1; }

e2e_start "$binary" "$outdir"
e2e_answer_file_dialog "$sound_file"

e2e_step "the terms are agreed and a user is made"
e2e_agree_terms
e2e_make_user "$user"
# The first visit home opens a copy of the starter by itself.
e2e_wait_title project1 30
e2e_shot first-visit >/dev/null
[ -d "$(e2e_users_folder)/$user" ] || e2e_fail "no folder of the made user"

e2e_step "started again as a child who has done the first lessons, the user reaches home"
kill "$E2E_PID" 2>/dev/null
wait "$E2E_PID" 2>/dev/null
e2e_sanitizer_clean
e2e_user_setting "$user" lessonNo "$lessons_done"
e2e_keep_recommended_closed "$user"
e2e_launch
e2e_reach_home

e2e_step "New work opens a copy of the starter in the coding screen"
e2e_new_work
work=$(newest_work)
[ -f "$work/project.json" ] || e2e_fail "no folder of the new work"
echo "e2e: the new work is \"$E2E_WORK_NAME\" in $work"
mkdir -p "$E2E_OUT/files"
starter_image=$E2E_OUT/files/starter-image.png
cp "$(sprite_image)" "$starter_image"
starter_thumbnail=$E2E_OUT/files/starter-thumbnail.png
cp "$work/thumbnail.png" "$starter_thumbnail" 2>/dev/null || : >"$starter_thumbnail"
new_stage=$(e2e_shot new-work-open)
new_feet=$(sprite_feet "$new_stage")
[ -n "$new_feet" ] || e2e_fail "no sprite on the stage"

e2e_step "the sprite's code opens with the palette"
open_code code-open
e2e_wait_for "palette/block:~onTap"
read -r px0 _ _ py1 <<<"$(e2e_box "palette/block:~onTap")"

e2e_step "the tap event and the move block are dragged from the palette into one program"
e2e_drag $(( px0 + 8 )) $(( py1 - 12 )) $(( area_x + 80 )) 300
e2e_wait_for "blockArea/block:~onTap" 5
shot=$(e2e_shot event-dropped)
event=$(e2e_box "blockArea/block:~onTap")
read -r ex0 ey0 _ _ <<<"$event"
# A palette with category tabs shows the motion blocks under the Motion tab.
if [ -n "$(e2e_node tabs/Motion)" ]; then
    e2e_press tabs/Motion
    e2e_wait_still motion-tab $palette_x 0 $palette_w $palette_top
fi
e2e_wait_for "palette/block:@forwardN"
read -r mx0 _ _ my1 <<<"$(e2e_box "palette/block:@forwardN")"
e2e_drag $(( mx0 + 8 )) $(( my1 - 12 )) $(( ex0 + 30 )) $(( ey0 - 20 ))
e2e_wait_for "blockArea/block:@forwardN" 5
shot=$(e2e_shot move-dropped)
move=$(e2e_box "blockArea/block:@forwardN")
read -r mx0 my0 mx1 my1 <<<"$move"
# Where the block lands depends on where its palette copy was held: landed off the event's lower edge,
# it is dragged there by its left edge.
if ! joined; then
    e2e_drag $(( mx0 + 3 )) $(( my1 - 4 )) $(( ex0 + 3 )) $(( ey0 - 4 ))
    e2e_wait_for "blockArea/block:@forwardN" 5
    shot=$(e2e_shot move-joined)
    move=$(e2e_box "blockArea/block:@forwardN")
    read -r mx0 my0 mx1 my1 <<<"$move"
fi
echo "e2e: the event at $event, the move block at $move"
joined || e2e_fail "the move block ($move) did not join the event ($event)"

e2e_step "a number is typed into the move block's slot"
e2e_press "blockArea/slot:@forwardN:1"
sleep 0.7
e2e_shot slot-tapped >/dev/null
e2e_key BackSpace
e2e_key BackSpace
e2e_type "$steps"
e2e_key Return
sleep 0.5
typed=$(e2e_shot number-typed)
read -r sx0 sy0 sx1 sy1 <<<"$(e2e_box "blockArea/slot:@forwardN:1")"
e2e_box_changed "$shot" "$typed" "$sx0" "$sy0" $(( sx1 - sx0 )) $(( sy1 - sy0 )) || e2e_fail "the slot still shows its old number"
typed_move=$(e2e_box "blockArea/block:@forwardN")
[ "$(e2e_text "blockArea/slot:@forwardN:1")" = "$steps" ] || e2e_fail "the slot does not hold $steps"

e2e_step "Run, and a tap on the sprite moves it to the right"
close_code
e2e_press run
wait_sprite_column gone
sleep 0.5
running=$(e2e_shot running)
at_run=$(sprite_feet "$running")
[ -n "$at_run" ] || e2e_fail "no sprite on the stage while running"
read -r fx fy <<<"$at_run"
e2e_press "instance:*"
deadline=$(( $(date +%s) + 5 ))
until tapped=$(e2e_shot tapped) && moved=$(sprite_feet "$tapped") && [ -n "$moved" ] && [ "$moved" != "$at_run" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || break
    rm -f "$tapped"
    sleep 0.25
done
echo "e2e: the sprite's feet went from $at_run to ${moved:-nowhere}"
read -r mfx _ <<<"$moved"
[ -n "$mfx" ] && [ $(( mfx - fx )) -ge $(( steps * 3 / 4 )) ] || e2e_fail "the tap did not move the sprite $steps to the right"

e2e_step "Stop ends the run"
e2e_press stop
wait_sprite_column shown

e2e_step "the pose editor's eraser wipes a band across the sprite's picture, and OK saves it"
open_code before-picture
e2e_press picture
# The canvas's checker shows once the editor is up.
e2e_wait_pixel pose-editor $(( canvas_x + 12 )) $(( canvas_y + 293 )) $checker 10 >/dev/null
e2e_wait_still pose-editor-open $canvas_x $canvas_y 320 300
greenish "$(e2e_pixel "$E2E_STILL" $body_x $body_y)" || e2e_fail "the pose editor does not show the sprite's picture"
e2e_press program_icon_eraser
e2e_drag $(( canvas_x + 20 )) $body_y $(( canvas_x + 300 )) $body_y
shot=$(e2e_shot erased)
greenish "$(e2e_pixel "$shot" $body_x $body_y)" && e2e_fail "the eraser left the picture in the band"
e2e_press CharacterEditorScene/OK
wait_title_fits "*-$E2E_WORK_NAME*"
sleep 1
e2e_shot pose-saved >/dev/null
cmp -s "$starter_image" "$(sprite_image)" && e2e_fail "the sprite's picture file did not change"
[ -s "$(dirname "$(sprite_image)")/edited.png" ] || e2e_fail "no edited.png beside the picture"

e2e_step "the sound editor imports a sound file, and OK saves it"
open_code before-sound
e2e_press sound
# The tab strip's beige shows once the editor is up.
e2e_wait_for SoundEditorScene/import
sleep 0.5
e2e_press import
deadline=$(( $(date +%s) + 15 ))
until shot=$(e2e_shot imported) && [ "$(e2e_share "$shot" $wave_x $wave_y 500 250 $wave_green)" -ge 150 ]; do
    [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "no waveform after the import"
    rm -f "$shot"
    sleep 0.25
done
e2e_press SoundEditorScene/OK
wait_title_fits "*-$E2E_WORK_NAME*"
sleep 1
e2e_shot sound-saved >/dev/null
[ -n "$(find "$work/sounds" -name 'voice.*' 2>/dev/null)" ] || e2e_fail "no voice file in the work's sounds"
saved_sprite | grep -qx 'sounds: 1' || e2e_fail "the document does not hold one sound"

e2e_step "Back leaves to My stuff, whose first card shows the work's picture"
e2e_leave_coding_screen
e2e_wait_for HomeSceneMine 10
shot=$(e2e_shot my-stuff)
[ -f "$work/thumbnail.png" ] || e2e_fail "no thumbnail.png in the work's folder"
cmp -s "$work/thumbnail.png" "$starter_thumbnail" && e2e_fail "the thumbnail is still the starter's"
[ "$(identify -format '%wx%h' "$work/thumbnail.png")" = 170x120 ] || e2e_fail "the thumbnail is not 170 x 120"
cp "$work/thumbnail.png" "$E2E_OUT/files/thumbnail.png"
variety=$(convert "$shot" -crop 440x300+480+142 +repage -format '%k' info:)
echo "e2e: colours in the first card's picture: $variety"
[ "$variety" -gt 100 ] || e2e_fail "the first card shows no picture"

e2e_step "Escape leads home, then to the user list, where it quits the program"
e2e_key Escape
e2e_wait_for HomeScene
e2e_key Escape
e2e_wait_for addUser
e2e_quit
e2e_sanitizer_clean

e2e_step "the saved files hold the program, the pose and the sound"
saved=$(saved_sprite)
echo "e2e: the saved sprite:"; echo "$saved"
grep -qE "^~onTap\(\);@?forwardN\($steps\)$" <<<"$saved" || e2e_fail "the saved programs do not hold the tap event with the move of $steps"
cmp -s "$starter_image" "$(sprite_image)" && e2e_fail "the saved picture is the starter's"
grep -qx 'sounds: 1' <<<"$saved" || e2e_fail "the document does not hold one sound"
voice=$(find "$work/sounds" -name 'voice.wav' | head -n 1)
[ -n "$voice" ] || e2e_fail "no voice file in the work's sounds"
python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); sys.exit(0 if 3.9 < w.getnframes() / w.getframerate() < 4.1 else 1)' "$voice" ||
    e2e_fail "the saved voice is not the four seconds imported"

e2e_launch
reopen_coding_screen "$E2E_WORK_NAME"

e2e_step "started again and opened from My stuff, the work's sprite shows the wiped pose"
reopened=$(e2e_shot reopened)
# The sprite stands where it stood, its feet as they were, the band above them wiped.
read -r nx ny <<<"$new_feet"
read -r rx ry <<<"$(sprite_feet "$reopened")"
[ -n "$rx" ] && [ $(( rx - nx )) -le 3 ] && [ $(( nx - rx )) -le 3 ] && [ $(( ry - ny )) -le 3 ] && [ $(( ny - ry )) -le 3 ] ||
    e2e_fail "the sprite's feet are not where they were ($new_feet, now ${rx:-none} ${ry:-})"
e2e_box_changed "$new_stage" "$reopened" $(( nx - 50 )) $(( ny + 10 )) 100 80 || e2e_fail "the sprite on the stage does not show the new pose"

e2e_step "the sprite's code shows the program, the sound editor the sound"
open_code reopened-code
shot=$E2E_STILL
same_box "$(e2e_box "blockArea/block:~onTap")" "$event" || e2e_fail "the event is not where it was left"
same_box "$(e2e_box "blockArea/block:@forwardN")" "$typed_move" || e2e_fail "the move block is not where it was left"
[ "$(e2e_text "blockArea/slot:@forwardN:1")" = "$steps" ] || e2e_fail "the move block's slot does not hold $steps"
e2e_box_changed "$typed" "$shot" "$sx0" "$sy0" $(( sx1 - sx0 )) $(( sy1 - sy0 )) && e2e_fail "the move block does not show $steps"
e2e_press sound
e2e_wait_for SoundEditorScene/import
sleep 1
shot=$(e2e_shot sound-again)
[ "$(e2e_share "$shot" $wave_x $wave_y 500 250 $wave_green)" -ge 150 ] || e2e_fail "the reopened sound shows no waveform"
e2e_sanitizer_clean

echo "e2e: the main road passed in $(( $(date +%s) - E2E_STARTED )) s; screenshots in $outdir"
