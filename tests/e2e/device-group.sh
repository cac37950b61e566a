#!/usr/bin/env bash
# The settings menu's device group, classroom link, inquiry mail and cache clearing, in the window,
# against the local API server. A new user signs up; a work of the user's own lies in the user's folder.
# "Parental Control" offers to create a group or register this device; the registration code "sato",
# typed on the on-screen keyboard, registers the device to the seeded group "Sato family", whose limits
# forbid sharing: home's shared-works tile is dimmed and opens nothing, and the menu then offers "Sync
# settings" under the group's name. "Link with Google Classroom" opens the classroom server's linking page (the stand-in
# browser fetches it, which links the user to the seeded classroom), asks after three seconds, and "Yes"
# signs in again: home gains the classroom's assignments. "Inquiry" shows the server's inquiry token and
# "Launch Mailer" opens a mailto address whose subject carries the token percent-encoded (a stand-in
# xdg-open on PATH records it). "Clear cache" frees the downloaded works, the rendered notes, the caches
# folder and "crashpad", and keeps the user's own work.
#
#   tests/e2e/device-group.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/device-group)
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

e2e_arguments device-group "$@"

user=nori
seed=$(mktemp)
cat >"$seed" <<'JSON'
{"deviceCodes": {"sato": {"time_over_in_sec": "3600", "allow_sharing": "0", "level": "0", "name": "Sato family"}},
 "classrooms": {"c1": {"name": "Class 3", "description": "Science", "updated_at": "1700000000"}}}
JSON
server_start "$seed"
rm -f "$seed"
origin=$KODARA_API_BASE_URL

