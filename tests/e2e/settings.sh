#!/usr/bin/env bash
# The settings menu for parents and teachers, in the window, against the local API server. The server is
# seeded with five notices: three for this application with English texts (one of them from yesterday),
# one for another target and one in Japanese only. A new user signs up, which stores the notices; home's
# Parents/Teachers button then carries the badge 3 and opens the menu, which offers exactly the entries
# whose screens exist. Each entry opens its screen: About, FAQ and Rules their text pages, Terms of
# Service and Privacy Policy the documents, Manage Spaces the spaces site in the browser (a stand-in
# xdg-open records the address), Language its menu (Japanese rebuilds the menu in Japanese, English
# back), and LICENSE the licences page, which the page key scrolls from the first licence to the last.
# The hidden level menu makes the user a teacher, which tints home's button; home's own level menu makes
# a developer, whose licences page names the computer. Without the server (not signed in) the menu offers
# the same entries.
#
#   tests/e2e/settings.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/settings)
#
# Needs Xvfb, xdotool, ImageMagick and python3. Screenshots and the request log stay in OUTDIR.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"
# shellcheck source=tests/e2e/server-lib.sh
. "$here/server-lib.sh"

e2e_arguments settings "$@"

user=rina
licences="$root/resources/text/licenses.json"
[ -s "$licences" ] || { echo "e2e: no $licences (the build writes it)" >&2; exit 1; }
built_entries="About FAQ Settings Manage_Spaces Parental_Control Link_with_Google_Classroom Language Notice Inquiry Terms_of_Service Privacy_Policy Rules LICENSE Clear_cache"
# Only a signed-in user can link the account with the classroom.
signed_out_entries=${built_entries/ Link_with_Google_Classroom/}
unbuilt_entries="Font"
unlock_sequence=1111222233334444

seed=$(mktemp)
python3 - "$seed" <<'PY'
import json, sys, time
yesterday = str(int(time.time()) - 86400)
notices = [
    {"id": "1", "target": "0", "released_at": "1700000000", "updated_at": "1700000000", "title_en": "Hello", "body_en": "Welcome"},
    {"id": "2", "target": "0", "released_at": "1700000100", "updated_at": "1700000100", "title_en": "News", "body_en": "New blocks"},
    {"id": "3", "target": "0", "released_at": yesterday, "updated_at": yesterday, "title_en": "Today", "body_en": "A contest"},
    {"id": "4", "target": "1", "released_at": "1700000200", "updated_at": "1700000200", "title_en": "Other", "body_en": "Not ours"},
    {"id": "5", "target": "0", "released_at": "1700000300", "updated_at": "1700000300", "title_ja": "おしらせ", "body_ja": "にほんご"},
]
json.dump({"notices": notices}, open(sys.argv[1], "w"))
PY
server_start "$seed"
trap server_stop EXIT
rm -f "$seed"

# Window scripts' stand-in for the desktop's opener: records what the program asks it to open.
install_opener() {
    mkdir -p "$E2E_OUT/dialogs"
    printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened.txt"\n' "$E2E_OUT" >"$E2E_OUT/dialogs/xdg-open"
    chmod +x "$E2E_OUT/dialogs/xdg-open"
}

documents_folder() { dirname "$(e2e_users_folder)"; }

# The names of the settings menu's entries in view, one a line, in menu order.
visible_entries() { awk -F '\t' '$7 ~ /(^|\/)settingsMenu$/ && $2 == "MenuItemSprite" { print $1 }' "$E2E_OUT/scene.txt"; }
# Every entry, the list scrolled down a page and back for the ones below the view.
menu_entries() {
    { visible_entries; e2e_key Next >/dev/null; sleep 0.8; visible_entries; e2e_key Prior >/dev/null; sleep 0.8; } | awk '!seen[$0]++'
}

