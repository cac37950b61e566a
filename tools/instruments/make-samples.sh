#!/bin/sh
# make-samples.sh: regenerates resources/instruments/ and resources/drums/ from tools/instruments/make_samples.cpp.
# Usage: tools/instruments/make-samples.sh BUILD_DIR   (a configured build folder of this source tree)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: make-samples.sh BUILD_DIR}
out="$here/../../resources"
cmake --build "$build" --target kodara-instruments
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/instruments/kodara-instruments" "$work"
rm -rf "$out/instruments"
cp -r "$work/instruments" "$out/instruments"
mkdir -p "$out/drums"
for wav in "$work"/drums-wav/*.wav; do
    name=$(basename "$wav" .wav)
    ffmpeg -nostdin -loglevel error -y -i "$wav" -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
        -c:a aac -b:a 64k -ar 22050 -ac 1 "$out/drums/$name.m4a"
done
