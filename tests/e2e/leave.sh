#!/usr/bin/env bash
# Leaving the coding screen in the window: in a work without programs the child opens the ball's code,
# drags "when started" out of the palette into the block area and "move 10 steps" under it; Back saves
# the work with the joined program and its My stuff card shows the stage's picture (the thumbnail file
# is 170 x 120). Opened again, a "wait a moment" dragged under the move is saved by the idle autosave
# once it stood ten seconds, so that after the program is killed (SIGKILL) and started again the work
# opens with the three blocks. A new work with a block dragged into it stays, saved and with a new
# thumbnail; a new work left without any change leaves no folder, no row in the projects database, no
# list entry and no card.
#
#   tests/e2e/leave.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/leave)
#
# Needs Xvfb, xdotool, ImageMagick and python3. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

e2e_arguments leave "$@"

user=mika
grey="246 246 246"   # My stuff's list

# The number of distinct colours in a box of design points: a picture has many, an empty card few.
colour_variety() {   # FILE X Y W H
    local x=$(( $2 * 2 )) y=$(( E2E_HEIGHT - ($3 + $5) * 2 )) w=$(( $4 * 2 )) h=$(( $5 * 2 ))
    convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -format '%k' info:
}
works() { projects_folder "$user"; }
# The ids of the user's works: by folder, by database row, by list entry.
folder_ids() { find "$(works)" -maxdepth 1 -type d -name 'project2*' -printf '%f\n' | sed 's/^project//' | sort; }
row_ids() {
    python3 - "$(e2e_users_folder)/$user" <<'PY'
import glob, sqlite3, sys
ids = set()
for path in glob.glob(sys.argv[1] + "/**/projects.db", recursive=True):
    ids.update(str(row[0]) for row in sqlite3.connect(path).execute("SELECT id FROM projects WHERE id >= 20000001 AND id < 30000000"))
print("\n".join(sorted(ids)))
PY
}
list_ids() {
    python3 - "$(e2e_users_folder)/$user" <<'PY'
import glob, json, sys
ids = set()
for path in glob.glob(sys.argv[1] + "/userdata/*.json"):
    try:
        doc = json.load(open(path))
    except Exception:
        continue
    entries = doc.get("projects", []) if isinstance(doc, dict) else doc if isinstance(doc, list) else []
    for entry in entries:
        if isinstance(entry, dict) and str(entry.get("id", "")).startswith("2"):
            ids.add(str(entry["id"]))
print("\n".join(sorted(ids)))
PY
}
# The first sprite's programs in the work's saved document: one line of calls each.
saved_programs() {   # ID
    python3 - "$(works)/project$1/project.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
for character in doc.get("characters", [])[:1]:
    for program in character.get("programs", []):
        calls = [call.get("call", "") for call in program.get("program", [])]
        if calls:
            print(",".join(calls))
PY
}
window_title() { xdotool getwindowname "$E2E_WINDOW" 2>/dev/null; }

# New work on home: the starter card of the dialog opens a copy in the coding screen.
new_work() {   # NAME
    e2e_step "New work opens a copy of the starter ($1)"
    e2e_press home_icon_new
    e2e_wait_for "dialog/card:*"
    e2e_shot "new-work-$1" >/dev/null
    e2e_press "dialog/card:*"
    local deadline=$(( $(date +%s) + 20 ))
    until window_title | grep -q -- '-'; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the coding screen did not open"
        sleep 0.25
    done
    sleep 2
    e2e_shot "coding-$1" >/dev/null
}


# The work: a ball without programs.
make_work() {   # FOLDER
    convert -size 80x80 xc:none -fill "rgb(230,80,60)" -draw "circle 40,40 40,4" "$E2E_OUT/ball.png"
    e2e_write_work "$1" "Drag Ball" Ball "$E2E_OUT/ball.png" '[]'
}

# Where blocks are let go in the block area (right of the palette, which ends at 252): the start block's
# grip here, each next block 44 lower, so that it joins under the one before.
drop_x=402; drop_y=300

# Drags a block of the palette, held 20 points in from its left edge just below its top, to a point of
# the block area, and waits until it stands there.
drag_block() {   # CALL X Y
    local l b r t
    e2e_wait_for "palette/block:$1"
    read -r l b r t <<<"$(e2e_box "palette/block:$1")"
    e2e_drag $(( l + 20 )) $(( t - 14 )) "$2" "$3"
    e2e_wait_for "blockArea/block:$1" 10
}

# A tap on the ball in the sprite list slides its code in.
open_code() {   # NAME
    e2e_press "sprite:*"   # the first sprite
    e2e_wait_for palette/block:~onStart
    e2e_shot "$1"
}

# Back: the first press slides an open code panel out, the next one leaves to My stuff.
leave() {   # NAME PRESSES
    e2e_step "Back leaves the coding screen ($1)"
    local i
    for (( i = 0; i < $2; i++ )); do
        if [ -n "$(e2e_node blockArea/closeCode)" ]; then
            e2e_press blockArea/closeCode
            e2e_wait_gone blockArea
        else
            e2e_press back
            sleep 1
        fi
    done
    local deadline=$(( $(date +%s) + 20 ))
    while window_title | grep -q -- '-'; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the coding screen stayed after Back"
        sleep 0.25
    done
    sleep 2
}

