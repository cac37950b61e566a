#!/usr/bin/env bash
# The users in the window, as a child meets them: with no user yet the start screen leads to the nickname
# entry, which has no way back; a name typed on the on-screen keyboard enables OK, which makes the user
# (its folder with its projects database) and shows the parents' confirmation with the name; back leads
# to the user list with the new user and "Add a user"; the same name again is refused with "already
# exists"; picking the user opens the home screen; the next start leads from the start screen to the
# list, and a second user made there stands beside the first.
#
#   tests/e2e/users.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/users)
#
# Needs Xvfb, xdotool and ImageMagick. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/welcome-lib.sh
. "$here/welcome-lib.sh"

e2e_arguments users "$@"

green="2 185 135"
beige="237 232 219"
# The nickname entry's box and its OK, by name.
box=WelcomeNewPlayerScene/nickname
ok=WelcomeNewPlayerScene/OK

# Fails unless the pixel of the screenshot is about the colour.
expect_colour() {   # FILE X Y R G B WHAT
    e2e_close_to "$(e2e_pixel "$1" "$2" "$3")" "$4" "$5" "$6" 16 || e2e_fail "$7 (the pixel at ($2, $3) is $(e2e_pixel "$1" "$2" "$3"))"
}
# Types the name into the nickname box on the on-screen keyboard and closes the keyboard.
enter_nickname() {   # NAME
    e2e_press $box
    sleep 0.6
    local shot
    shot=$(e2e_shot keyboard)
    expect_colour "$shot" 400 5 255 255 255 "no on-screen keyboard at the bottom"
    e2e_type_on_keyboard "$1"
    e2e_close_keyboard
    sleep 0.5
}

e2e_start "$binary" "$outdir"
e2e_agree_terms

e2e_step "with no user the start screen leads to the nickname entry, which has no way back"
e2e_press WelcomeStartScene
e2e_wait_for $box
sleep 0.5
shot=$(e2e_shot nickname-entry)
# shellcheck disable=SC2086
expect_colour "$shot" 5 300 $green "the nickname entry is not the welcome green"
[ "$(e2e_darkest "$shot" 60 150 300 40)" -ge 150 ] || e2e_fail "the empty box shows dark text"
# shellcheck disable=SC2086
e2e_close_to "$(e2e_pixel "$shot" 560 173)" $beige 30 && e2e_fail "OK is not dimmed while the box is empty"
# shellcheck disable=SC2086
expect_colour "$shot" 20 20 $green "a back button on the first user's nickname entry"

e2e_step "a name typed on the on-screen keyboard enables OK"
enter_nickname mio
shot=$(e2e_shot nickname-typed)
[ "$(e2e_darkest "$shot" 60 150 120 40)" -le 80 ] || e2e_fail "the box does not show the typed name"
# shellcheck disable=SC2086
expect_colour "$shot" 560 173 $beige "OK is still dimmed after a name was typed"

e2e_step "OK makes the user and shows the parents' confirmation with the name"
e2e_press $ok
e2e_wait_pixel confirmation 200 275 255 255 255 10 >/dev/null
shot=$(e2e_shot confirmation)
[ "$(e2e_darkest "$shot" 360 262 80 26)" -le 80 ] || e2e_fail "no name on the plate"
# shellcheck disable=SC2086
expect_colour "$shot" 200 99 $beige "no beige Yes on the confirmation"
expect_colour "$shot" 600 99 83 95 96 "no grey No on the confirmation"
users=$(e2e_users_folder)
[ -n "$users" ] || e2e_fail "no users folder in the data folder"
[ "$(ls "$users")" = "mio" ] || e2e_fail "the users folder holds $(ls "$users" | tr '\n' ' ')"
[ -f "$users/mio/userdata/projects.db" ] || e2e_fail "the new user has no projects database"

e2e_step "back leads to the user list with the new user and Add a user"
e2e_press back
sleep 1
shot=$(e2e_shot user-list)
# Two cells: the user at x 276, "Add a user" (a light grey card) at x 523.
expect_colour "$shot" "$(e2e_user_cell_x 0 2)" 110 255 255 255 "no user card at the left"
expect_colour "$shot" "$(e2e_user_cell_x 1 2)" 205 245 245 245 "no Add a user card at the right"
[ "$(e2e_darkest "$shot" 250 140 52 20)" -le 80 ] || e2e_fail "the user card shows no name"

e2e_step "the same name again is refused, and the way back leads to the list"
e2e_press addUser
sleep 1
enter_nickname mio
shot=$(e2e_shot name-taken)
expect_colour "$shot" 250 230 255 255 255 "no dialog for a name that exists"
[ "$(e2e_darkest "$shot" 200 220 200 30)" -le 80 ] || e2e_fail "the dialog shows no message"
e2e_press dialog/OK
sleep 0.5
shot=$(e2e_shot name-taken-closed)
# shellcheck disable=SC2086
e2e_close_to "$(e2e_pixel "$shot" 560 173)" $beige 30 && e2e_fail "OK is enabled for a name that exists"
[ "$(ls "$users")" = "mio" ] || e2e_fail "a refused name made a folder"
e2e_press back
sleep 1
shot=$(e2e_shot back-to-list)
expect_colour "$shot" "$(e2e_user_cell_x 1 2)" 205 245 245 245 "the back button did not lead to the list"

e2e_step "picking the user opens the home screen"
e2e_press WelcomeExistingPlayerScene/mio
sleep 0.3
e2e_shot picking >/dev/null
# A first visit goes on from home to a copy of the starter; on a busy machine home may stand only
# between two screenshots, so the coding screen's title named after that copy counts as well.
deadline=$(( $(date +%s) + 10 ))
until shot=$(e2e_shot home) && e2e_close_to "$(e2e_pixel "$shot" 5 300)" $beige 12; do
    xdotool getwindowname "$E2E_WINDOW" 2>/dev/null | grep -qF project1 && break
    [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "picking the user did not lead home"
    rm -f "$shot"
    sleep 0.25
done
defaults=$(find "$E2E_DATA" -name UserDefault.json -print -quit)
grep -Eq '"username" *: *"mio"' "$defaults" || e2e_fail "the chosen user was not remembered"

e2e_step "the next start leads to the list, and a second user stands beside the first"
e2e_restart
e2e_press WelcomeStartScene
e2e_wait_for addUser
shot=$(e2e_shot list-after-restart)
expect_colour "$shot" "$(e2e_user_cell_x 0 2)" 110 255 255 255 "the next start does not show the user list"
e2e_press addUser
sleep 1
enter_nickname ken
e2e_press $ok
e2e_wait_pixel second-confirmation 200 275 255 255 255 10 >/dev/null
e2e_press back
sleep 1
shot=$(e2e_shot two-users)
for i in 0 1; do
    expect_colour "$shot" "$(e2e_user_cell_x $i 3)" 110 255 255 255 "no user card $i of two"
done
expect_colour "$shot" "$(e2e_user_cell_x 2 3)" 205 245 245 245 "no Add a user card after two users"
[ "$(ls "$users" | tr '\n' ' ')" = "ken mio " ] || e2e_fail "the users folder holds $(ls "$users" | tr '\n' ' ')"

echo "e2e: users passed; screenshots in $outdir"
