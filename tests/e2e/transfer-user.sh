#!/usr/bin/env bash
# Moving a user by passcode in the window, against the local API server: a 7 second press on a user's
# card offers "Upload"; a passcode typed on the on-screen keyboard uploads the user with its work; the
# user is deleted; a 7 second press on "Add a user" offers "Download"; a wrong passcode says "Download:
# failed" and installs nothing; the right one installs the user again under its own nickname, and its
# work opens in the coding screen as it was: the same title, the same sprite on the stage, the same
# blocks in its code.
#
#   tests/e2e/transfer-user.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/transfer-user)
#
# Needs Xvfb, xdotool, ImageMagick and python3. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

e2e_arguments transfer-user "$@"

# shellcheck source=tests/e2e/server-lib.sh
. "$here/server-lib.sh"
server_start

# Holds the mouse on the node for the transfer press until the menu with ROW has come: the program's
# clock runs behind the wall clock on a slow frame, so 7 seconds held may not yet be its 7 seconds.
long_press() {   # NAME ROW
    e2e_wait_gone busy 60
    e2e_wait_for "$1"
    local point x y deadline
    point=$(e2e_point "$1")
    x=$(e2e_px "${point% *}")
    y=$(e2e_py "${point#* }")
    xdotool mousemove "$x" "$y" sleep 0.1 mousedown 1 || e2e_fail "cannot press the mouse"
    sleep 6.5
    deadline=$(( $(date +%s) + 30 ))
    until [ -n "$(e2e_node "$2")" ]; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || { xdotool mouseup 1; e2e_shot "no-$2" >/dev/null; e2e_fail "a long press on $1 brought no $2"; }
        sleep 0.2
    done
    xdotool mouseup 1 || e2e_fail "cannot release the mouse"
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

# The user's work: a teal ball whose start program moves it and makes it speak.
teal="40 170 200"
make_work() {   # FOLDER
    convert -size 80x80 xc:none -fill "rgb(${teal// /,})" -draw "circle 40,40 40,4" "$E2E_OUT/ball.png"
    e2e_write_work "$1" "Moving Ball" Ball "$E2E_OUT/ball.png" \
        '[{"attributes":{"type":"program","x":"-480","y":"-820"},"program":[{"call":"~onStart","callArgs":[]},{"call":"@moveTo","callArgs":["400","100"]},{"call":"@say","callArgs":["Hello!","30"]}]}]'
}
# The blocks of the open code by name, in draw order, one a line.
code_blocks() { e2e_nodes "blockArea/block:*" | cut -f 1; }
# Every file of the user's works with its checksum, one a line.
works_files() { (cd "$(projects_folder "$1")" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

e2e_start "$binary" "$outdir"
trap 'server_stop; e2e_stop' EXIT
# The work is put in while the program is stopped.
server_sign_up mio
id=20000001
while [ -e "$(projects_folder mio)/project$id" ]; do id=$((id + 1)); done
make_work "$(projects_folder mio)/project$id"
e2e_launch
e2e_press WelcomeStartScene
e2e_wait_for addUser
users=$(e2e_users_folder)
works=$(works_files mio)
grep -q "project$id/project.json" <<<"$works" || e2e_fail "the work was not put in"

e2e_step "a long press on the user's card uploads it with a passcode"
long_press WelcomeExistingPlayerScene/mio Upload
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
long_press addUser Download
passcode Download xyz
e2e_wait_gone busy 60
e2e_wait_for dialog/OK
e2e_shot wrong-passcode >/dev/null
e2e_press dialog/OK
[ -z "$(ls "$users")" ] || e2e_fail "a wrong passcode installed $(ls "$users" | tr '\n' ' ')"

e2e_step "the right passcode installs the user under its own nickname with the same works"
long_press addUser Download
passcode Download abc
e2e_wait_gone busy 60
e2e_wait_for dialog/OK
e2e_shot downloaded >/dev/null
e2e_press dialog/OK
e2e_wait_for delete:mio 20
[ "$(ls "$users")" = "mio" ] || e2e_fail "the users folder holds $(ls "$users" | tr '\n' ' ')"
[ "$(works_files mio)" = "$works" ] || e2e_fail "the restored user has other works"
server_log_check "the server did not keep the archive with the work" \
    '"userdata/projects/project%s/project.json" % args[0] in entries(args[1])' "$id" "$server_dir/store/backup-0.makuvouser"
e2e_shot restored >/dev/null

e2e_step "the restored user's work opens in the coding screen as it was"
e2e_press WelcomeExistingPlayerScene/mio
e2e_wait_for HomeScene 30
e2e_press home_icon_mystuff
e2e_wait_for HomeSceneMine 30
e2e_shot my-stuff >/dev/null
e2e_press "HomeSceneMine/card:Moving Ball"
e2e_wait_title "Moving Ball" 90
sleep 1.5
e2e_wait_for sprite:Ball
shot=$(e2e_shot coding-screen)
# The sprite list's own picture of the ball stays out of the box: only the stage is looked at.
[ -n "$(e2e_colour_box "$shot" 82 0 638 380 $teal)" ] || e2e_fail "no teal ball on the stage"
e2e_press sprite:Ball
e2e_wait_for blockArea/block:@say
e2e_shot code >/dev/null
[ "$(code_blocks | tr '\n' ' ')" = "block:~onStart block:@moveTo block:@say " ] ||
    e2e_fail "the code holds $(code_blocks | tr '\n' ' ')"

echo "e2e: transfer-user passed; screenshots in $outdir"
