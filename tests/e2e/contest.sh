#!/usr/bin/env bash
# A work's saved data and its contest entry from My stuff's project menu, in the window, against the local
# API server seeded with an open contest for the users it signs up. A new user is made (which signs the
# user up); the child's work, whose program takes a picture of the stage and saves it for itself, is run
# in the coding screen; back in My stuff, "Saved data" lists the saved picture and shows it in the hints
# viewer. "Apply for a contest": the camera button says that no camera is there, the typed barcode asks
# the server about the contest, the entry form opens with the contest's description and the terms' page
# behind its note, refuses an address without a dot after the at sign, and sends the entry; after OK the
# work's card is marked "Contest". "Update the contest" shows the stored entry again; "Cancel the contest"
# withdraws it after Yes and the card offers "Share" again. At last the child's sign-in fails: the
# status check then says "Server error".
#
#   tests/e2e/contest.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/contest)
#
# Needs Xvfb, xdotool, ImageMagick, curl and python3. Every screenshot and the request log stay in OUTDIR;
# a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

e2e_arguments contest "$@"
# shellcheck source=tests/e2e/server-lib.sh
. "$here/server-lib.sh"

user=mika
work="Camera Game"
barcode=4900000000001

# The work: a ball whose program takes a picture of the stage and keeps it as "picture1".
make_work() {   # FOLDER
    convert -size 80x80 xc:none -fill "rgb(240,150,40)" -draw "circle 40,40 40,4" "$E2E_OUT/ball.png"
    e2e_write_work "$1" "$work" Ball "$E2E_OUT/ball.png" \
        '[{"attributes":{"type":"program","x":"10","y":"10"},"program":[{"call":"~onStart","callArgs":[]},{"call":"@captureImage","callArgs":[]},{"call":"@saveImage","callArgs":["picture1"]}]}]' \
        '{}' 400 215
}

open_menu() {
    e2e_press "HomeSceneMine/card:$work/projectMenu"
    e2e_wait_for "dialog/Backup" 10
}

# The list entry of the work as the program keeps it.
entry_of() {   # KEY
    python3 - "$(e2e_users_folder)/$user/userdata/projects.json" "$id" "$1" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
entries = doc["projects"] if isinstance(doc, dict) else doc
print("".join(str(e.get(sys.argv[3], "")) for e in entries if str(e.get("id")) == sys.argv[2]))
PY
}

# Taps a box of the entry form, scrolling the form's message until the box is in view, and types the text
# in place of what it holds.
fill_row() {   # KEY TEXT
    local name="contestForm/contest:$1" tries
    # Typed keys may be lost on a loaded machine: typed again until the box shows the text.
    for tries in 1 2 3; do
        scroll_to "$name"
        e2e_press "$name"
        e2e_wait_for key:q 10
        local _
        for _ in $(seq 1 40); do xdotool key BackSpace; done
        e2e_type "$2"
        e2e_key Return
        sleep 0.5
        scroll_to "$name"
        [ "$(e2e_text "$name")" = "$2" ] && return 0
        echo "e2e: the $1 box shows \"$(e2e_text "$name")\" (try $tries)"
    done
    e2e_fail "the $1 box did not take \"$2\""
}

# Turns the mouse wheel over the form's labels (a box would take the wheel itself): 4 up, 5 down.
scroll_form() {   # BUTTON
    # shellcheck disable=SC2046
    xdotool mousemove $(e2e_px 110) $(e2e_py 200) sleep 0.1 click --repeat 3 --delay 80 "$1"
    sleep 0.6
}

# Scrolls the form down until the node is in view.
scroll_to() {   # NAME
    local tries=0
    until [ -n "$(e2e_node "$1")" ]; do
        scroll_form 5
        tries=$((tries + 1))
        [ $tries -lt 8 ] || e2e_fail "\"$1\" did not come into view"
    done
}

cat >"$server_dir/seed.json" <<JSON
{"contestForNewUsers": "1", "contests": [{"barcode": "$barcode", "description": "The Robot Contest: make a robot move!"}]}
JSON
server_start "$server_dir/seed.json"
e2e_start "$binary" "$outdir"
trap 'server_stop; e2e_stop' EXIT

server_sign_up "$user" "a new user is made and signed up at the server, which lets the user enter contests"

e2e_step "the child's work is put among the user's works and run: its program saves a picture of the stage"
id=20000001
while [ -e "$(projects_folder "$user")/project$id" ]; do id=$((id + 1)); done
folder="$(projects_folder "$user")/project$id"
make_work "$folder"
e2e_launch
reopen_coding_screen "$work"
e2e_press run
deadline=$(( $(date +%s) + 30 ))
until [ -s "$folder/savedata/picture1.png" ]; do
    e2e_alive
    [ "$(date +%s)" -lt "$deadline" ] || { e2e_shot not-saved >/dev/null; e2e_fail "the program saved no picture"; }
    sleep 0.25
