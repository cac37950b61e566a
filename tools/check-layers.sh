#!/usr/bin/env bash
# Fails, naming the file, the line and the include, when code of a layer includes a layer above it, and
# when a header below the application declares a class that a layer above it defines.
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

# A header below the application names no type of a higher layer, not even by a forward declaration:
# what it needs from above goes through an interface of its own layer.
{
    grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*(class|struct)[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(final[[:space:]]*)?[:{]' \
        engine Classes | sed 's/^/def:/'
    grep -rnE --include='*.h' '^[[:space:]]*(class|struct)[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*;' engine Classes |
        sed 's/^/fwd:/'
} | awk -v order="$(grep -E '^[a-z]+$' cmake/layers.txt | tr '\n' ' ')" '
BEGIN {
    n = split(order, layers, " ")
    for (i = 1; i <= n; i++) rank[layers[i]] = i
}
function layerOf(file,    dirs) {
    if (file ~ /^engine\//) return "engine"
    split(file, dirs, "/")
    return dirs[2]
}
{
    kind = substr($0, 1, 3)
    rest = substr($0, 5)
    split(rest, part, ":")
    file = part[1]; line = part[2]
    own = layerOf(file)
    if (!(own in rank)) next
    text = substr(rest, length(file) + length(line) + 3)
    sub(/^[[:space:]]*(class|struct)[[:space:]]+/, "", text)
    match(text, /^[A-Za-z_][A-Za-z0-9_]*/)
    name = substr(text, 1, RLENGTH)
    if (kind == "def") {
        if (!(name in lowest) || rank[own] < lowest[name]) lowest[name] = rank[own]
    } else if (own != "app") {
        fwdCount++
        fwdName[fwdCount] = name; fwdRank[fwdCount] = rank[own]; fwdWhere[fwdCount] = file ":" line; fwdLayer[fwdCount] = own
    }
}
END {
    for (i = 1; i <= fwdCount; i++) {
        name = fwdName[i]
        if (!(name in lowest) || lowest[name] <= fwdRank[i]) continue
        printf "%s: the %s layer declares %s of the %s layer.\n", fwdWhere[i], fwdLayer[i], name, layers[lowest[name]]
        bad++
    }
    if (bad) {
        print "check-layers: " bad " declaration(s) of a higher layer'"'"'s type. A lower layer names only its own interfaces."
        exit 1
    }
    print "check-layers: no header names a type of a layer above it."
}'
