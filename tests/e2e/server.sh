#!/usr/bin/env bash
# The program against the local API server, in the window: kodara-fake-server (beside the program's binary)
# is started with a certificate authority of its own, and the program is pointed at it through the
# environment (its address and the CA file to trust). A new user is made, which signs the user up; the
# child's work, whose list entry names a copy shared before, gets a block dragged into its code, and Back
# asks "Share update"; "Share" sends the work. The server's request log must show the sign-up with the
# nickname, the sign-in of the next start with the id the server gave, and the share with the user's
# token, the work's name, its remix flag and an archive holding the work's document; the list entry then
# names the work the server answered. At the next start the program is given the work's address
# ("makuvo:///works/ID"): home downloads the work (its list entry, then its archive from the storage
# host), counts it as viewed and opens it, and its Like button sends the like.
#
#   tests/e2e/server.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/server)
#
# Needs Xvfb, xdotool, ImageMagick and python3. Every screenshot and the request log (requests.jsonl)
# stay in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"
# shellcheck source=tests/e2e/shared-copy-lib.sh
. "$here/shared-copy-lib.sh"

e2e_arguments server "$@"

user=mika
earlier_copy=30000009
# shellcheck source=tests/e2e/fake-server-lib.sh
. "$here/fake-server-lib.sh"
fake_server_start

e2e_start "$binary" "$outdir"
trap 'fake_server_stop; e2e_stop' EXIT

e2e_step "a new user is made and signed up at the server"
e2e_agree_terms
e2e_make_user "$user"
wait_for_request POST /api/v1/users/sign_up
server_id=$(server_log_check "the sign-up did not carry the nickname" \
    '[r for r in requests("POST", "/api/v1/users/sign_up") if r["json"].get("nickname") == args[0] and
      r["json"].get("last_noticed") and "username" not in r["json"] and r["status"] == 200][0]["user"]' "$user")
e2e_shot signed-up >/dev/null
sleep 3
kill "$E2E_PID" 2>/dev/null
wait "$E2E_PID" 2>/dev/null
[ -d "$(e2e_users_folder)/$user" ] || e2e_fail "no folder of the made user"
e2e_keep_recommended_closed "$user"

e2e_step "the child's work, shared before, is put among the user's works"
id=20000001
while [ -e "$(projects_folder "$user")/project$id" ]; do id=$((id + 1)); done
E2E_WORK_FOLDER="$(projects_folder "$user")/project$id"
make_work "$E2E_WORK_FOLDER"
e2e_launch
reopen_coding_screen "Shared Ball"
kill "$E2E_PID" 2>/dev/null
wait "$E2E_PID" 2>/dev/null
name_shared_copy "$id" $earlier_copy
e2e_launch
reopen_coding_screen "Shared Ball"
e2e_shot coding-shared-work >/dev/null
server_log_check "the next start did not sign the user in with the server's id" \
    '[r for r in requests("POST", "/api/v1/users/sign_in") if r["json"].get("username") == args[0] and r["status"] == 200]' \
    "$server_id" >/dev/null

e2e_step "a block dragged into the ball's code changes the work"
e2e_press sprite:Ball   # the ball in the sprite list: its code slides in
e2e_wait_for palette/block:~onStart
# shellcheck disable=SC2046
e2e_drag $(e2e_point palette/block:~onStart) 402 300   # "when started" from the palette into the block area
e2e_wait_for blockArea/block:~onStart 10
e2e_shot start-dropped >/dev/null

e2e_step "Back saves the work and asks \"Share update\""
e2e_press blockArea/closeCode   # the code panel slides out
e2e_wait_gone blockArea
e2e_press back
e2e_wait_for dialog/Share
[ "$(e2e_text dialog)" = "Share update" ] || e2e_fail "Back asked \"$(e2e_text dialog)\", not \"Share update\""
e2e_shot share-update >/dev/null

e2e_step "\"Share\" sends the work to the server and leaves for My stuff"
e2e_press dialog/Share
wait_for_request POST "/api/v1/works/share/$id"
deadline=$(( $(date +%s) + 20 ))
while e2e_window_title | grep -q -- '-'; do
    e2e_alive
    [ "$(date +%s)" -lt "$deadline" ] || { e2e_shot not-left >/dev/null; e2e_fail "the coding screen stayed after the share"; }
    sleep 0.5
done
e2e_wait_for HomeSceneMine
e2e_shot my-stuff >/dev/null
share='[r for r in requests("POST", "/api/v1/works/share/" + args[0]) if r["status"] == 200][-1]'
server_log_check "the share was not sent by the signed-in user" "$share[\"user\"] == args[1] and $share[\"cookie\"][\"api_token\"] == \"*\"" \
    "$id" "$server_id" >/dev/null
server_log_check "the share did not name the work" "$share[\"form\"][\"project_name\"] == \"Shared Ball\" and $share[\"form\"][\"allow_remix\"] in (\"0\", \"1\")" \
    "$id" >/dev/null
archived=$(server_log_check "the shared archive is empty" "\" \".join(entries($share[\"form\"][\"project\"][\"kept\"]))" "$id")
[[ " $archived " == *" project.json "* ]] || e2e_fail "the shared archive did not hold the work's document: $archived"
work=$(server_log_check "the share made no work" "$share[\"work\"]" "$id")
[ "$(shared_copy_of "$id")" = "$work" ] || e2e_fail "the list entry does not name the work $work the server answered"

e2e_step "the shared work, opened by its address at the next start, is downloaded and counted as viewed"
kill "$E2E_PID" 2>/dev/null
wait "$E2E_PID" 2>/dev/null
program=$E2E_BINARY
printf '#!/bin/sh\nexec "%s" "makuvo:///works/%s"\n' "$program" "$work" >"$E2E_OUT/kodara-with-address"
chmod +x "$E2E_OUT/kodara-with-address"
E2E_BINARY=$E2E_OUT/kodara-with-address
e2e_launch
E2E_BINARY=$program
# Home takes the address on its way in and opens the work by itself.
e2e_wait_for WelcomeStartScene 40
e2e_press WelcomeStartScene
e2e_press "WelcomeExistingPlayerScene/$user"
wait_for_request POST "/api/v1/works/view/$work" 30
e2e_wait_title "-" 30
e2e_wait_for KodaraScene/like 20
e2e_shot shared-work-opened >/dev/null
server_log_check "the work was not looked up by its id" \
    '[r for r in requests("GET", "/api/v1/works") if r["query"].get("shared_project_ids[]") == args[0] and r["listed"] == 1]' \
    "$work" >/dev/null
server_log_check "the work's archive was not downloaded from the storage host" \
    '[r for r in requests("GET", "/storage/works/" + args[0] + "/userdata.zip") if r["status"] == 200]' "$work" >/dev/null

e2e_step "Like on the shared work's coding screen likes it"
e2e_press KodaraScene/like
wait_for_request POST "/api/v1/works/like/$work"
e2e_shot liked >/dev/null
server_log_check "the like did not carry count 1 from the signed-in user" \
    '[r for r in requests("POST", "/api/v1/works/like/" + args[0]) if r["json"] == {"count": "1"} and r["user"] == args[1] and r["status"] == 200]' \
    "$work" "$server_id" >/dev/null

e2e_sanitizer_clean
echo "e2e: server passed; screenshots and the request log in $outdir"