done
sleep 1
e2e_shot ran-and-saved >/dev/null
e2e_press stop
e2e_wait_for KodaraScene/back 20
e2e_shot stopped >/dev/null
e2e_leave_coding_screen
e2e_wait_for "HomeSceneMine/card:$work" 30

e2e_step "Saved data lists the saved picture and shows it in the hints viewer"
open_menu
e2e_shot menu >/dev/null
e2e_press "dialog/Saved data"
e2e_wait_for "savedData/picture1.png" 10
e2e_shot saved-data >/dev/null
e2e_press "savedData/picture1.png"
viewer=""
for _ in $(seq 1 75); do
    viewer=$(xdotool search --name '^Hints$' 2>/dev/null | head -n 1)
    [ -n "$viewer" ] && break
    sleep 0.2
done
[ -n "$viewer" ] || e2e_fail "no hints viewer showed the picture"
sleep 1.5
e2e_shot viewer-shows-picture >/dev/null
list=$(find "$E2E_DATA" -name hints.txt | head -n 1)
[ -n "$list" ] && [ "$(realpath -m "$(head -n 1 "$list")")" = "$(realpath "$folder/savedata/picture1.png")" ] ||
    e2e_fail "the viewer was not given the saved picture: $( [ -n "$list" ] && cat "$list")"
# Escape closes the viewer; the program's window takes the focus back.
xdotool windowfocus --sync "$viewer" key Escape >/dev/null 2>&1 || true
for _ in $(seq 1 50); do [ -z "$(xdotool search --name '^Hints$' 2>/dev/null)" ] && break; sleep 0.2; done
[ -z "$(xdotool search --name '^Hints$' 2>/dev/null)" ] || e2e_fail "Escape did not close the hints viewer"
xdotool windowraise "$E2E_WINDOW" windowfocus --sync "$E2E_WINDOW" >/dev/null 2>&1 || true
# A tap beside the menu closes it.
e2e_click 400 30
e2e_wait_gone "savedData" 10

e2e_step "Apply for a contest asks for the barcode; without a camera program its camera button says so"
open_menu
e2e_press "dialog/Apply for a contest"
e2e_wait_for "dialog/contestBarcode" 10
e2e_shot asks-barcode >/dev/null
e2e_press "dialog/contestScan"
e2e_wait_for "contestAlert" 10
[[ "$(e2e_text contestAlert/message)" == *"No camera was found."* ]] || e2e_fail "the camera button said \"$(e2e_text contestAlert/message)\""
e2e_shot no-camera >/dev/null
e2e_press "contestAlert/OK"
e2e_wait_gone contestAlert 10

e2e_step "the typed barcode asks the server about the contest, and the entry form opens"
e2e_press "dialog/contestBarcode"
e2e_wait_for key:q 10
e2e_type "$barcode"
e2e_key Return
e2e_shot barcode-typed >/dev/null
e2e_press "dialog/OK"
wait_for_request GET "/api/v1/contests/$barcode"
e2e_wait_for "contestForm/contest:email" 20
e2e_shot entry-form >/dev/null
server_log_check "the status request did not name the work" \
    '[r for r in requests("GET", "/api/v1/contests/" + args[0]) if r["query"].get("original_project_id") == args[1]]' \
    "$barcode" "$id" >/dev/null

e2e_step "the note behind the form opens the contest's terms"
scroll_to contestForm/contestNotes
e2e_shot form-bottom >/dev/null
e2e_press contestForm/contestNotes
e2e_wait_for SettingSceneAbout 20
sleep 1
e2e_shot contest-terms >/dev/null
e2e_key Escape
e2e_wait_for contestForm/Submit 20
scroll_form 4
scroll_form 4

e2e_step "the form's rows are filled; an address without a dot after the at sign is refused"
fill_row email "kid@example"
fill_row full_name "Mika"
fill_row responsible_name "Mum"
fill_row school "North School"
scroll_to contestForm/contest:division
e2e_press contestForm/contest:grade
e2e_press "choice:3"
e2e_press contestForm/contest:division
e2e_press "choice:Team Division"
sleep 0.5
e2e_shot form-filled >/dev/null
[ "$(e2e_text contestForm/contest:grade)" = 3 ] || e2e_fail "the grade box shows \"$(e2e_text contestForm/contest:grade)\""
[ "$(e2e_text contestForm/contest:division)" = "Team Division" ] ||
    e2e_fail "the division box shows \"$(e2e_text contestForm/contest:division)\""
e2e_press contestForm/Submit
e2e_wait_for contestAlert 10
[[ "$(e2e_text contestAlert/message)" == *"Email is not valid."* ]] || e2e_fail "Submit said \"$(e2e_text contestAlert/message)\""
e2e_shot email-refused >/dev/null
e2e_press "contestAlert/OK"
e2e_wait_gone contestAlert 10
[ -n "$(e2e_node contestForm)" ] || e2e_fail "the refused entry closed the form"
[ -z "$(grep "\"method\":\"POST\",\"n\":[0-9]*,\"path\":\"/api/v1/contests/$barcode\"" "$server_dir/requests.jsonl")" ] ||
    e2e_fail "a refused entry was sent"