e2e_start "$binary" "$outdir"
reach_coding_screen "Drag Ball" "$user"
ball_id=${E2E_WORK_FOLDER##*/project}

e2e_step "blocks dragged from the palette make a program in the block area"
open_code ball-code >/dev/null
drag_block ~onStart $drop_x $drop_y
e2e_shot start-dropped >/dev/null
drag_block @forwardN $drop_x $(( drop_y - 44 ))
e2e_shot move-joined >/dev/null
leave changed 2

e2e_step "leaving saved the joined program and the My stuff card shows the thumbnail"
saved=$(saved_programs $ball_id)
[ "$saved" = "~onStart,forwardN" ] || e2e_fail "the saved programs are \"$saved\", not the joined start and move"
thumbnail="$(works)/project$ball_id/thumbnail.png"
[ -f "$thumbnail" ] || e2e_fail "no thumbnail.png in the work's folder"
size=$(identify -format '%wx%h' "$thumbnail")
[ "$size" = "170x120" ] || e2e_fail "the thumbnail is $size, not 170x120"
cp "$thumbnail" "$E2E_OUT/thumbnail.png"
shot=$(e2e_shot my-stuff-with-thumbnail)
[ -n "$(e2e_node HomeSceneMine)" ] || e2e_fail "Back did not lead to My stuff"
variety=$(colour_variety "$shot" 260 130 180 70)
echo "e2e: colours in the card's picture: $variety"
[ "$variety" -gt 100 ] || e2e_fail "the card shows no picture"

e2e_step "a block dragged on the next visit is saved by the autosave and outlives SIGKILL"
e2e_press "HomeSceneMine/card:Drag Ball"
e2e_wait_title "Drag Ball" 20
open_code ball-code-again >/dev/null
drag_block sleep0 $drop_x $(( drop_y - 88 ))
e2e_shot wait-joined >/dev/null
# The autosave writes once the work stood ten idle seconds.
deadline=$(( $(date +%s) + 40 ))
until after=$(saved_programs $ball_id) && [ "$after" = "~onStart,forwardN,sleep0" ]; do
    e2e_alive
    [ "$(date +%s)" -lt "$deadline" ] || break
    sleep 1
done
[ "$after" = "~onStart,forwardN,sleep0" ] || e2e_fail "the autosave wrote \"$after\", not the three joined blocks"
kill -9 "$E2E_PID"
wait "$E2E_PID" 2>/dev/null
e2e_launch
reopen_coding_screen "Drag Ball"
[ "$(saved_programs $ball_id)" = "$after" ] || e2e_fail "the document changed on the way back"
find "$(works)/project$ball_id" -name '*.tmp-*' | grep -q . && e2e_fail "a temporary file of a save stayed"
open_code reopened-code >/dev/null
for call in ~onStart @forwardN sleep0; do
    e2e_wait_for "blockArea/block:$call" 10
done
leave reopened 2

e2e_step "Escape goes home from My stuff"
e2e_key Escape
sleep 1.5
e2e_wait_for HomeScene 10

new_work changed
changed_id=$(folder_ids | tail -n 1)
[ "$changed_id" != "$ball_id" ] || e2e_fail "no folder of the new work"
touch "$E2E_OUT/changed.start"
e2e_step "a block dragged into the new work keeps it"
open_code changed-code >/dev/null
drag_block ~onStart $drop_x $drop_y
e2e_shot changed-start-dropped >/dev/null
leave changed-new 2
e2e_step "the changed new work stays, saved with its program and a new thumbnail"
saved_programs "$changed_id" | grep -qx -- '~onStart' || e2e_fail "the new work was not saved with the dropped block"
row_ids | grep -qx -- "$changed_id" || e2e_fail "the new work's row is gone"
[ "$(works)/project$changed_id/thumbnail.png" -nt "$E2E_OUT/changed.start" ] || e2e_fail "the new work got no new thumbnail"
e2e_shot my-stuff-changed-new-work >/dev/null
e2e_key Escape
sleep 1.5
e2e_wait_for HomeScene 10

# The works before it: the ball, the starter's copy that the first visit home made and the changed new
# work.
kept_folders=$(folder_ids)
kept_rows=$(row_ids)
kept_lists=$(list_ids)
new_work unchanged
unchanged_id=$(folder_ids | tail -n 1)
[ "$unchanged_id" != "$ball_id" ] || e2e_fail "no folder of the new work"
echo "e2e: the new work is $unchanged_id"
leave unchanged 1

e2e_step "the unchanged new work left no folder, no row, no list entry and no card"
[ "$(folder_ids)" = "$kept_folders" ] || e2e_fail "folders: $(folder_ids | tr '\n' ' ')"
[ "$(row_ids)" = "$kept_rows" ] || e2e_fail "database rows: $(row_ids | tr '\n' ' ')"
[ "$(list_ids)" = "$kept_lists" ] || e2e_fail "list entries: $(list_ids | tr '\n' ' ')"
shot=$(e2e_shot my-stuff-kept-cards)
[ -n "$(e2e_node HomeSceneMine)" ] || e2e_fail "Back did not lead to My stuff"
# The three kept works, two side by side and one below them, no fourth card beside that one.
e2e_close_to "$(e2e_pixel "$shot" 352 150)" $grey 6 && e2e_fail "the first card is gone"
e2e_close_to "$(e2e_pixel "$shot" 647 150)" $grey 6 && e2e_fail "the second card is gone"
e2e_close_to "$(e2e_pixel "$shot" 350 30)" $grey 6 && e2e_fail "the third card is gone"
e2e_close_to "$(e2e_pixel "$shot" 647 30)" $grey 10 || e2e_fail "a fourth card stands on My stuff"

echo "e2e: leave passed; screenshots in $outdir"
