#!/usr/bin/env bash
# The classroom assignments tab against the local API server, in the window. The server is seeded with a
# student "kd900" in the classroom "Class 3", the shared work "Cat" (with its archive and picture) and two
# assignments: "Draw a cat" from that work, to be turned in, and "Count to ten" from the starter project,
# turned in already. A new user signs up, then signs in as the classroom's student at the next start.
# The first visit of Assignments finds the server failing (as an offline start would): the tab lists
# nothing and makes nothing. At the next start the tab asks again and lists both assignments; "Draw a
# cat" opens the project made from the shared work; "Turn in" and "Reclaim" change the server's state
# (Sync lists what the server then says) and the card's button. A long press on Assignments (a right
# click) offers "Restore", which removes the assignment projects; the tab then makes them again. The
# title search lists the assignment whose title holds the text.
#
#   tests/e2e/assignments.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/assignments)
#
# Needs Xvfb, xdotool, ImageMagick, curl and python3. Screenshots and the request log stay in OUTDIR.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"
# shellcheck source=tests/e2e/server-lib.sh
. "$here/server-lib.sh"

e2e_arguments assignments "$@"

user=nora
seed_dir=$(mktemp -d)
convert -size 80x80 xc:none -fill "rgb(240,150,40)" -draw "circle 40,40 40,6" "$seed_dir/cat.png"
E2E_OUT=$seed_dir e2e_write_work "$seed_dir/cat" Cat Kitty "$seed_dir/cat.png" '[]'
convert -size 320x240 xc:"rgb(240,150,40)" -fill white -draw "circle 160,120 160,50" "$seed_dir/cat/thumbnail.png"
cp "$seed_dir/cat/thumbnail.png" "$seed_dir/cat-thumbnail.png"
python3 - "$seed_dir" <<'PY'
import json, shutil, sys
folder = sys.argv[1]
shutil.make_archive(folder + "/cat", "zip", folder + "/cat")
seed = {"users": [{"username": "kd900", "nickname": "Ann", "classroom_id": "c1"}],
        "works": [{"id": "30000001", "owner": "kd1000", "author": "Teacher", "name": "Cat", "archive": "cat.zip",
                   "thumbnail": "cat-thumbnail.png", "time": 1700000100}],
        "classrooms": {"c1": {"name": "Class 3", "description": "Our class's works", "updated_at": "1700000000"}},
        "assignments": [{"classroom_id": "c1", "id": "a1", "title": "Draw a cat", "description": "Give the cat a hat",
                         "project_id": "30000001", "selector": "works", "submission_id": "s1",
                         "submission_state": "CREATED"},
                        {"classroom_id": "c1", "id": "a2", "title": "Count to ten", "project_id": "10000300",
                         "selector": "projects", "submission_id": "s2", "submission_state": "TURNED_IN"}]}
json.dump(seed, open(folder + "/seed.json", "w"))
PY
server_start "$seed_dir/seed.json"

# The cards shown, by their names, sorted.
shown_cards() { [ -f "$E2E_OUT/scene.txt" ] && cut -f 1 "$E2E_OUT/scene.txt" | grep '^card:' | sed 's/^card://' | sort -u; }
wait_for_cards() {   # EXPECTED-COUNT [SECONDS]
    local deadline=$(( $(date +%s) + ${2:-30} ))
    e2e_wait_gone busy 60
    until [ "$(shown_cards | wc -l)" -eq "$1" ] && [ -z "$(e2e_node busy)" ]; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || { e2e_shot cards >/dev/null; e2e_fail "not $1 cards: $(shown_cards | tr '\n' ',')"; }
        sleep 0.25
    done
}
open_tab() {
    e2e_press assignments
    e2e_wait_for HomeSceneAssignment 20
}
restart_program() {
    kill "$E2E_PID" 2>/dev/null
    wait "$E2E_PID" 2>/dev/null
    e2e_launch
    e2e_reach_home "$user"
}

e2e_start "$binary" "$outdir"
trap 'server_stop; rm -rf "$seed_dir"; e2e_stop' EXIT

server_sign_up "$user" "a new user signs up, then is the classroom's student"
e2e_user_setting "$user" serverValues "{\"$KODARA_API_BASE_URL\": {\"id\": \"kd900\"}}"
echo '{"KDLog":"1"}' >"$(dirname "$(e2e_users_folder)")/my-settings.json"

e2e_step "the first visit of Assignments finds the server failing: nothing is listed or made"
server_fail '{"method": "GET", "path": "/api/v1/google_classroom_course_works", "status": 503, "times": 1}'
e2e_launch
e2e_reach_home "$user"
server_log_check "the student did not sign in" \
    '[r for r in requests("POST", "/api/v1/users/sign_in") if r["user"] == "kd900" and r["status"] == 200]' >/dev/null
