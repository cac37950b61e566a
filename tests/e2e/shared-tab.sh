#!/usr/bin/env bash
# The shared works tab against the local API server, in the window. The server is seeded with twenty
# shared works (two pages of fifteen), each with a picture, among them "Rocket" with its archive and the
# remix "Rocket Remix" made from it. A new user signs up; the Shared works tile opens the tab, whose cards
# show the works' pictures (every picture of the first page arrives), view and like counts; the forward
# arrow asks the server for page 2; the title search asks for the works of that title; "Find the
# original" on the remix lists Rocket alone; Remix on Rocket's menu tells the server of the remix and
# makes the copy; Rocket's card downloads the work and opens it in the coding screen, where Like sends the
# like; leaving the coding screen comes back to the tab, which lists Rocket again. At the next start the
# Open dialog of the tab takes the landing address of a work and opens it.
#
#   tests/e2e/shared-tab.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/shared-tab)
#
# Needs Xvfb, xdotool, ImageMagick and python3. Screenshots and the request log stay in OUTDIR.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"
# shellcheck source=tests/e2e/server-lib.sh
. "$here/server-lib.sh"

e2e_arguments shared-tab "$@"

user=nora

# The seeded works: Rocket (with its archive), its remix, and eighteen more, each with a picture of its own.
seed_works() {
    local folder=$server_dir/rocket
    E2E_OUT=$server_dir e2e_write_work "$folder" Rocket Ship "$1" '[]'
    convert -size 320x240 xc:"rgb(250,120,40)" -fill white -draw "circle 160,120 160,40" "$folder/thumbnail.png"
    python3 -c 'import shutil, sys; shutil.make_archive(sys.argv[1], "zip", sys.argv[2])' "$server_dir/rocket" "$folder"
    cp "$folder/thumbnail.png" "$server_dir/rocket.png"
    convert -size 320x240 xc:"rgb(120,80,220)" "$server_dir/remix.png"
    python3 - "$server_dir" <<'PY'
import json, subprocess, sys
folder = sys.argv[1]
works = [{"id": "30000001", "owner": "kd1", "author": "Ann", "name": "Rocket", "like": 3, "view": 10,
          "featured": True, "archive": "rocket.zip", "thumbnail": "rocket.png", "project_token": "rockettoken",
          "report_token": "annreport", "time": 1700000100},
         {"id": "30000002", "owner": "kd1", "author": "Ann", "name": "Rocket Remix", "like": 1, "view": 4,
          "parent_project_id": "30000001", "thumbnail": "remix.png", "time": 1700000090, "featured": True}]
for n in range(18):
    picture = "work%02d.png" % n
    subprocess.run(["convert", "-size", "320x240", "xc:rgb(%d,%d,200)" % (40 + n * 10, 200 - n * 8),
                    folder + "/" + picture], check=True)
    works.append({"id": str(30000003 + n), "owner": "kd1", "author": "Ben", "name": "Garden %02d" % n,
                  "like": n, "view": 100 + n, "thumbnail": picture, "time": 1700000000 - n, "featured": n < 2})
json.dump({"users": [{"username": "kd1", "nickname": "Ann"}], "works": works}, open(folder + "/seed.json", "w"))
PY
}

# The cards shown, by their names, sorted.
shown_cards() { [ -f "$E2E_OUT/scene.txt" ] && cut -f 1 "$E2E_OUT/scene.txt" | grep '^card:' | sed 's/^card://' | sort -u; }
wait_for_cards() {   # EXPECTED-COUNT [SECONDS]
    local deadline=$(( $(date +%s) + ${2:-20} ))
    e2e_wait_gone busy 30
    until [ "$(shown_cards | wc -l)" -eq "$1" ] && [ -z "$(e2e_node busy)" ]; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || { e2e_shot cards >/dev/null; e2e_fail "not $1 cards: $(shown_cards | tr '\n' ',')"; }
        sleep 0.25
    done
}

mkdir -p "$server_dir"
convert -size 80x80 xc:none -fill "rgb(230,60,60)" -draw "polygon 40,2 70,78 10,78" "$server_dir/ship.png"
seed_works "$server_dir/ship.png"
server_start "$server_dir/seed.json"

e2e_start "$binary" "$outdir"
trap 'server_stop; e2e_stop' EXIT

server_sign_up "$user"
echo '{"KDLog":"1"}' >"$(dirname "$(e2e_users_folder)")/my-settings.json"
e2e_launch
e2e_reach_home "$user"

e2e_step "the Shared works tile opens the tab with the first page of the shared works"
e2e_press home_icon_shared
e2e_wait_for HomeSceneShared 20
wait_for_cards 6 30
sleep 1
e2e_shot first-page >/dev/null
shown_cards | grep -qx "Rocket" || e2e_fail "Rocket is not on the first page"
[ "$(e2e_count thumbnail)" -eq "$(shown_cards | wc -l)" ] || e2e_fail "not every card shows its picture"
server_log_check "not every picture of the first page arrived" \
    'len({r["path"] for r in lines if r["method"] == "GET" and r["status"] == 200 and r["path"] in ["/storage/works/%d/thumbnail.png" % i for i in range(30000001, 30000016)]}) == 15' >/dev/null
[ "$(e2e_text "card:Rocket/viewCount")" = 10 ] && [ "$(e2e_text "card:Rocket/likeCount")" = 3 ] ||
    e2e_fail "Rocket's card does not show its counts"
server_log_check "the first page was not asked for" \
    '[r for r in requests("GET", "/api/v1/works") if r["query"].get("page") == "1" and r["query"].get("review_status") == "3" and r["listed"] == 15]' >/dev/null

