#!/usr/bin/env bash
# Builds the content packages of the catalogue's courses, quests, samples and school subjects into
# resources/custom/ from tools/starter/content.json (which works each package holds, their names and,
# for lessons, their level) and the documents in tools/starter/works/. Each archive is laid out as
# content packages are: userdata/<list>.json (the list of its works) and userdata/projects/project<id>/
# (project.json and the pictures artgen --work draws from what the document places on the stage). A
# lesson's document gets its level and the palette of that level, read from the graded block list of
# Classes/foundation/KDAllowedBlocks.cpp. The archives are committed; running this again gives the same
# bytes.
# usage: tools/starter/make-content.sh [BUILD_DIR]   (default build/release; artgen is built there)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
cmake --build "$build" --target artgen
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
python3 - "$stage" "$build/tools/artgen/artgen" <<'PY'
import json, os, re, subprocess, sys, zipfile
stage, artgen = sys.argv[1], sys.argv[2]
graded = re.findall(r'\{(\d+), "([^"]+)"\}', open("Classes/foundation/KDAllowedBlocks.cpp").read())
def palette(level):
    return [block for lowest, block in graded if int(lowest) <= max(level, 3)]
figures = {"Flag": "flag", "Apple": "apple", "Ball": "ball", "Note": "note"}
for package in json.load(open("tools/starter/content.json")):
    root = os.path.join(stage, package["list"])
    entries = []
    for work in package["works"]:
        pid = work["id"]
        folder = os.path.join(root, "userdata", "projects", "project%d" % pid)
        os.makedirs(folder)
        document = json.load(open("tools/starter/works/%d.json" % pid))
        entry = {"id": str(pid), "name": work["name"], "star": "0", "recommended": "0"}
        if "level" in work:
            document["attributes"]["lesson"] = str(work["level"])
            document["attributes"]["showblocks"] = palette(work["level"])
            entry["lesson"] = str(work["level"])
        entries.append(entry)
        with open(os.path.join(folder, "project.json"), "w") as out:
            out.write(json.dumps(document, ensure_ascii=False, separators=(",", ":")) + "\n")
        background = document["background"]
        args = [artgen, "--work", folder, "%s:%s" % (background["images"][0]["name"].lower(), background["images"][0]["id"])]
        for character in document["characters"]:
            name = character["attributes"]["name"]
            kind = figures.get(name, "kuvo-" + package["kuvo"])
            instance = character["instances"][0]
            args.append("%s:%s:%s:%s:%s" % (kind, character["attributes"]["id"], instance["x"], instance["y"],
                                             character["images"][0]["sizeX"]))
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(root, "userdata", package["list"] + ".json"), "w") as out:
        out.write(json.dumps(entries, ensure_ascii=False, separators=(",", ":")) + "\n")
    files = []
    for folder, _, names in os.walk(root):
        files += [os.path.join(folder, name) for name in names]
    archive = os.path.join("resources/custom", package["zip"])
    with zipfile.ZipFile(archive, "w") as out:
        for path in sorted(files):
            entry = zipfile.ZipInfo(os.path.relpath(path, root), date_time=(2026, 1, 1, 0, 0, 0))
            entry.create_system = 3
            entry.external_attr = 0o100644 << 16
            with open(path, "rb") as data:
                out.writestr(entry, data.read(), compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    print("content:", archive, len(files), "files", os.path.getsize(archive), "bytes")
PY
