#!/usr/bin/env bash
# Builds resources/custom/starter.zip, the plain starter project that "New work" copies (id 10000300), laid
# out as content packages are: userdata/starter.json (its list entry) and userdata/projects/project10000300/
# (project.json from this folder, the pictures drawn by artgen --starter). The archive is committed, so a
# build needs neither cairo nor this script; running it again gives the same bytes.
# usage: tools/starter/make-starter.sh [BUILD_DIR]   (default build/release; artgen is built there)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
cmake --build "$build" --target artgen
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
project="$stage/userdata/projects/project10000300"
mkdir -p "$project"
cp tools/starter/project.json "$project/project.json"
cp tools/starter/starter.json "$stage/userdata/starter.json"
"$build/tools/artgen/artgen" --starter "$project"
python3 - "$stage" resources/custom/starter.zip <<'PY'
import os, sys, zipfile
stage, archive = sys.argv[1], sys.argv[2]
files = []
for folder, _, names in os.walk(stage):
    files += [os.path.join(folder, name) for name in names]
with zipfile.ZipFile(archive, "w") as out:
    for path in sorted(files):
        entry = zipfile.ZipInfo(os.path.relpath(path, stage), date_time=(2026, 1, 1, 0, 0, 0))
        entry.create_system = 3
        entry.external_attr = 0o100644 << 16
        with open(path, "rb") as data:
            out.writestr(entry, data.read(), compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
print("starter:", archive, len(files), "files")
PY
