#!/usr/bin/env bash
# Sharing from My stuff against the local API server, in the window. A new user signs up (the terms and
# the nickname entry, as server.sh walks them); the child's work "Rocket" (a ball that moves when
# started, the rules lesson learnt) is put among the user's works. Its card's Share opens "Share this
# work?": Terms shows the terms page above it, the remix choice is set to allow remixing, and "Agree and
# Share" sends the work (the server's log shows the share with the work's name and the choice); the card
# then reads "Unshare". The card's menu offers Share for the shared work and sends it again. "Unshare"
# asks and withdraws it (the card reads "Share" again). Shared once more, the work is deleted from its
# menu while the server refuses the unshare: the work stays, on disk and on screen, and the message says
# it is still shared; deleted again with the server answering slowly, the work's folder is still there
# while the server holds the unshare, and is gone after it answered.
#
#   tests/e2e/home-share.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/home-share)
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

e2e_arguments home-share "$@"

user=mika
card="HomeSceneMine/card:Rocket"

# The message of the dialog that stands, on one line.
message() { e2e_text dialog/message; }
expect_message() {   # TEXT
    e2e_wait_for dialog/message 30
    [ "$(message)" = "$1" ] || e2e_fail "the message reads \"$(message)\", not \"$1\""
}
close_message() { e2e_press dialog/OK; e2e_wait_gone dialog/message; }

# The card's share button, once the list is drawn again, reads the text.
expect_card_button() {   # TEXT
    local deadline=$(( $(date +%s) + 20 ))
    until [ -n "$(e2e_node "$card/$1")" ]; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || { e2e_shot no-"$1" >/dev/null; e2e_fail "the card's button does not read \"$1\""; }
        sleep 0.25
    done
}

share_from_dialog() {   # COUNT: the share requests the server has had once this one arrived
    e2e_press "dialog/Agree and Share"
    wait_for_request POST "/api/v1/works/share/$id" 30 "$1"
    expect_message "Share: done Rocket"
}

server_start
e2e_start "$binary" "$outdir"
trap 'server_stop; e2e_stop' EXIT

server_sign_up "$user"

e2e_step "the child's work, a ball that moves, is put among the user's works, and the rules lesson is learnt"
id=20000001
while [ -e "$(projects_folder "$user")/project$id" ]; do id=$((id + 1)); done
work="$(projects_folder "$user")/project$id"
convert -size 80x80 xc:none -fill "rgb(230,90,60)" -draw "circle 40,40 40,4" "$E2E_OUT/ball.png"
e2e_write_work "$work" Rocket Ball "$E2E_OUT/ball.png" \
    '[{"attributes":{},"program":[{"call":"~onStart","callArgs":[]},{"call":"@moveTo","callArgs":["400","100"]}]}]'
convert -size 320x240 xc:"rgb(250,246,225)" -fill "rgb(230,90,60)" -draw "circle 160,120 160,60" "$work/thumbnail.png"
python3 - "$(projects_folder "$user")/project10000002/project.json" <<'PY'
import json, os, sys
path = sys.argv[1]
os.makedirs(os.path.dirname(path), exist_ok=True)
doc = json.load(open(path)) if os.path.exists(path) else {"attributes": {}, "characters": []}
doc.setdefault("attributes", {})["star"] = "3"
json.dump(doc, open(path, "w"))
PY
e2e_launch
e2e_reach_home "$user"
wait_for_request POST /api/v1/users/sign_in   # the share button waits for the sign-in
e2e_press home_icon_mystuff
e2e_wait_for "$card/Share" 30
e2e_shot my-stuff >/dev/null

e2e_step "the card's Share asks \"Share this work?\", and its Terms shows the terms page above the question"
e2e_press "$card/Share"
e2e_wait_for "dialog/Agree and Share"
[ "$(e2e_text dialog)" = "Share this work?" ] || e2e_fail "the card's Share asked \"$(e2e_text dialog)\""
e2e_shot share-dialog >/dev/null
e2e_press dialog/Terms
e2e_wait_for "SettingSceneAbout/dialog/close"
[ "$(e2e_node SettingSceneAbout | cut -f 2)" = AgreementSceneBeforeSharing ] || e2e_fail "Terms did not open the terms page of sharing"
e2e_shot terms-page >/dev/null
e2e_press "SettingSceneAbout/dialog/close"
e2e_wait_for "dialog/Agree and Share"

