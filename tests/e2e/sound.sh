#!/usr/bin/env bash
# The sound editor in the window, as a child uses it: a sound file is imported through the file dialog,
# its waveform shows, the two trim markers are dragged to pick a part, OK saves; after a restart the
# sound is still there, with its waveform and the markers where they were left, and Play plays the part
# (the controls wait meanwhile and come back).
#
#   tests/e2e/sound.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/sound)
#
# The editor is reached from the coding screen's Sound button (open_sound_editor). With
# E2E_SOUND_EDITOR_OPEN=1 the script takes a program that opens on the sound editor itself instead.
# Needs Xvfb, xdotool, ImageMagick and sox. The file dialog is answered by a script named zenity that
# prints the path of the sound made for the test. Every screenshot stays in OUTDIR.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

binary=${1:-$root/build/release/bin/kodara}
outdir=$(realpath -m "${2:-$root/build/e2e/sound}")
[ -x "$binary" ] || { echo "e2e: no program at $binary" >&2; exit 1; }

# Where the editor's parts stand in design points (800 x 431, y up): the waveform's area is 500 x 250
# with its lower-left corner at (140, 69); the start marker's tab hangs at its top, the end marker's at
# its bottom; Play, Stop and Record stand in one column at x 720; OK below them; import beside trash.
wave_left=140
wave_bottom=69
play_x=720 play_y=116
stop_x=720 stop_y=196
ok_x=720 ok_y=35
import_x=700 import_y=331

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

open_sound_editor() {
    [ "${E2E_SOUND_EDITOR_OPEN:-0}" = 1 ] || e2e_fail "the coding screen has no Sound button to open the sound editor with yet"
    # The waveform's pale area shows once the editor is up.
    e2e_wait_pixel editor $(( wave_left + 250 )) $(( wave_bottom + 200 )) 245 245 245 30
}

work=$(mktemp -d)
dialogs="$outdir.bin"
rm -rf "$dialogs"
mkdir -p "$dialogs"
sox -n -r 44100 -c 1 -b 16 "$work/bell.wav" synth 4 sine 660 vol 0.6 || e2e_fail "sox could not make the test sound"
printf '#!/bin/sh\necho "%s"\n' "$work/bell.wav" >"$dialogs/zenity"
chmod +x "$dialogs/zenity"
export PATH="$dialogs:$PATH"

e2e_start "$binary" "$outdir"
open_sound_editor

e2e_step "a new sound is empty: no waveform"
shot=$(e2e_shot empty)
[ "$(share "$shot" $wave_left $wave_bottom 500 250 2 185 135)" -le 20 ] || e2e_fail "an empty sound shows a waveform"
ok_dimmed=$(brightness "$shot" $(( ok_x - 50 )) $ok_y)

e2e_step "import a sound file: its waveform and name show"
sleep 1
e2e_click $import_x $import_y
sleep 2
shot=$(e2e_shot imported)
[ "$(share "$shot" $wave_left $wave_bottom 500 250 2 185 135)" -ge 150 ] || e2e_fail "no waveform after the import"
[ "$(brightness "$shot" $(( ok_x - 50 )) $ok_y)" -lt $(( ok_dimmed - 20 )) ] || e2e_fail "OK is still dimmed after the import"

e2e_step "drag the start marker to a quarter and the end marker to three quarters"
e2e_drag $(( wave_left + 10 )) $(( wave_bottom + 210 )) $(( wave_left + 125 )) $(( wave_bottom + 210 ))
e2e_drag $(( wave_left + 490 )) $(( wave_bottom + 40 )) $(( wave_left + 375 )) $(( wave_bottom + 40 ))
sleep 0.5
shot=$(e2e_shot trimmed)
# Outside the part the waveform is greyed; inside it keeps its green.
inside=$(share "$shot" $(( wave_left + 200 )) $wave_bottom 100 250 2 185 135)
outside=$(share "$shot" $(( wave_left + 20 )) $wave_bottom 80 250 2 185 135)
[ "$inside" -ge 150 ] || e2e_fail "the chosen part has no waveform ($inside)"
[ "$outside" -le 50 ] || e2e_fail "the part before the start marker is not greyed ($outside)"

e2e_step "OK saves the sound"
e2e_click $ok_x $ok_y
sleep 2
shot=$(e2e_shot saved)
[ -n "$(find "$E2E_DATA" -name 'voice.wav')" ] || e2e_fail "no voice file was saved"
[ -n "$(find "$E2E_DATA" -name 'voice_edited.m4a')" ] || e2e_fail "no trimmed copy was saved"
[ -n "$(find "$E2E_DATA" -name 'voice.json')" ] || e2e_fail "no waveform cache was saved"

e2e_step "reopen the work: the sound, its waveform and its markers are there"
sleep 1
e2e_restart
open_sound_editor
sleep 2
shot=$(e2e_shot reopened)
inside=$(share "$shot" $(( wave_left + 200 )) $wave_bottom 100 250 2 185 135)
outside=$(share "$shot" $(( wave_left + 20 )) $wave_bottom 80 250 2 185 135)
[ "$inside" -ge 150 ] || e2e_fail "the reopened sound shows no waveform ($inside)"
[ "$outside" -le 50 ] || e2e_fail "the reopened sound lost its start marker ($outside)"

idle=$shot
e2e_step "Play plays the saved part: Stop lights up, then the controls come back"
e2e_click $play_x $play_y
sleep 0.2
shot=$(e2e_shot playing)
stop_idle=$(brightness "$idle" $(( stop_x - 22 )) $stop_y)
play_idle=$(brightness "$idle" $(( play_x - 22 )) $play_y)
[ "$(brightness "$shot" $(( stop_x - 22 )) $stop_y)" -lt $(( stop_idle - 10 )) ] || e2e_fail "Stop is not lit while playing"
[ "$(brightness "$shot" $(( play_x - 22 )) $play_y)" -gt $(( play_idle + 10 )) ] || e2e_fail "Play is not dimmed while playing"
sleep 3
shot=$(e2e_shot played)
[ "$(brightness "$shot" $(( play_x - 22 )) $play_y)" -le $(( play_idle + 5 )) ] || e2e_fail "Play did not come back after the part"

echo "e2e: sound passed; screenshots in $outdir"
