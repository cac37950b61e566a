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

# From the start screen through the user list to home.
reach_home() {
    e2e_wait_pixel start 5 300 2 185 135 20 >/dev/null
    e2e_click 400 300
    sleep 1.5
    e2e_click "$(e2e_user_cell_x 0 2)" 220
    # shellcheck disable=SC2086
    e2e_wait_pixel home 400 12 $e2e_beige 30 >/dev/null
}

# New work on home: the starter card of the dialog opens a copy in the coding screen.
new_work() {   # NAME
    e2e_step "New work opens a copy of the starter ($1)"
    e2e_click 240 271
    sleep 2.5
    e2e_shot "new-work-$1" >/dev/null
    e2e_click 205 230
    local deadline=$(( $(date +%s) + 20 ))
    until window_title | grep -q -- '-'; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the coding screen did not open"
        sleep 0.25
    done
    sleep 2
    e2e_shot "coding-$1" >/dev/null
}

# The number of pixels of about the colour in a box of design points "x y w h".
colour_count() {   # FILE X Y W H R G B
    local x=$(( $2 * 2 )) y=$(( E2E_HEIGHT - ($3 + $5) * 2 )) w=$(( $4 * 2 )) h=$(( $5 * 2 ))
    convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -fuzz 6% -fill black +opaque "rgb($6,$7,$8)" \
        -fill white -opaque "rgb($6,$7,$8)" -format '%[fx:int(w*h*mean)]' info:
}

# The work: a ball without programs.
make_work() {   # FOLDER
    convert -size 80x80 xc:none -fill "rgb(230,80,60)" -draw "circle 40,40 40,4" "$E2E_OUT/ball.png"
    e2e_write_work "$1" "Drag Ball" Ball "$E2E_OUT/ball.png" '[]'
}

# The sprite list's first sprite (below the list's title); the palette (a student's few blocks: one column without category
# tabs, 172 wide) right of the list, its first block 25 below the tab bar and the next ones below it;
# the block area right of the palette.
ball_x=40; ball_y=376
palette_x=110
start_block_y=$(( 431 - 60 - 25 ))
move_block_y=207
wait_block_y=160
area_x=$(( 80 + 172 ))
drop_x=$(( area_x + 150 )); drop_y=300
pink="255 160 160"     # Events blocks
yellow="255 255 60"    # Motion blocks
orange="255 160 30"    # Control blocks

# A tap on the ball in the sprite list slides its code in.
open_code() {   # NAME
    e2e_press sprite:Ball
    sleep 1.5
    e2e_shot "$1"
}

# Back: the first press slides an open code panel out, the next one leaves to My stuff.
leave() {   # NAME PRESSES
    e2e_step "Back leaves the coding screen ($1)"
    local i
    for (( i = 0; i < $2; i++ )); do
        e2e_press back
        sleep 1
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
shot=$(open_code ball-code)
[ "$(colour_count "$shot" 80 0 172 360 $pink)" -gt 200 ] || e2e_fail "no Events block in the palette"
e2e_drag $palette_x $start_block_y $drop_x $drop_y
sleep 0.5
shot=$(e2e_shot start-dropped)
[ "$(colour_count "$shot" $area_x 0 500 431 $pink)" -gt 200 ] || e2e_fail "the start block did not reach the block area"
e2e_drag $palette_x $move_block_y $drop_x $(( drop_y - 44 ))
sleep 0.5
shot=$(e2e_shot move-joined)
[ "$(colour_count "$shot" $area_x 0 500 431 $yellow)" -gt 200 ] || e2e_fail "the move block did not reach the block area"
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
e2e_close_to "$(e2e_pixel "$shot" 400 30)" $grey 6 || e2e_fail "Back did not lead to My stuff"
variety=$(colour_variety "$shot" 260 130 180 70)
echo "e2e: colours in the card's picture: $variety"
[ "$variety" -gt 100 ] || e2e_fail "the card shows no picture"

e2e_step "a block dragged on the next visit is saved by the autosave and outlives SIGKILL"
e2e_click 352 150   # the card
e2e_wait_title "Drag Ball" 20
sleep 1.5
open_code ball-code-again >/dev/null
e2e_drag $palette_x $wait_block_y $drop_x $(( drop_y - 88 ))
sleep 0.5
shot=$(e2e_shot wait-joined)
[ "$(colour_count "$shot" $area_x 0 500 431 $orange)" -gt 200 ] || e2e_fail "the wait block did not reach the block area"
sleep 13   # past the ten idle seconds
after=$(saved_programs $ball_id)
[ "$after" = "~onStart,forwardN,sleep0" ] || e2e_fail "the autosave wrote \"$after\", not the three joined blocks"
kill -9 "$E2E_PID"
wait "$E2E_PID" 2>/dev/null
e2e_launch
reopen_coding_screen "Drag Ball"
[ "$(saved_programs $ball_id)" = "$after" ] || e2e_fail "the document changed on the way back"
find "$(works)/project$ball_id" -name '*.tmp-*' | grep -q . && e2e_fail "a temporary file of a save stayed"
shot=$(open_code reopened-code)
for colour in "$pink" "$yellow" "$orange"; do
    # shellcheck disable=SC2086
    [ "$(colour_count "$shot" $area_x 0 500 431 $colour)" -gt 200 ] || e2e_fail "a block of rgb($colour) is missing after the restart"
done
leave reopened 2

e2e_step "Escape goes home from My stuff"
e2e_key Escape
sleep 1.5
# shellcheck disable=SC2086
e2e_wait_pixel home 400 12 $e2e_beige 10 >/dev/null

new_work changed
changed_id=$(folder_ids | tail -n 1)
[ "$changed_id" != "$ball_id" ] || e2e_fail "no folder of the new work"
touch "$E2E_OUT/changed.start"
e2e_step "a block dragged into the new work keeps it"
shot=$(open_code changed-code)
[ "$(colour_count "$shot" 80 0 172 360 $pink)" -gt 200 ] || e2e_fail "no Events block in the palette"
e2e_drag $palette_x $start_block_y $drop_x $drop_y
sleep 0.5
e2e_shot changed-start-dropped >/dev/null
leave changed-new 2
e2e_step "the changed new work stays, saved with its program and a new thumbnail"
saved_programs "$changed_id" | grep -qx -- '~onStart' || e2e_fail "the new work was not saved with the dropped block"
row_ids | grep -qx -- "$changed_id" || e2e_fail "the new work's row is gone"
[ "$(works)/project$changed_id/thumbnail.png" -nt "$E2E_OUT/changed.start" ] || e2e_fail "the new work got no new thumbnail"
e2e_shot my-stuff-changed-new-work >/dev/null
e2e_key Escape
sleep 1.5
# shellcheck disable=SC2086
e2e_wait_pixel home 400 12 $e2e_beige 10 >/dev/null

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
e2e_close_to "$(e2e_pixel "$shot" 400 30)" $grey 6 || e2e_fail "Back did not lead to My stuff"
# The three kept works, two side by side and one below them, no fourth card beside that one.
e2e_close_to "$(e2e_pixel "$shot" 352 150)" $grey 6 && e2e_fail "the first card is gone"
e2e_close_to "$(e2e_pixel "$shot" 647 150)" $grey 6 && e2e_fail "the second card is gone"
e2e_close_to "$(e2e_pixel "$shot" 350 30)" $grey 6 && e2e_fail "the third card is gone"
e2e_close_to "$(e2e_pixel "$shot" 647 30)" $grey 10 || e2e_fail "a fourth card stands on My stuff"

echo "e2e: leave passed; screenshots in $outdir"
