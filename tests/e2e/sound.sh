#!/usr/bin/env bash
# The sound editor in the window, as a child uses it: on the coding screen a tap on the cat opens its
# code, Sound in the sprite header opens the sound editor with one empty sound; a sound file is imported
# through the file dialog and its waveform shows; the two trim markers are dragged to keep the middle
# half; Play moves the playhead along the part in real time and the controls come back; OK saves and
# closes the editor. The work keeps the sound (its voice file, the trimmed copy, the waveform cache and
# the times in the project); after a restart the work is opened again and the sound editor shows the
# sound with its waveform and the markers where they were left.
#
#   tests/e2e/sound.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/sound)
#
# Needs Xvfb, xdotool, ImageMagick, python3 and sox. The file dialog is answered by a script named
# zenity that prints the path of the sound made for the test. Every screenshot stays in OUTDIR.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

e2e_arguments sound "$@"

# Where things stand in design points (800 x 431, y up). The coding screen: the sprite list's column
# (80 wide) and the Sound button in the sprite header. The sound editor: the waveform's area is 500 x
# 250 with its lower-left corner at (140, 69); the start marker's tab hangs at its top, the end marker's
# at its bottom; Play, Stop and Record stand in one column at x 720; OK below them; import beside trash.
sound_x=240 sound_y=403
wave_left=140
wave_bottom=69
play_x=720 play_y=116
stop_x=720 stop_y=196
ok_x=720 ok_y=35
import_x=700 import_y=331
orange="240 150 40"
green="2 185 135"