e2e_wait_for assignments 20
e2e_shot home-with-assignments >/dev/null
open_tab
wait_for_request GET /api/v1/google_classroom_course_works
wait_for_cards 0
sleep 1
e2e_shot failed-fetch >/dev/null
[ "$(count_requests GET /api/v1/google_classroom_course_works)" -eq 1 ] || e2e_fail "the tab did not ask once"
[ -z "$(find "$(e2e_users_folder)/$user/userdata" -maxdepth 1 -name 'assignments-*.json')" ] ||
    e2e_fail "a failed fetch wrote an assignments list"

e2e_step "the next start asks again and lists both assignments"
restart_program
open_tab
wait_for_cards 2
sleep 1.5
e2e_shot listed >/dev/null
[ "$(count_requests GET /api/v1/google_classroom_course_works)" -eq 2 ] || e2e_fail "the tab did not ask again"
[ -n "$(e2e_node "card:Draw a cat/turnIn")" ] || e2e_fail "\"Draw a cat\" offers no Turn in"
[ -n "$(e2e_node "card:Count to ten/reclaim")" ] || e2e_fail "\"Count to ten\" offers no Reclaim"
server_log_check "the assignment's work was not asked for" \
    '[r for r in requests("GET", "/api/v1/works") if r["query"].get("shared_project_ids[]") == "30000001"]' >/dev/null
wait_for_request GET /storage/works/30000001/userdata.zip

e2e_step "\"Draw a cat\" opens the project made from the shared work"
e2e_press "card:Draw a cat"
e2e_wait_title "Draw a cat" 60
sleep 2
e2e_shot opened >/dev/null
e2e_leave_coding_screen
e2e_wait_for HomeSceneAssignment 20
wait_for_cards 2

e2e_step "Turn in hands the work in and the card offers Reclaim"
e2e_press "card:Draw a cat/turnIn"
wait_for_request POST /api/v1/google_classroom_course_works/a1/turn_in/s1 30
e2e_wait_for OK 30
sleep 0.5
e2e_shot turned-in >/dev/null
server_log_check "the turn-in carried no archive of the work" \
    '[r for r in requests("POST", "/api/v1/google_classroom_course_works/a1/turn_in/s1") if r["status"] == 200 and r["form"]["project"]["bytes"] > 0 and r["form"]["project_name"] == "Draw a cat"]' >/dev/null
e2e_press OK
e2e_wait_for "card:Draw a cat/reclaim" 20
e2e_press assignmentSync
wait_for_cards 2
sleep 1
[ "$(count_requests GET /api/v1/google_classroom_course_works)" -eq 3 ] || e2e_fail "Sync did not ask the server"
[ -n "$(e2e_node "card:Draw a cat/reclaim")" ] || e2e_fail "the server does not say the work is turned in"
e2e_shot synced-turned-in >/dev/null

e2e_step "Reclaim takes it back and the card offers Turn in again"
e2e_press "card:Draw a cat/reclaim"
wait_for_request POST /api/v1/google_classroom_course_works/a1/reclaim/s1 30
e2e_wait_for OK 30
sleep 0.5
e2e_shot reclaimed >/dev/null
e2e_press OK
e2e_wait_for "card:Draw a cat/turnIn" 20
e2e_press assignmentSync
wait_for_cards 2
sleep 1
[ -n "$(e2e_node "card:Draw a cat/turnIn")" ] || e2e_fail "the server does not say the work was reclaimed"
e2e_shot synced-reclaimed >/dev/null

e2e_step "a long press on Assignments offers Restore, which removes the assignment projects; the tab makes them again"
assignment_files() { find "$(e2e_users_folder)/$user/userdata/projects" -name assignment.json | wc -l; }
[ "$(assignment_files)" -eq 2 ] || e2e_fail "not two assignment projects before the restore"
e2e_press back
e2e_wait_for HomeScene 20
e2e_wait_for assignments 20
# shellcheck disable=SC2046
set -- $(e2e_point assignments)
xdotool mousemove "$(e2e_px "$1")" "$(e2e_py "$2")" sleep 0.1 click 3 || e2e_fail "cannot right-click"
e2e_wait_for Restore 20
e2e_shot restore-menu >/dev/null
e2e_press Restore
e2e_wait_gone busy 60
sleep 2
[ "$(assignment_files)" -eq 0 ] || e2e_fail "the restore left assignment projects"
open_tab
wait_for_cards 2
[ "$(count_requests GET /api/v1/google_classroom_course_works)" -eq 5 ] || e2e_fail "the tab did not ask after the restore"
[ "$(assignment_files)" -eq 2 ] || e2e_fail "the assignment projects were not made again"
sleep 1
e2e_shot restored >/dev/null

e2e_step "the title search lists the assignments whose title holds the text"
e2e_press assignmentSearch
sleep 0.5
e2e_type "cat"
e2e_press key:OK
wait_for_cards 1
sleep 0.5
shown_cards | grep -qx "Draw a cat" || e2e_fail "the search does not list \"Draw a cat\""
e2e_shot searched >/dev/null

e2e_sanitizer_clean
echo "e2e: assignments passed; screenshots and the request log in $outdir"