e2e_step "the forward arrow shows the second page"
e2e_press sharedNext
wait_for_cards 5 30
sleep 0.5
e2e_shot second-page >/dev/null
shown_cards | grep -qx "Garden 17" || e2e_fail "the last work is not on the second page"
server_log_check "the second page was not asked for" \
    '[r for r in requests("GET", "/api/v1/works") if r["query"].get("page") == "2" and r["listed"] == 5]' >/dev/null
e2e_press sharedPrevious
wait_for_cards 6 30

e2e_step "the title search lists the works of the title"
e2e_press sharedTitleSearch
sleep 0.5
e2e_type "Rocket"
e2e_shot title-typed >/dev/null
e2e_press key:OK
wait_for_cards 2 30
sleep 0.5
e2e_shot title-search >/dev/null
server_log_check "the search did not name the title" \
    '[r for r in requests("GET", "/api/v1/works") if r["query"].get("title") == "Rocket" and r["listed"] == 2]' >/dev/null

e2e_step "\"Find the original\" on the remix lists the work it was made from"
e2e_press "card:Rocket Remix/findOriginal"
e2e_press "Find the original"
wait_for_cards 1 30
sleep 0.5
e2e_shot original >/dev/null
shown_cards | grep -qx "Rocket" || e2e_fail "the original is not listed"
server_log_check "the original was not asked for by its id" \
    '[r for r in requests("GET", "/api/v1/works") if r["query"].get("shared_project_ids[]") == "30000001"]' >/dev/null

e2e_step "Remix on Rocket's menu tells the server and makes the copy"
e2e_press "card:Rocket/projectMenu"
e2e_press "Remix (can't share)"   # another user's work: its remix may not be shared
e2e_wait_for OK 20
sleep 0.5
e2e_shot remix-title >/dev/null
e2e_press OK
wait_for_request POST /api/v1/works/remix/30000001 30
server_log_check "the remix was not counted" \
    '[r for r in requests("POST", "/api/v1/works/remix/30000001") if r["status"] == 200 and r.get("work") == 30000001]' >/dev/null
e2e_wait_for dialog 30   # "Remix: done" with where the copy went
sleep 1
e2e_shot remixed >/dev/null
grep -q "remixCount=1" "$E2E_OUT/program.log" || e2e_fail "the program did not take the server's remix count"
grep -q '"Remix of Rocket"' "$(e2e_users_folder)/$user/userdata/projects.json" || e2e_fail "the copy is not in the user's works"
e2e_press OK
e2e_wait_gone dialog 10

e2e_step "Rocket's card downloads the work and opens it; Like likes it"
e2e_press "card:Rocket"
wait_for_request POST /api/v1/works/view/30000001 30
e2e_wait_title "Rocket" 30
sleep 2
e2e_shot rocket-opened >/dev/null
server_log_check "the archive was not downloaded" \
    '[r for r in requests("GET", "/storage/works/30000001/userdata.zip") if r["status"] == 200]' >/dev/null
e2e_click 770 401   # the like button in the top right corner
wait_for_request POST /api/v1/works/like/30000001
sleep 1
e2e_shot liked >/dev/null
server_log_check "the like did not carry count 1" \
    '[r for r in requests("POST", "/api/v1/works/like/30000001") if r["json"] == {"count": "1"} and r["status"] == 200]' >/dev/null

e2e_step "leaving the coding screen comes back to the tab, which shows the list the work was opened from"
e2e_leave_coding_screen
e2e_wait_for HomeSceneShared 20
wait_for_cards 1 30
sleep 1
e2e_shot back-in-tab >/dev/null
shown_cards | grep -qx "Rocket" || e2e_fail "Rocket is not listed after the coding screen"
[ "$(e2e_count thumbnail)" -eq 1 ] || e2e_fail "Rocket's card shows no picture after the coding screen"

e2e_step "a registration address at the next start asks first, and \"No\" changes nothing"
kill "$E2E_PID" 2>/dev/null
wait "$E2E_PID" 2>/dev/null
program=$E2E_BINARY
printf '#!/bin/sh\nexec "%s" "makuvo:///device_registration_code/123456"\n' "$program" >"$E2E_OUT/kodara-with-code"
chmod +x "$E2E_OUT/kodara-with-code"
E2E_BINARY=$E2E_OUT/kodara-with-code
e2e_launch
E2E_BINARY=$program
e2e_reach_home "$user"
e2e_wait_for No 20
sleep 0.5
e2e_shot registration-asked >/dev/null
grep -q "device_registration_code/\*\*\*\*\*\*" "$E2E_OUT/program.log" || e2e_fail "the log does not mask the code"
! grep -q "123456" "$E2E_OUT/program.log" || e2e_fail "the log shows the code"
e2e_press No
e2e_wait_gone No 10
sleep 2
e2e_shot registration-refused >/dev/null
! grep -q '"path":"/api/v1/parental_controls/device"' "$server_dir/requests.jsonl" || e2e_fail "the device was registered after No"

e2e_step "a work's landing address typed in the Open dialog opens it"
e2e_press home_icon_shared
e2e_wait_for HomeSceneShared 20
e2e_press sharedOpen
e2e_press openAddress
sleep 0.5
e2e_type "$KODARA_API_BASE_URL/contents/rockettoken/landing"
e2e_press key:OK
sleep 0.5
e2e_shot open-typed >/dev/null
e2e_press OK
wait_for_request POST /api/v1/works/view/30000001 30
e2e_wait_title "Rocket" 30
sleep 1
e2e_shot opened-by-address >/dev/null
server_log_check "the work was not looked up by its token" \
    '[r for r in requests("GET", "/api/v1/works") if r["query"].get("project_tokens[]") == "rockettoken"]' >/dev/null

e2e_sanitizer_clean
echo "e2e: shared-tab passed; screenshots and the request log in $outdir"