e2e_step "with a good address Submit sends the entry, and OK shows the work marked for the contest"
scroll_form 4
scroll_form 4
fill_row email "kid@example.jp"
e2e_press contestForm/Submit
wait_for_request POST "/api/v1/contests/$barcode" 30
e2e_wait_for "dialog/OK" 30
[[ "$(e2e_text dialog)" == *"Confirmation"* ]] || e2e_fail "the entry ended with \"$(e2e_text dialog)\""
e2e_shot entered >/dev/null
server_log_check "the entry did not carry the form's rows" \
    '[r for r in requests("POST", "/api/v1/contests/" + args[0]) if r["status"] == 200 and r["form"].get("email") == "kid@example.jp"
      and r["form"].get("full_name") == "Mika" and r["form"].get("responsible_name") == "Mum" and r["form"].get("school") == "North School"
      and r["form"].get("grade") == "3" and r["form"].get("division") == "1" and r["form"].get("original_project_id") == args[1]]' \
    "$barcode" "$id" >/dev/null
e2e_press "dialog/OK"
e2e_wait_for "HomeSceneMine/card:$work" 30
sleep 1
e2e_shot marked >/dev/null
[ "$(entry_of contestBarcode)" = "$barcode" ] || e2e_fail "the list entry names the contest \"$(entry_of contestBarcode)\""
[ -n "$(e2e_node "HomeSceneMine/card:$work/Contest")" ] || e2e_fail "the card does not show the contest"

e2e_step "Update the contest shows the stored entry again"
open_menu
e2e_press "dialog/Update the contest"
wait_for_request GET "/api/v1/contests/$barcode"
e2e_wait_for "contestForm/contest:email" 20
[ "$(e2e_text contestForm/contest:email)" = "kid@example.jp" ] || e2e_fail "the form shows \"$(e2e_text contestForm/contest:email)\""
e2e_shot update-form >/dev/null
e2e_press contestForm/Cancel
e2e_wait_gone contestForm 10

e2e_step "Cancel the contest asks first, then withdraws the entry"
open_menu
e2e_press "dialog/Cancel the contest"
e2e_wait_for "dialog/Yes" 10
e2e_shot cancel-asks >/dev/null
e2e_press "dialog/Yes"
wait_for_request POST "/api/v1/contests/cancel/$barcode" 30
e2e_wait_for "dialog/OK" 30
[[ "$(e2e_text dialog)" == *"Cancel the contest"* ]] || e2e_fail "the withdrawal ended with \"$(e2e_text dialog)\""
e2e_shot cancelled >/dev/null
e2e_press "dialog/OK"
e2e_wait_for "HomeSceneMine/card:$work" 30
sleep 1
e2e_shot unmarked >/dev/null
[ -z "$(entry_of contestBarcode)" ] || e2e_fail "the list entry still names the contest"
[ -n "$(e2e_node "HomeSceneMine/card:$work/Share")" ] || e2e_fail "the card does not offer Share again"

e2e_step "a child whose sign-in failed gets \"Server error\" from the status check"
server_fail '{"method": "POST", "path": "/api/v1/users/sign_in", "status": 503, "times": 1}'
until [ -n "$(e2e_node WelcomeExistingPlayerScene/$user)" ]; do
    e2e_press back
    sleep 1.5
done
e2e_press "WelcomeExistingPlayerScene/$user"
# The failed sign-in is told over the busy box, which stays until home opens; its OK goes on home.
e2e_wait_for "dialog/OK" 30
e2e_shot sign-in-failed >/dev/null
# shellcheck disable=SC2046
e2e_click $(e2e_point "dialog/OK")
e2e_wait_for HomeScene 30
server_log_check "the sign-in did not fail" '[r for r in requests("POST", "/api/v1/users/sign_in") if r.get("failed") == 503]' >/dev/null
e2e_press home_icon_mystuff
e2e_wait_for "HomeSceneMine/card:$work" 30
open_menu
e2e_press "dialog/Apply for a contest"
e2e_press "dialog/contestBarcode"
e2e_wait_for key:q 10
e2e_type "$barcode"
e2e_key Return
e2e_press "dialog/OK"
e2e_wait_for contestAlert 10
[[ "$(e2e_text contestAlert/message)" == *"Server error"* ]] || e2e_fail "the signed-out check said \"$(e2e_text contestAlert/message)\""
e2e_shot signed-out >/dev/null
e2e_press "contestAlert/OK"

e2e_sanitizer_clean
echo "e2e: contest passed; screenshots and the request log in $outdir"
