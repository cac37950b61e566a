#!/usr/bin/env bash
# Deleting a user in the window, as a child meets it on the user list: the small delete icon on a user's
# card asks whether to delete ("Yes (but keep sharing)" keeps the works on the server and sends nothing;
# offline the same choice reads "Yes"); it asks for the nickname to be typed; a wrong
# nickname deletes nothing, the right one removes the user's folder and its card, and the other user
# stays.
#
#   tests/e2e/delete-user.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/delete-user)
#
# Needs Xvfb, xdotool and ImageMagick. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/welcome-lib.sh
. "$here/welcome-lib.sh"

e2e_arguments delete-user "$@"

# Answers the deletion question with "Yes" and types the nickname into the confirmation.
confirm_deletion() {   # USER TYPED
    e2e_press "delete:$1"
    e2e_wait_for No
    e2e_shot "question-$2" >/dev/null
    local yes="Yes (but keep sharing)"
    [ -n "$(e2e_node "$yes")" ] || yes=Yes
    e2e_press "$yes"
    e2e_press confirmNickname
    e2e_type_on_keyboard "$2"
    e2e_close_keyboard
    e2e_shot "typed-$2" >/dev/null
    e2e_press dialog/OK
    sleep 1
}

e2e_start "$binary" "$outdir"
e2e_agree_terms
e2e_make_user mio
e2e_restart
e2e_press WelcomeStartScene
e2e_wait_for addUser
e2e_make_user ken
e2e_restart
e2e_press WelcomeStartScene
e2e_wait_for addUser
users=$(e2e_users_folder)
[ "$(ls "$users" | tr '\n' ' ')" = "ken mio " ] || e2e_fail "the users folder holds $(ls "$users" | tr '\n' ' ')"

e2e_step "each user card has its delete icon"
e2e_wait_for delete:mio
e2e_wait_for delete:ken
e2e_shot two-users >/dev/null

e2e_step "a wrong nickname deletes nothing"
confirm_deletion mio mia
[ "$(ls "$users" | tr '\n' ' ')" = "ken mio " ] || e2e_fail "a wrong nickname deleted a user"
[ -n "$(e2e_node delete:mio)" ] || e2e_fail "the card of mio went"

e2e_step "the right nickname deletes the user and its card; the other stays"
confirm_deletion mio mio
e2e_wait_gone delete:mio 20
[ "$(ls "$users" | tr '\n' ' ')" = "ken " ] || e2e_fail "the users folder holds $(ls "$users" | tr '\n' ' ')"
[ -n "$(e2e_node delete:ken)" ] || e2e_fail "the card of ken went too"
e2e_shot deleted >/dev/null

echo "e2e: delete-user passed; screenshots in $outdir"