e2e_step "the remix choice is set to allow remixing"
e2e_press dialog/remixChoice
e2e_wait_for "choice:Allow remix share"
e2e_shot remix-choices >/dev/null
e2e_press "choice:Allow remix share"
e2e_wait_gone "choice:Allow remix share"
e2e_shot remix-allowed >/dev/null

e2e_step "\"Agree and Share\" sends the work with the choice; the card then reads \"Unshare\""
share_from_dialog 1
e2e_shot shared >/dev/null
share='[r for r in requests("POST", "/api/v1/works/share/" + args[0]) if r["status"] == 200][-1]'
server_log_check "the share did not name the work and allow remixing" \
    "${share}[\"form\"][\"project_name\"] == \"Rocket\" and ${share}[\"form\"][\"allow_remix\"] == \"1\"" "$id" >/dev/null
close_message
expect_card_button Unshare
e2e_shot card-shared >/dev/null

e2e_step "the card's menu offers Share for the shared work and sends it again"
e2e_press "$card/projectMenu"
e2e_press dialog/Share
e2e_wait_for "dialog/Agree and Share"
e2e_shot share-again >/dev/null
share_from_dialog 2
close_message

e2e_step "\"Unshare\" asks, then withdraws the work; the card reads \"Share\" again"
e2e_press "$card/Unshare"
e2e_wait_for dialog/Yes
[ "$(e2e_text dialog)" = "Unshare this work?" ] || e2e_fail "Unshare asked \"$(e2e_text dialog)\""
e2e_shot unshare-question >/dev/null
e2e_press dialog/Yes
wait_for_request POST "/api/v1/works/unshare/$id"
expect_message "Unshare: done Rocket"
e2e_shot unshared >/dev/null
server_log_check "the unshare did not reach the server's work" \
    '[r for r in requests("POST", "/api/v1/works/unshare/" + args[0]) if r["status"] == 200 and r.get("work")]' "$id" >/dev/null
close_message
expect_card_button Share

e2e_step "shared again, the work is deleted while the server refuses the unshare: it is kept, and the message says so"
e2e_press "$card/Share"
share_from_dialog 3
close_message
expect_card_button Unshare
server_fail '{"method": "POST", "path": "/api/v1/works/unshare/.*", "status": 503, "times": 1}'
e2e_press "$card/projectMenu"
e2e_press dialog/Delete
e2e_wait_for dialog/Yes
e2e_shot delete-question >/dev/null
e2e_press dialog/Yes
wait_for_request POST "/api/v1/works/unshare/$id" 20 2
expect_message "Delete: failed It could not be taken off the server, so it is still shared and was not deleted. Rocket"
e2e_shot delete-refused >/dev/null
server_log_check "the refused unshare is not in the log" \
    '[r for r in requests("POST", "/api/v1/works/unshare/" + args[0]) if r["status"] == 503 and r.get("failed")]' "$id" >/dev/null
close_message
[ -d "$work" ] || e2e_fail "the work's folder went although the server kept the work"
expect_card_button Unshare
e2e_shot still-there >/dev/null

e2e_step "deleted again, the server holds the unshare a while: the work is deleted only after it answered"
server_fail '{"method": "POST", "path": "/api/v1/works/unshare/.*", "stall": 3, "times": 1}'
e2e_press "$card/projectMenu"
e2e_press dialog/Delete
e2e_press dialog/Yes
sleep 1.5
[ -d "$work" ] || e2e_fail "the work was deleted before the server answered the unshare"
e2e_shot deleting >/dev/null
wait_for_request POST "/api/v1/works/unshare/$id" 20 3
expect_message "Delete: done Rocket"
e2e_shot deleted >/dev/null
server_log_check "the last unshare was not answered" \
    '[r for r in requests("POST", "/api/v1/works/unshare/" + args[0])][-1]["status"] == 200' "$id" >/dev/null
[ ! -e "$work" ] || e2e_fail "the work's folder is still there after the delete"
close_message
e2e_wait_gone "$card" 20
e2e_shot card-gone >/dev/null

e2e_sanitizer_clean
echo "e2e: home-share passed; screenshots and the request log in $outdir"
