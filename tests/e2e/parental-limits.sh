#!/usr/bin/env bash
# The parental limits and the developer settings in the window. On the start screen the hidden mascot
# sequence opens the developer settings, which refuse a typed http address of another computer for the API
# server (and keep the address they had) and close back to the start screen. A new user's "Yes" on the
# parents' confirmation opens the limits screen, whose rows show the user's own values; a time limit of one
# minute typed on its number pad and OK lead home, and the first visit's coding screen gives way to the
# time-over screen once the minute is used up; its "Quit" ends the program. Started again, the developer
# settings fix the clock to noon of the same day (the mock time), the user comes back, and home's My stuff
# shows the time-over screen at once: the day's used time is counted on the mock clock's day. In Japanese,
# the limits come from the Parents/Teachers menu's "Settings" entry and show their texts translated.
#
#   tests/e2e/parental-limits.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/parental-limits)
#
# Needs Xvfb, xdotool and ImageMagick. Screenshots stay in OUTDIR.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

e2e_arguments parental-limits "$@"

user=mika
# "Quit" on the time-over screen ends the program.
quit_from_time_over() {
    e2e_press TimeOverScene/Quit
    local deadline=$(( $(date +%s) + 30 ))
    while kill -0 "$E2E_PID" 2>/dev/null; do
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "\"Quit\" did not end the program"
        sleep 0.2
    done
}

expect_text() {   # NAME TEXT
    [ "$(e2e_text "$1")" = "$2" ] || e2e_fail "\"$1\" shows \"$(e2e_text "$1")\", not \"$2\""
}

e2e_start "$binary" "$outdir"

e2e_step "the hidden mascot sequence opens the developer settings"
e2e_agree_terms
e2e_developer_settings
former=$(e2e_text SettingSceneDevelop/apiBaseUrl)
[ -n "$former" ] || e2e_fail "the API Base URL box is empty"
e2e_shot developer-settings >/dev/null

e2e_step "an http address of another computer is refused"
e2e_press SettingSceneDevelop/apiBaseUrl
e2e_wait_for key:OK
e2e_retype "http://example.com"
e2e_wait_for apiUrlRefused 10
e2e_shot http-refused >/dev/null
expect_text SettingSceneDevelop/apiBaseUrl "$former"
e2e_press apiUrlRefused/OK
e2e_wait_gone apiUrlRefused
e2e_press SettingSceneDevelop/close
e2e_wait_for WelcomeStartScene 20

e2e_step "the new user's \"Yes\" opens the parental limits"
e2e_press WelcomeStartScene
e2e_press WelcomeNewPlayerScene/nickname
e2e_type_on_keyboard "$user"
e2e_close_keyboard
e2e_press WelcomeNewPlayerScene/OK
e2e_press WelcomeConfirmPlayerScene/Yes
e2e_wait_for SettingSceneLimit 20
e2e_wait_for SettingSceneLimit/ok
sleep 0.5
expect_text SettingSceneLimit/timeLimit Unlimited
expect_text SettingSceneLimit/allowSharing Yes
expect_text SettingSceneLimit/level 1
e2e_shot limits >/dev/null

e2e_step "a limit of one minute, typed on the number pad"
e2e_press SettingSceneLimit/timeLimit
e2e_wait_for key:1
e2e_shot number-pad >/dev/null
e2e_retype 1
expect_text SettingSceneLimit/timeLimit 1
e2e_shot limits-one-minute >/dev/null
e2e_press SettingSceneLimit/ok
e2e_wait_gone SettingSceneLimit 20
limit=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1])).get("timeOverInSec"))' \
    "$(e2e_users_folder)/$user/userdata/settings.json")
[ "$limit" = 60 ] || e2e_fail "the user's settings hold the limit $limit, not 60"

e2e_step "once the minute is used up the time-over screen stands over the coding screen"
e2e_wait_for TimeOverScene 120
sleep 1
e2e_shot time-over >/dev/null
quit_from_time_over

e2e_step "with the clock fixed to noon of the same day, the user's day is already used up"
e2e_keep_recommended_closed "$user"
e2e_launch
e2e_developer_settings
e2e_press SettingSceneDevelop/mockTime
e2e_wait_for key:OK
e2e_retype "$(date +%Y%m%d)-120000"
expect_text SettingSceneDevelop/mockTime "$(date +%Y%m%d)-120000"
e2e_shot mock-time >/dev/null
e2e_press SettingSceneDevelop/ok
e2e_reach_home "$user"
e2e_press home_icon_mystuff
e2e_wait_for TimeOverScene 30
sleep 1
e2e_shot time-over-mock >/dev/null
quit_from_time_over

e2e_step "in Japanese the limits come from the Parents/Teachers menu's \"Settings\""
e2e_user_setting "$user" timeOverInSec 0
e2e_launch
e2e_reach_home "$user"
e2e_press settings
e2e_wait_for SettingScene 20
e2e_press "settingsMenu/Language"
e2e_press "dialog/日本語"
e2e_wait_for "settingsMenu/せってい" 20
e2e_press "settingsMenu/せってい"
e2e_wait_for SettingSceneLimit 20
e2e_wait_for SettingSceneLimit/ok
sleep 0.5
expect_text SettingSceneLimit/timeLimit "むせいげん"
e2e_shot limits-japanese >/dev/null
e2e_press SettingSceneLimit/close
e2e_wait_for SettingScene 20
e2e_shot menu-after-limits >/dev/null
echo "e2e: parental-limits passed"
