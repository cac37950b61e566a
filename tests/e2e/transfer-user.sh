#!/usr/bin/env bash
# Moving a user by passcode in the window, against the local API server: a 7 second press on a user's
# card offers "Upload"; a passcode typed on the on-screen keyboard uploads the user; the user is deleted;
# a 7 second press on "Add a user" offers "Download"; a wrong passcode says "Download: failed" and
# installs nothing; the right one installs the user again (the fake server names it "restored") with
# the same works.
#
#   tests/e2e/transfer-user.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/transfer-user)
#
# Needs Xvfb, xdotool and ImageMagick. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/welcome-lib.sh
. "$here/welcome-lib.sh"

e2e_arguments transfer-user "$@"

# shellcheck source=tests/e2e/server-lib.sh
. "$here/server-lib.sh"
server_start

# Holds the mouse on the node for the transfer press.
long_press() {   # NAME
    e2e_wait_gone busy 60
    e2e_wait_for "$1"
    local point x y
    point=$(e2e_point "$1")
    x=$(e2e_px "${point% *}")
    y=$(e2e_py "${point#* }")
    xdotool mousemove "$x" "$y" sleep 0.1 mousedown 1 sleep 7.6 mouseup 1 || e2e_fail "cannot hold the mouse"
    sleep 0.5
}
# Chooses the menu row, types the passcode and presses OK.
passcode() {   # ROW PASSCODE
    e2e_press "$1"
    e2e_press passcode
    e2e_type_on_keyboard "$2"
    e2e_close_keyboard
    e2e_press dialog/OK
}

e2e_start "$binary" "$outdir"
trap 'server_stop; e2e_stop' EXIT
e2e_agree_terms
e2e_make_user mio
e2e_restart
e2e_press WelcomeStartScene
e2e_wait_for addUser
users=$(e2e_users_folder)
works=$(cd "$users/mio" && find . -type f -name '*.json' -path '*project*' | sort)

e2e_step "a long press on the user's card uploads it with a passcode"
long_press WelcomeExistingPlayerScene/mio
e2e_shot upload-menu >/dev/null
passcode Upload abc
e2e_wait_gone busy 60
e2e_wait_for dialog/OK
e2e_shot uploaded >/dev/null
e2e_press dialog/OK

e2e_step "the user is deleted"
e2e_press delete:mio
e2e_wait_for No
yes="Yes (but keep sharing)"
[ -n "$(e2e_node "$yes")" ] || yes=Yes
e2e_press "$yes"
e2e_press confirmNickname
e2e_type_on_keyboard mio
e2e_close_keyboard
e2e_press dialog/OK
e2e_wait_gone delete:mio 30
[ -z "$(ls "$users")" ] || e2e_fail "the users folder holds $(ls "$users" | tr '\n' ' ')"

e2e_step "a wrong passcode installs nothing"
long_press addUser
passcode Download xyz
e2e_wait_gone busy 60
e2e_wait_for dialog/OK
e2e_shot wrong-passcode >/dev/null
e2e_press dialog/OK
[ -z "$(ls "$users")" ] || e2e_fail "a wrong passcode installed $(ls "$users" | tr '\n' ' ')"

e2e_step "the right passcode installs the user with the same works"
long_press addUser
passcode Download abc
e2e_wait_gone busy 60
e2e_wait_for dialog/OK
e2e_shot downloaded >/dev/null
e2e_press dialog/OK
e2e_wait_for delete:restored 20
[ "$(ls "$users")" = "restored" ] || e2e_fail "the users folder holds $(ls "$users" | tr '\n' ' ')"
[ "$(cd "$users/restored" && find . -type f -name '*.json' -path '*project*' | sort)" = "$works" ] || e2e_fail "the restored user has other works"
e2e_shot restored >/dev/null

echo "e2e: transfer-user passed; screenshots in $outdir"