expect_entries() {   # WHEN [ENTRIES]
    local name expected offered
    expected=$(tr ' ' '\n' <<<"${2:-$built_entries}" | tr '_' ' ')
    offered=$(menu_entries)
    [ "$offered" = "$expected" ] || e2e_fail "$1: the menu offers $(tr '\n' ',' <<<"$offered"), not the built entries"
    for name in $unbuilt_entries; do
        grep -qxF "${name//_/ }" <<<"$offered" && e2e_fail "$1: the menu offers \"${name//_/ }\", whose screen is not built"
    done
    return 0
}

open_settings() {
    e2e_press settings
    e2e_wait_for SettingScene 20
    e2e_wait_for "settingsMenu/About"
    sleep 0.5
}

# Opens the entry's page and closes it again with Escape, back on the menu.
visit_page() {   # ENTRY SCENE SHOT
    e2e_step "\"$1\" opens its page"
    e2e_show_setting "$1"
    e2e_press "settingsMenu/$1"
    e2e_wait_for "$2" 20
    sleep 1
    e2e_shot "$3" >/dev/null
    e2e_key Escape
    e2e_wait_for SettingScene 20
    e2e_wait_for "settingsMenu/*"
}

# The hidden unlock sequence, until the dialog NAME comes.
unlock() { e2e_unlock "$unlock_sequence" "$1"; }   # NAME

e2e_start "$binary" "$outdir"
trap 'server_stop; e2e_stop' EXIT
install_opener

server_sign_up "$user" "a new user signs up and gets the server's notices"
echo "{\"unlockSequence\": \"$unlock_sequence\"}" >"$(documents_folder)/my-settings.json"
e2e_launch
e2e_reach_home "$user"
wait_for_request POST /api/v1/users/sign_in

e2e_step "home's Parents/Teachers button counts the three unread notices of this application"
e2e_wait_for settings/noticeBadge
[ "$(e2e_text settings/noticeBadge)" = 3 ] || e2e_fail "the badge says \"$(e2e_text settings/noticeBadge)\", not 3"
e2e_shot home-badge >/dev/null

e2e_step "Parents/Teachers opens the settings menu with the built entries"
open_settings
[ "$(e2e_text settingsTitle)" = "Parents / Teachers" ] || e2e_fail "the menu is titled \"$(e2e_text settingsTitle)\""
expect_entries "signed in"
e2e_shot menu >/dev/null

visit_page About SettingSceneAbout about
visit_page FAQ SettingSceneAbout faq
visit_page Rules SettingSceneAbout rules

e2e_step "Terms of Service and Privacy Policy show their documents, closed by the close button"
for entry in "Terms of Service" "Privacy Policy"; do
    e2e_show_setting "$entry"
    e2e_press "settingsMenu/$entry"
    e2e_wait_for AgreementScene 20
    sleep 1
    e2e_shot "${entry// /-}" >/dev/null
    e2e_press dialog/close
    e2e_wait_for SettingScene 20
    e2e_wait_for "settingsMenu/*"
done

