#!/bin/sh
# make-sounds.sh: synthesises Kodara's seven interface sounds with sox and encodes them to AAC (.m4a)
# with ffmpeg. Usage: tools/sfxgen/make-sounds.sh [RESOURCE_DIR]   (default: the source tree's resources/)
# The same tools give the same files: sox runs in repeatable mode and ffmpeg writes bit-exact output.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-"$here/../../resources"}
mkdir -p "$out/se"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=44100
# note NAME SECONDS WAVE FREQ [more synth arguments]: one shaped note into $work/NAME.wav
note() {
    name=$1; len=$2; shift 2
    sox -R -n -r $rate -c 1 -b 16 "$work/$name.wav" synth "$len" "$@" \
        fade q 0.004 "$len" "$(echo "$len * 0.7" | bc -l)" gain -n -3
}
# join OUT PARTS...: plays the parts one after another
join() {
    dest=$1; shift
    files=""
    for p in "$@"; do files="$files $work/$p.wav"; done
    # shellcheck disable=SC2086
    sox -R $files "$work/$dest.wav"
}
# finish NAME LEVEL_DB: a short reverb tail, level, then AAC
finish() {
    sox -R "$work/$1.wav" "$work/$1-final.wav" reverb 20 50 30 gain -n "$2" pad 0 0.08
    ffmpeg -nostdin -loglevel error -y -i "$work/$1-final.wav" -map_metadata -1 -fflags +bitexact \
        -flags:a +bitexact -c:a aac -b:a 96k -ar $rate -ac 1 "$out/se/$1.m4a"
}

# put: a soft wooden pop as a block is set down.
note put 0.09 sine 520-760
finish put -4

# connected: two quick rising notes, a snap into place.
note c1 0.07 triangle 1047
note c2 0.16 triangle 1568
join connected c1 c2
finish connected -4

# broken: a falling wobble as blocks come apart.
note broken 0.32 square 520-220 tremolo 18 60 gain -6 lowpass 2200
finish broken -6

# cancel: two gentle falling notes.
note k1 0.1 sine 784
note k2 0.2 sine 587
join cancel k1 k2
finish cancel -5

# clone: a sparkly three-note run up.
note l1 0.06 triangle 1319
note l2 0.06 triangle 1661
note l3 0.16 triangle 1976
join clone l1 l2 l3
finish clone -5

# execute: a bright rising sweep, "go!".
note execute 0.3 triangle 392-1175 tremolo 24 30
finish execute -5

# star: a happy bell arpeggio for a won star.
note s1 0.08 sine 1047
note s2 0.08 sine 1319
note s3 0.08 sine 1568
note s4 0.45 sine 2093 tremolo 9 40
join star s1 s2 s3 s4
finish star -4

for f in "$out"/se/*.m4a; do
    printf '%s %s s\n' "$(basename "$f")" \
        "$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")"
done
