#!/usr/bin/env bash
# Fails, naming the file, the line and the include, when code of a layer includes a layer above it.
# The order is the one CMake builds in: cmake/layers.txt, lowest first. A file below engine/,
# Classes/<layer>/ or tests/<layer>/ may include its own layer and the layers before it; tests/tools
# stand on the engine, and tests/support on whatever the test that includes it stands on.
set -euo pipefail
cd "$(dirname "$0")/.."

grep -rnE --include='*.h' --include='*.cpp' --include='*.c' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' engine Classes tests |
awk -v order="$(grep -E '^[a-z]+$' cmake/layers.txt | tr '\n' ' ')" '
BEGIN {
    n = split(order, layers, " ")
    for (i = 1; i <= n; i++) rank[layers[i]] = i
    rank["tools"] = rank["engine"]
}
{
    split($0, part, ":")
    file = part[1]; line = part[2]
    if (file ~ /^engine\//) own = "engine"
    else if (file ~ /^(Classes|tests)\/[a-z]+\//) { split(file, dirs, "/"); own = dirs[2] }
    else next
    if (!(own in rank)) next
    match($0, /"[a-z]+\//)
    included = substr($0, RSTART + 1, RLENGTH - 2)
    if (!(included in rank) || rank[included] <= rank[own]) next
    allowed = layers[1]
    for (i = 2; i <= rank[own]; i++) allowed = allowed ", " layers[i]
    header = substr($0, RSTART, index(substr($0, RSTART + 1), "\"") + 1)
    printf "%s:%s: the %s layer includes %s; it may include only %s (cmake/layers.txt).\n", file, line, own, header, allowed
    bad++
}
END {
    if (bad) {
        print "check-layers: " bad " upward include(s). A lower layer reaches a higher one through a small interface it owns and the higher one installs."
        exit 1
    }
    print "check-layers: every include stands on its own layer or one below it."
}'