e2e_step "Manage Spaces opens the spaces site in the browser"
e2e_show_setting "Manage Spaces"
e2e_press "settingsMenu/Manage Spaces"
deadline=$(( $(date +%s) + 10 ))
until grep -qx "https://spaces.kodara.example" "$E2E_OUT/opened.txt" 2>/dev/null; do
    [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the opener was not asked for the spaces site: $(cat "$E2E_OUT/opened.txt" 2>/dev/null)"
    sleep 0.25
done
[ -n "$(e2e_node SettingScene)" ] || e2e_fail "Manage Spaces left the menu"

e2e_step "Language switches the menu to Japanese and back"
e2e_show_setting Language
e2e_press "settingsMenu/Language"
e2e_wait_for "dialog/日本語"
e2e_shot language-menu >/dev/null
e2e_press "dialog/日本語"
e2e_wait_for "settingsMenu/Kodara について" 20
sleep 1
e2e_shot menu-japanese >/dev/null
[ "$(e2e_text settingsTitle)" = "おうちの ひと / せんせい" ] || e2e_fail "the Japanese menu is titled \"$(e2e_text settingsTitle)\""
e2e_press "settingsMenu/*言語"   # "Language/言語": its name holds a slash
e2e_wait_for "dialog/English"
e2e_press "dialog/English"
e2e_wait_for "settingsMenu/About" 20
expect_entries "back in English"

e2e_step "LICENSE opens the licences page with the build in its header"
e2e_show_setting LICENSE
e2e_press "settingsMenu/LICENSE"
e2e_wait_for LicensesScene 20
e2e_wait_for licenseHeader
sleep 1
e2e_shot licences-top >/dev/null
student_header=$(e2e_text licenseHeader)
[[ $student_header == *"("*", "*", "*")"* ]] || e2e_fail "the header names no build: $student_header"
e2e_key Escape
e2e_wait_for SettingScene 20

e2e_step "the hidden level menu makes the user a teacher; home's button turns red"
e2e_wait_for "settingsMenu/About"
unlock dialog/Teacher
e2e_shot level-menu >/dev/null
e2e_press "dialog/Teacher"
e2e_wait_for "settingsMenu/About" 20
e2e_press back
e2e_wait_for HomeScene 20
sleep 1
read -r left bottom _ _ < <(e2e_box settings)
e2e_expect_pixel teacher-home $((left + 6)) $((bottom + 6)) 250 126 104 40 >/dev/null

e2e_step "home's level menu makes a developer, whose licences page names the computer"
unlock dialog/Developer
e2e_press "dialog/Developer"
e2e_wait_for HomeScene 20
sleep 1
open_settings
expect_entries "developer"
e2e_show_setting LICENSE
e2e_press "settingsMenu/LICENSE"
e2e_wait_for licenseHeader 20
header=$(e2e_text licenseHeader)
# One line more than a student's: the computer's model and the device id.
[[ $header == "$student_header "?*", "?* ]] || e2e_fail "a developer's header names no computer: $header"
e2e_shot developer-licences >/dev/null

e2e_step "the page key scrolls the licences page through every licence"
mapfile -t titles < <(python3 -c 'import json, sys; print("\n".join(sorted(e["title"] for e in json.load(open(sys.argv[1])))))' "$licences")
serial() { head -n 1 "$E2E_OUT/scene.txt" | cut -f 3; }
seen=$(mktemp)
for page in $(seq 1 1000); do
    cut -f 1 "$E2E_OUT/scene.txt" | grep '^license:' >>"$seen"
    [ $((page % 60)) -eq 20 ] && e2e_shot "licences-page-$page" >/dev/null
    # A page down shows the next view's rows; at the end nothing moves and the description stays.
    before=$(serial)
    e2e_alive
    xdotool key Next
    moved=""
    for _ in $(seq 1 30); do
        sleep 0.05
        [ "$(serial)" != "$before" ] && { moved=1; break; }
    done
    [ -n "$moved" ] || break
    sleep 0.1   # the rows near the view are all there once the description has settled
done
e2e_shot licences-end >/dev/null
for title in "${titles[@]}"; do
    grep -qxF "license:$title" "$seen" || { rm -f "$seen"; e2e_fail "the page never showed the licence \"$title\""; }
done
echo "e2e: the page showed all ${#titles[@]} licences in $page pages"
rm -f "$seen"
[ -z "$(e2e_node "license:${titles[0]}")" ] || e2e_fail "the first licence is still in view at the end"
last_shown=$(cut -f 1 "$E2E_OUT/scene.txt" | grep '^license:' | tail -n 1)
[[ $last_shown == "license:${titles[-1]}#"* ]] || e2e_fail "the page ends on \"$last_shown\", not on the last licence's text"
e2e_key Prior
e2e_key Up
e2e_key Escape
e2e_wait_for SettingScene 20

e2e_step "not signed in (the server is gone), the menu offers the same entries"
kill "$E2E_PID" 2>/dev/null
wait "$E2E_PID" 2>/dev/null
server_stop
e2e_launch
e2e_reach_home "$user"
open_settings
expect_entries "not signed in" "$signed_out_entries"
e2e_shot menu-signed-out >/dev/null
e2e_press back
e2e_wait_for HomeScene 20

e2e_sanitizer_clean
echo "e2e: settings passed; screenshots and the request log in $outdir"
