#!/usr/bin/env bash
# Deleting a user in the window, as a child meets it on the user list, against the local API server where
# both users signed up: the small delete icon on a user's card asks whether to delete, "Yes (and stop
# sharing)" or "Yes (but keep sharing)"; it asks for the nickname to be typed; a wrong nickname deletes
# nothing; the right one removes the user's folder and its card, and the other user stays; stopping the
# sharing withdraws the user's account on the server, sent with that user's own sign-in; keeping it sends
# nothing.
#
#   tests/e2e/delete-user.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/delete-user)
#
# Needs Xvfb, xdotool, ImageMagick and python3. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/welcome-lib.sh
. "$here/welcome-lib.sh"

e2e_arguments delete-user "$@"

# shellcheck source=tests/e2e/server-lib.sh
. "$here/server-lib.sh"
server_start

# Answers the deletion question with YES and types the nickname into the confirmation.
confirm_deletion() {   # USER TYPED YES
    e2e_press "delete:$1"
    e2e_wait_for No
    e2e_shot "question-$2" >/dev/null
    [ -n "$(e2e_node "Yes (and stop sharing)")" ] && [ -n "$(e2e_node "Yes (but keep sharing)")" ] ||
        e2e_fail "online, the question does not offer both to stop and to keep the sharing"
    e2e_press "$3"
    e2e_press confirmNickname
    e2e_type_on_keyboard "$2"
    e2e_close_keyboard
    e2e_shot "typed-$2" >/dev/null
    e2e_press dialog/OK
    sleep 1
}

# The user's id at the local server, from its settings.
server_id() {   # USER
    python3 -c 'import json, sys; print(" ".join(v.get("id", "") for v in json.load(open(sys.argv[1]))["serverValues"].values()))' \
        "$(e2e_users_folder)/$1/userdata/settings.json"
}

e2e_start "$binary" "$outdir"
trap 'server_stop; e2e_stop' EXIT
e2e_agree_terms
e2e_make_user mio
wait_for_request POST /api/v1/users/sign_up
e2e_restart
e2e_press WelcomeStartScene
e2e_wait_for addUser
e2e_make_user ken
wait_for_request POST /api/v1/users/sign_up 20 2
e2e_restart
e2e_press WelcomeStartScene
e2e_wait_for addUser
users=$(e2e_users_folder)
[ "$(ls "$users" | tr '\n' ' ')" = "ken mio " ] || e2e_fail "the users folder holds $(ls "$users" | tr '\n' ' ')"
mio_id=$(server_id mio)
ken_id=$(server_id ken)
[ -n "$mio_id" ] && [ -n "$ken_id" ] && [ "$mio_id" != "$ken_id" ] ||
    e2e_fail "the users have no server ids of their own: \"$mio_id\" \"$ken_id\""

e2e_step "each user card has its delete icon"
e2e_wait_for delete:mio
e2e_wait_for delete:ken
e2e_shot two-users >/dev/null

e2e_step "a wrong nickname deletes nothing"
confirm_deletion mio mia "Yes (and stop sharing)"
[ "$(ls "$users" | tr '\n' ' ')" = "ken mio " ] || e2e_fail "a wrong nickname deleted a user"
[ -n "$(e2e_node delete:mio)" ] || e2e_fail "the card of mio went"
[ "$(count_requests POST /api/v1/users/withdraw)" = 0 ] || e2e_fail "a wrong nickname withdrew a user"

e2e_step "the right nickname deletes the user and its card and withdraws it with its own sign-in; the other stays"
confirm_deletion mio mio "Yes (and stop sharing)"
e2e_wait_gone delete:mio 40
[ "$(ls "$users" | tr '\n' ' ')" = "ken " ] || e2e_fail "the users folder holds $(ls "$users" | tr '\n' ' ')"
[ -n "$(e2e_node delete:ken)" ] || e2e_fail "the card of ken went too"
e2e_shot deleted >/dev/null
# The token the withdrawal carried named mio (the log's "user"), after a sign-in of mio.
server_log_check "the withdrawal was not sent for mio with mio's own sign-in" '[w["n"] for w in requests("POST", "/api/v1/users/withdraw")
     if w.get("status") == 200 and w.get("user") == args[0] and w.get("json") == {"nickname": "mio", "username": args[0]}
     and any(s.get("user") == args[0] and s["n"] < w["n"] for s in requests("POST", "/api/v1/users/sign_in"))]' "$mio_id"
[ "$(count_requests POST /api/v1/users/withdraw)" = 1 ] || e2e_fail "not one withdrawal"

e2e_step "keeping the sharing deletes the user and sends nothing to the server"
confirm_deletion ken ken "Yes (but keep sharing)"
e2e_wait_gone delete:ken 40
[ -z "$(ls "$users")" ] || e2e_fail "the users folder holds $(ls "$users" | tr '\n' ' ')"
[ "$(count_requests POST /api/v1/users/withdraw)" = 1 ] || e2e_fail "keeping the sharing withdrew the user"
e2e_shot no-users >/dev/null

echo "e2e: delete-user passed; screenshots in $outdir"
