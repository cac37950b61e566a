#!/usr/bin/env bash
# The block area in the window, as a child uses it: a tap on the ball in the sprite list opens its code;
# a finger drags the move block out of the start program and drops it inside the loop of another
# program; Undo puts it back, Redo inside the loop again; the delete badge of the send block's extra
# part removes that part; Back saves the work, and the saved document holds the loop with the move
# block inside it and the send block without its extra part; opened again, the code shows the same tree.
#
#   tests/e2e/blocks.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/blocks)
#
# Needs Xvfb, xdotool, ImageMagick and python3. Every screenshot stays in OUTDIR; a failure names its step.
# The way to the coding screen is the coding screen's own (tests/e2e/coding-route.sh: the terms, a user,
# home, the work opened from My stuff).
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

e2e_arguments blocks "$@"

# The delete badge's red (what is drawn; the scripts press what they find by name).
badge_red="250 87 109"
# The block area: right of the side column (80) and the palette (a student's few blocks: one column
# without category tabs, 172 wide), the whole height.
area_x=252
area_w=548

# The box "left bottom right top" in design points of the pixels of about the colour inside the block
# area (or its first WIDTH points); empty when there are none.
colour_box() {   # FILE R G B [WIDTH]
    local x=$(( area_x * 2 )) w=$(( ${5:-$area_w} * 2 )) box
    box=$(convert "$1" -crop "${w}x${E2E_HEIGHT}+${x}+0" +repage -fuzz 6% -fill black +opaque "rgb($2,$3,$4)" \
        -fill white -opaque "rgb($2,$3,$4)" -format '%@' info: 2>/dev/null)
    [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 0
    local bw=${BASH_REMATCH[1]} bh=${BASH_REMATCH[2]} bx=${BASH_REMATCH[3]} by=${BASH_REMATCH[4]}
    [ "$bw" -gt 4 ] && [ "$bh" -gt 4 ] || return 0
    echo $(( area_x + bx / 2 )) $(( (E2E_HEIGHT - by - bh) / 2 )) $(( area_x + (bx + bw) / 2 )) $(( (E2E_HEIGHT - by) / 2 ))
}

# The saved document's tree of the ball's programs, one line per program: call names, inner chains in
# braces, arguments in parentheses. Fails unless the document was written after the marker file.
saved_tree() {   # MARKER
    local document
    document="$E2E_WORK_FOLDER/project.json"
    [ "$document" -nt "$1" ] || e2e_fail "the work was not saved"
python3 - "$document" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
def chain(calls):
    out = []
    for call in calls:
        text = call.get("call", "")
        args = [a if isinstance(a, str) else chain([a]) for a in call.get("callArgs", [])]
        if args:
            text += "(" + ",".join(args) + ")"
        if call.get("children"):
            text += "{" + chain(call["children"]) + "}"
        out.append(text)
    return ";".join(out)
for character in doc.get("characters", []):
    for program in character.get("programs", []):
        if "program" in program and program.get("attributes", {}).get("type") == "program":
            print(chain(program["program"]))
PY
}

# The work: a ball whose start program sends a message with one extra part (which shows a delete badge)
# and then moves, and a tap program with an empty loop beside it.
make_work() {   # FOLDER
    convert -size 80x80 xc:none -fill "rgb(230,80,60)" -draw "circle 40,40 40,4" "$E2E_OUT/ball.png"
    e2e_write_work "$1" "Block Loop" Ball "$E2E_OUT/ball.png" \
        '[{"attributes":{"type":"program","x":"-480","y":"-820"},"program":[{"call":"~onStart","callArgs":[]},{"call":"@sendMessage","callArgs":["go","more"]},{"call":"@moveTo","callArgs":["400","100"]}]},{"attributes":{"type":"program","x":"-318","y":"-830"},"program":[{"call":"~onTap","callArgs":[]},{"call":"~for","callArgs":["3"]}]}]'
}

. "$here/coding-route.sh"

e2e_start "$binary" "$outdir"
reach_coding_screen "Block Loop"

e2e_step "a tap on the ball in the sprite list slides its code in"
e2e_press sprite:Ball
e2e_wait_for blockArea/block:@moveTo
shot=$(e2e_shot code-open)
# The blocks by name: the move block, the loop's head.
move=$(e2e_box blockArea/block:@moveTo)
loop=$(e2e_box blockArea/block:~for)
read -r mx0 my0 mx1 my1 <<<"$move"
read -r lx0 ly0 lx1 ly1 <<<"$loop"
echo "e2e: the move block at $move, the loop at $loop"

e2e_step "the move block is dragged out of its program and dropped inside the loop"
# Taken by its left edge halfway down (its top edge lies under the tab of the block above), let go
# where its corner stands in the loop's mouth (under the loop's head).
grab_y=$(( (my0 + my1) / 2 ))
e2e_drag $(( mx0 + 6 )) $grab_y $(( lx0 + 20 + 6 )) $(( ly1 - 47 + grab_y - my1 ))
e2e_wait_for blockArea/block:@moveTo
shot=$(e2e_shot dropped-in-loop)
inside=$(e2e_box blockArea/block:@moveTo)
read -r ix0 iy0 ix1 iy1 <<<"$inside"
# Inside, it stands right of the loop's edge, its top under the loop's head (into which the head's tab
# reaches).
[ "$ix0" -gt "$lx0" ] && [ "$iy1" -lt "$ly1" ] && [ "$iy1" -ge "$(( ly0 - 12 ))" ] ||
    e2e_fail "the move block ($inside) is not inside the loop ($loop)"

e2e_step "Undo puts the move block back, Redo inside the loop again"
e2e_press undo
e2e_wait_for blockArea/block:@moveTo
shot=$(e2e_shot undone)
[ "$(e2e_box blockArea/block:@moveTo)" = "$move" ] || e2e_fail "undo did not put the move block back ($(e2e_box blockArea/block:@moveTo))"
e2e_press redo
e2e_wait_for blockArea/block:@moveTo
shot=$(e2e_shot redone)
[ "$(e2e_box blockArea/block:@moveTo)" = "$inside" ] || e2e_fail "redo did not put the move block in the loop again"

e2e_step "the delete badge removes the send block's extra part"
before=$shot
# The badge is the red mark at the top-left of the extra part.
[ -n "$(colour_box "$shot" $badge_red 380)" ] || e2e_fail "no red delete badge in the block area"
e2e_press blockArea/deleteBadge
sleep 0.5
shot=$(e2e_shot badge-tapped)
[ -z "$(colour_box "$shot" $badge_red 380)" ] || e2e_fail "the badge is still there"
cmp -s "$before" "$shot" && e2e_fail "the badge changed nothing"

e2e_step "Back closes the code, Back again leaves and saves the work with the tree the child made"
touch "$outdir/leave-marker"
e2e_press back
sleep 1
e2e_press back
sleep 2
tree=$(saved_tree "$outdir/leave-marker")
echo "e2e: saved tree:"; echo "$tree"
grep -qx '~onStart;@sendMessage(go)' <<<"$tree" || e2e_fail "the start program is not left with the send block alone, without its extra part"
grep -qx '~onTap;~for(3){@moveTo(400,100)}' <<<"$tree" || e2e_fail "the loop does not hold the move block"

e2e_step "opened again, the code shows the same tree"
e2e_restart
reopen_coding_screen "Block Loop"
e2e_press sprite:Ball
e2e_wait_for blockArea/block:@moveTo
shot=$(e2e_shot reopened)
[ "$(e2e_box blockArea/block:@moveTo)" = "$inside" ] || e2e_fail "after reopening the move block is not in the loop"

echo "e2e: block area passed; screenshots in $outdir"