# The stand-in for the desktop's opener records every address; as the browser would, it fetches the
# local server's pages (the classroom's linking page).
install_opener() {
    mkdir -p "$E2E_OUT/dialogs"
    cat >"$E2E_OUT/dialogs/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$1" >>"$E2E_OUT/opened.txt"
case "\$1" in
    "$origin"/*) curl -s --cacert "$KODARA_TRUSTED_CERTIFICATES" -o "$E2E_OUT/browser-page.html" "\$1" ;;
esac
SH
    chmod +x "$E2E_OUT/dialogs/xdg-open"
}

# Waits until the opener was asked for an address matching the extended regular expression; prints it.
wait_opened() {   # EXPRESSION
    local deadline=$(( $(date +%s) + 15 )) line
    until line=$(grep -E -m 1 -x "$1" "$E2E_OUT/opened.txt" 2>/dev/null); do
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the opener was not asked for $1: $(cat "$E2E_OUT/opened.txt" 2>/dev/null)"
        sleep 0.25
    done
    echo "$line"
}

documents_folder() { dirname "$(e2e_users_folder)"; }

open_settings() {
    e2e_press settings
    e2e_wait_for SettingScene 20
    e2e_wait_for "settingsMenu/About"
    sleep 0.5
}

# Brings the entry into the list's view (the page key scrolls it) and presses it.
press_entry() {   # ENTRY
    local _
    for _ in 1 2 3; do
        [ -n "$(e2e_node "settingsMenu/$1")" ] && break
        e2e_key Next
        sleep 0.8
    done
    e2e_press "settingsMenu/$1"
}

back_home() {
    e2e_wait_gone busy 30
    e2e_press back
    e2e_wait_for HomeScene 20
    sleep 1.5
}

e2e_start "$binary" "$outdir"
trap 'server_stop; e2e_stop' EXIT
install_opener

server_sign_up "$user" "a new user signs up; a work of the user's own and downloaded leftovers lie in the folders"
documents=$(documents_folder)
own="$(e2e_users_folder)/$user/userdata/projects/project20000050"
mkdir -p "$own"
cp -r "$root/examples/hello/." "$own/"
downloaded="$documents/userdata/works/30/00/00/project30000009"
mkdir -p "$downloaded" "$documents/synthesizer/01-piano" "$documents/crashpad"
echo '{}' >"$downloaded/project.json"
echo wav >"$documents/synthesizer/01-piano/60.wav"
echo dump >"$documents/crashpad/report.dmp"
echo "{\"classroomUrl\": \"$origin\"}" >"$documents/my-settings.json"
e2e_launch
e2e_reach_home "$user"
wait_for_request POST /api/v1/users/sign_in
home_before=$(e2e_shot home-before)
[ -n "$(e2e_node home_icon_shared)" ] || e2e_fail "home has no shared-works tab before the registration"
read -r shared_left shared_bottom shared_right shared_top < <(e2e_box home_icon_shared)
[ -z "$(e2e_node assignments)" ] || e2e_fail "home shows a classroom before the link"

e2e_step "Parental Control offers a new group or this device's registration"
open_settings
e2e_shot menu >/dev/null
press_entry "Parental Control"
e2e_wait_for "dialog/Register Device"
[ -n "$(e2e_node "dialog/Create Device Group")" ] || e2e_fail "no \"Create Device Group\""
e2e_shot device-group-menu >/dev/null
e2e_press "dialog/Create Device Group"
wait_opened "https://spaces\.kodara\.example/parental_controls" >/dev/null

e2e_step "the registration code registers the device to the group"
press_entry "Parental Control"
e2e_press "dialog/Register Device"
e2e_wait_for registrationCode
[ -n "$(e2e_node scanRegistrationCode)" ] || e2e_fail "no scan button beside the code"
e2e_press registrationCode
e2e_type_on_keyboard sato
e2e_close_keyboard
e2e_shot registration-code >/dev/null
e2e_press dialog/OK
e2e_wait_for dialog/OK 30
e2e_shot registered >/dev/null
wait_for_request POST /api/v1/parental_controls/device
server_log_check "the registration did not carry the code and the user's name" \
    'requests("POST", "/api/v1/parental_controls/device")[-1]["json"]["device_registration_code"] == "sato" and requests("POST", "/api/v1/parental_controls/device")[-1]["json"]["device_registration_name"] == args[0]' "$user" >/dev/null
e2e_press dialog/OK

e2e_step "the group's limits hold: home has no shared works, the menu syncs the group"
back_home
home_registered=$(e2e_shot home-registered)
e2e_box_changed "$home_before" "$home_registered" "$shared_left" "$shared_bottom" \
    $((shared_right - shared_left)) $((shared_top - shared_bottom)) ||
    e2e_fail "the shared-works tile is not dimmed though the group forbids sharing"
e2e_press home_icon_shared
sleep 1.5
[ -n "$(e2e_node HomeScene)" ] || e2e_fail "the dimmed shared-works tile still opens the shared works"
open_settings
press_entry "Parental Control"
e2e_wait_for "dialog/Sync settings"
e2e_shot device-group-registered >/dev/null
grep -q "Sato family" "$E2E_OUT/scene.txt" || e2e_fail "the menu does not name the group"
e2e_press "dialog/Sync settings"
wait_for_request POST /api/v1/parental_controls/mine
e2e_wait_gone busy 30
e2e_wait_for "settingsMenu/About"

e2e_step "Link with Google Classroom links the account in the browser and signs in again"
press_entry "Link with Google Classroom"
e2e_wait_for busy 10
link=$(wait_opened "${origin//./\\.}/user_google_classroom_courses/[0-9a-f]+/auth")
echo "e2e: the linking page: $link"
e2e_wait_for dialog/Yes 20
e2e_shot classroom-question >/dev/null
grep -q "Linked" "$E2E_OUT/browser-page.html" || e2e_fail "the linking page did not link: $(cat "$E2E_OUT/browser-page.html")"
signins=$(count_requests POST /api/v1/users/sign_in)
e2e_press dialog/Yes
wait_for_request POST /api/v1/users/sign_in 20 $((signins + 1))
server_log_check "the second sign-in did not ask for the classroom link" \
    'requests("POST", "/api/v1/users/sign_in")[-1]["json"].get("google_classroom") == "1"' >/dev/null
e2e_wait_for HomeScene 30
sleep 2
e2e_shot home-classroom >/dev/null
[ -n "$(e2e_node assignments)" ] || e2e_fail "home shows no classroom after the link"

e2e_step "Inquiry shows the token and the mailer opens with the token in the encoded subject"
open_settings
press_entry Inquiry
e2e_wait_for "dialog/Launch Mailer" 20
[ -n "$(e2e_node "dialog/Copy Token")" ] || e2e_fail "the inquiry shows no token"
e2e_shot inquiry >/dev/null
e2e_press "dialog/Launch Mailer"
mail=$(wait_opened 'mailto:support@kodara\.example\?subject=%5Binquiry%3A[0-9a-f]+%5D')
echo "e2e: the support mail: $mail"

e2e_step "Clear cache frees the downloaded and rendered files and keeps the user's own work"
mkdir -p "$(find "$E2E_DATA" -type d -name Caches -print -quit 2>/dev/null || echo "$E2E_DATA/none")"
caches=$(find "$E2E_DATA" -type d -name Caches -print -quit)
[ -n "$caches" ] && echo leftover >"$caches/leftover.txt"
press_entry "Clear cache"
e2e_wait_for busy 10
e2e_shot clearing >/dev/null
e2e_wait_gone busy 30
e2e_wait_for "settingsMenu/Clear cache" 10
e2e_shot cleared >/dev/null
[ ! -e "$downloaded" ] || e2e_fail "the downloaded work is still there"
[ ! -e "$documents/synthesizer/01-piano/60.wav" ] || e2e_fail "the rendered notes are still there"
[ -d "$documents/crashpad" ] && [ -z "$(ls -A "$documents/crashpad")" ] || e2e_fail "crashpad was not emptied"
[ -z "$caches" ] || { [ -d "$caches" ] && [ ! -e "$caches/leftover.txt" ]; } || e2e_fail "the caches folder was not emptied"
[ -s "$own/project.json" ] || e2e_fail "the user's own work is gone"
back_home
e2e_press home_icon_mystuff
sleep 2
e2e_shot my-stuff-after-clearing >/dev/null
grep -q "project50" "$E2E_OUT/scene.txt" || e2e_fail "My stuff no longer lists the user's own work"
e2e_sanitizer_clean
echo "e2e: device-group passed"