# The share (of 1000) of the box's pixels close to the colour. FILE X Y W H R G B
share() {
    local x=$(( $2 * 2 )) y=$(( E2E_HEIGHT - ($3 + $5) * 2 )) w=$(( $4 * 2 )) h=$(( $5 * 2 ))
    convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -fuzz 10% -fill black +opaque "rgb($6,$7,$8)" \
        -fill white -opaque "rgb($6,$7,$8)" -colorspace gray -format '%[fx:int(1000*mean)]' info:
}
# How bright (0..255) a button is at a point of its face beside its icon and caption. FILE X Y
brightness() {
    convert "$1" -crop "8x8+$(( $2 * 2 - 4 ))+$(( E2E_HEIGHT - $3 * 2 - 4 ))" +repage -colorspace gray \
        -format '%[fx:int(255*mean)]' info:
}
# The playhead's x in points from the waveform's left edge: the dark line across the waveform's middle
# (the markers' tabs lie above and below it). Empty when it is not there.
playhead_x() {   # FILE
    local box
    box=$(convert "$1" -crop "1000x2+$(( wave_left * 2 ))+$(( E2E_HEIGHT - (wave_bottom + 150) * 2 ))" +repage \
        -fuzz 12% -fill black +opaque "rgb(30,40,34)" -fill white -opaque "rgb(30,40,34)" -format '%@' info: 2>/dev/null)
    [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 0
    [ "${BASH_REMATCH[1]}" -le 8 ] || return 0
    echo $(( (BASH_REMATCH[3] + BASH_REMATCH[1] / 2) / 2 ))
}
# The cat's sound record in the saved project: "name startTime endTime".
saved_sound() {
    python3 - "$E2E_WORK_FOLDER/project.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
for character in doc.get("characters", []):
    for sound in character.get("sounds", []):
        print(sound.get("name", ""), sound.get("startTime", ""), sound.get("endTime", ""))
PY
}

# Play, watched: 2.5 seconds after the tap the part (6 of the sound's 12 seconds) still plays, Stop lit
# and Play dimmed, and the playhead has moved on at least a second's way (42 points a second: 500 points
# for 12 seconds); at the end of the part the controls come back and the playhead returns to the start
# marker. The idle picture is $idle. (Pictures can take seconds on a busy machine: the checks only ask
# what a picture begun at a known moment must show.)
play_part() {   # NAME
    local stop_idle play_idle shot head tapped elapsed wait_ms deadline
    stop_idle=$(brightness "$idle" $(( stop_x - 22 )) $stop_y)
    play_idle=$(brightness "$idle" $(( play_x - 22 )) $play_y)
    tapped=$(date +%s%3N)
    e2e_click $play_x $play_y
    elapsed=$(( $(date +%s%3N) - tapped ))
    if [ "$elapsed" -lt 2000 ]; then
        wait_ms=$(( 2500 - elapsed ))
        sleep "$(( wait_ms / 1000 )).$(printf '%03d' $(( wait_ms % 1000 )))"
        shot=$(e2e_shot "$1")
        [ "$(brightness "$shot" $(( stop_x - 22 )) $stop_y)" -lt $(( stop_idle - 10 )) ] || e2e_fail "Stop is not lit 2.5 seconds into the part"
        [ "$(brightness "$shot" $(( play_x - 22 )) $play_y)" -gt $(( play_idle + 10 )) ] || e2e_fail "Play is not dimmed 2.5 seconds into the part"
        head=$(playhead_x "$shot")
        echo "e2e: 2.5 s into the part the playhead stands at ${head:-none}"
        [ -n "$head" ] && [ "$head" -ge 167 ] && [ "$head" -le 375 ] || e2e_fail "the playhead does not follow the sound (${head:-none})"
    else
        echo "e2e: the tap took $elapsed ms (a busy machine): the part is not timed"
        shot=$(e2e_shot "$1")
        [ "$(brightness "$shot" $(( stop_x - 22 )) $stop_y)" -lt $(( stop_idle - 10 )) ] || e2e_fail "Stop is not lit while playing"
    fi
    deadline=$(( $(date +%s) + 20 ))
    until shot=$(e2e_shot "$1-ended") && [ "$(brightness "$shot" $(( play_x - 22 )) $play_y)" -le $(( play_idle + 5 )) ]; do
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "Play did not come back after the part"
        rm -f "$shot"
    done
    head=$(playhead_x "$shot")
    [ -n "$head" ] && [ "$head" -ge 120 ] && [ "$head" -le 130 ] || e2e_fail "the playhead did not go back to the start marker (${head:-none})"
}

# The work: a backdrop and a cat with one picture, no sounds yet; sound recording is allowed.
make_work() {   # FOLDER
    convert -size 80x80 xc:none -fill "rgb($(tr ' ' , <<<"$orange"))" -draw "circle 40,40 40,4" "$E2E_OUT/cat.png"
    e2e_write_work "$1" "Singing Cat" Cat "$E2E_OUT/cat.png" \
        '[{"attributes":{"type":"program","x":"-420","y":"-820"},"program":[{"call":"~onStart","callArgs":[]}]}]' '{"recorderEnabled":"1"}'
}

# From the coding screen: the cat in the sprite list opens its code, Sound opens the sound editor.
open_sound_editor() {
    local shot
    e2e_step "a tap on the cat in the sprite list opens its code"
    e2e_shot coding >/dev/null
    e2e_press sprite:Cat
    e2e_wait_for sound
    shot=$(e2e_shot cat-code)
    e2e_close_to "$(e2e_pixel "$shot" $sound_x $sound_y)" 2 182 135 30 || e2e_fail "no green Sound button in the sprite header"
    e2e_step "Sound in the sprite header opens the sound editor"
    e2e_click $sound_x $sound_y
    # The tab strip's beige shows once the editor is up.
    # shellcheck disable=SC2086
    e2e_wait_pixel editor 400 410 $e2e_beige 10 >/dev/null
    sleep 1
}

# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

work=$(mktemp -d)
dialogs="$outdir.bin"
rm -rf "$dialogs"
mkdir -p "$dialogs"
# Twelve seconds of a tone that swells and fades twice a second, so the waveform has a shape.
sox -n -r 44100 -c 1 -b 16 "$work/bell.wav" synth 12 sine 660 tremolo 2 90 vol 0.6 || e2e_fail "sox could not make the test sound"
printf '#!/bin/sh\necho "%s"\n' "$work/bell.wav" >"$dialogs/zenity"
chmod +x "$dialogs/zenity"
export PATH="$dialogs:$PATH"

e2e_start "$binary" "$outdir"
reach_coding_screen "Singing Cat"
open_sound_editor

e2e_step "a new sound is empty: no waveform, OK dimmed"
shot=$(e2e_shot empty)
# shellcheck disable=SC2086
[ "$(share "$shot" $wave_left $(( wave_bottom + 130 )) 500 110 $green)" -le 20 ] || e2e_fail "an empty sound shows a waveform"
ok_dimmed=$(brightness "$shot" $(( ok_x - 50 )) $ok_y)

e2e_step "import a sound file: its waveform and name show, OK lights up"
e2e_click $import_x $import_y
deadline=$(( $(date +%s) + 15 ))
# shellcheck disable=SC2086
until shot=$(e2e_shot imported) && [ "$(share "$shot" $wave_left $wave_bottom 500 250 $green)" -ge 150 ]; do
    [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "no waveform after the import"
    rm -f "$shot"
done
[ "$(brightness "$shot" $(( ok_x - 50 )) $ok_y)" -lt $(( ok_dimmed - 20 )) ] || e2e_fail "OK is still dimmed after the import"

e2e_step "drag the start marker to a quarter and the end marker to three quarters"
e2e_drag $(( wave_left + 10 )) $(( wave_bottom + 210 )) $(( wave_left + 125 )) $(( wave_bottom + 210 ))
e2e_drag $(( wave_left + 490 )) $(( wave_bottom + 40 )) $(( wave_left + 355 )) $(( wave_bottom + 40 ))
sleep 0.5
shot=$(e2e_shot trimmed)
# Outside the part the waveform is greyed; inside it keeps its green.
# shellcheck disable=SC2086
inside=$(share "$shot" $(( wave_left + 200 )) $wave_bottom 100 250 $green)
# shellcheck disable=SC2086
outside=$(share "$shot" $(( wave_left + 20 )) $wave_bottom 80 250 $green)
[ "$inside" -ge 150 ] || e2e_fail "the chosen part has no waveform ($inside)"
[ "$outside" -le 50 ] || e2e_fail "the part before the start marker is not greyed ($outside)"
head=$(playhead_x "$shot")
[ -n "$head" ] && [ "$head" -ge 120 ] && [ "$head" -le 130 ] || e2e_fail "the playhead is not at the start marker (${head:-none})"

idle=$shot
e2e_step "Play moves the playhead along the part in real time, then the controls come back"
play_part playing

e2e_step "OK saves the sound and closes the editor"
e2e_click $ok_x $ok_y
sleep 2
e2e_shot saved >/dev/null
[ -n "$(find "$E2E_DATA" -name 'voice.wav')" ] || e2e_fail "no voice file was saved"
[ -n "$(find "$E2E_DATA" -name 'voice_edited.m4a')" ] || e2e_fail "no trimmed copy was saved"
[ -n "$(find "$E2E_DATA" -name 'voice.json')" ] || e2e_fail "no waveform cache was saved"
record=$(saved_sound)
echo "e2e: the saved sound: $record"
read -r name start end _ <<<"$record"
[ "$name" = "bell.wav" ] || e2e_fail "the sound is not named after its file ($name)"
python3 -c "import sys; s, e = float(sys.argv[1]), float(sys.argv[2]); sys.exit(0 if 2.9 < s < 3.1 and 8.9 < e < 9.1 else 1)" \
    "$start" "$end" || e2e_fail "the saved times are not 3 and 9 seconds ($start, $end)"

e2e_step "reopen the work: the sound, its waveform and its markers are there"
sleep 1
e2e_restart
reopen_coding_screen "Singing Cat"
open_sound_editor
sleep 1
shot=$(e2e_shot reopened)
# shellcheck disable=SC2086
inside=$(share "$shot" $(( wave_left + 200 )) $wave_bottom 100 250 $green)
# shellcheck disable=SC2086
outside=$(share "$shot" $(( wave_left + 20 )) $wave_bottom 80 250 $green)
[ "$inside" -ge 150 ] || e2e_fail "the reopened sound shows no waveform ($inside)"
[ "$outside" -le 50 ] || e2e_fail "the reopened sound lost its start marker ($outside)"
head=$(playhead_x "$shot")
[ -n "$head" ] && [ "$head" -ge 120 ] && [ "$head" -le 130 ] || e2e_fail "the playhead is not at the start marker (${head:-none})"

idle=$shot
e2e_step "Play plays the saved part"
play_part replaying

echo "e2e: sound passed; screenshots in $outdir"
