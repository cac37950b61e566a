#!/usr/bin/env bash
# Notices, reporting a shared work and blocking its author, in the window against the local API server.
# The server is seeded with two notices of this application (one with a web address in its body) and one
# for another target, and with three shared works: "Rocket" and "Moon" by Ann, "Garden" by Ben. A new
# user signs up, which stores the notices: home's Parents/Teachers button counts 2; the settings menu's
# "Notice" opens the notices, newest first with the unread dots and the address as a link that asks
# before the browser; back home the badge is gone. In the shared works tab, "Report abusive behavior" on
# Rocket's menu refuses an empty reason, then sends the report with the typed reason, says
# "Report: done" and leaves Rocket out; a report the server refuses says it failed and hides nothing.
# "Block this user" on Moon hides every work of Ann. The settings menu's "Blocked Users" lists Ann, and
# unblocking her brings Moon back to the tab (Rocket stays out: it was reported).
#
#   tests/e2e/notices-block.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/notices-block)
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

e2e_arguments notices-block "$@"

user=emma

mkdir -p "$server_dir"
python3 - "$server_dir" <<'PY'
import json, subprocess, sys
folder = sys.argv[1]
notices = [
    {"id": "1", "target": "0", "released_at": "1700000000", "updated_at": "1700000000",
     "title_en": "Welcome to Kodara", "body_en": "Make a game and share it with your friends."},
    {"id": "2", "target": "0", "released_at": "1700000500", "updated_at": "1700000500",
     "title_en": "New blocks", "body_en": "The pen blocks draw in colour now.\nhttps://kodara.example/news/pen\nHave fun!"},
    {"id": "3", "target": "1", "released_at": "1700000900", "updated_at": "1700000900",
     "title_en": "For teachers", "body_en": "Not for this application."},
]
works = []
for n, (name, author, token, colour) in enumerate([("Rocket", "Ann", "annreport", "rgb(250,120,40)"),
                                                   ("Moon", "Ann", "annreport", "rgb(120,120,220)"),
                                                   ("Garden", "Ben", "benreport", "rgb(60,180,90)")]):
    picture = "%s.png" % name.lower()
    subprocess.run(["convert", "-size", "320x240", "xc:" + colour, folder + "/" + picture], check=True)
    works.append({"id": str(30000001 + n), "owner": "kd1", "author": author, "name": name, "like": n, "view": 10 + n,
                  "thumbnail": picture, "report_token": token, "time": 1700000100 - n})
json.dump({"users": [{"username": "kd1", "nickname": "Ann"}], "works": works, "notices": notices},
          open(folder + "/seed.json", "w"))
PY
server_start "$server_dir/seed.json"

e2e_start "$binary" "$outdir"
trap 'server_stop; e2e_stop' EXIT
mkdir -p "$E2E_OUT/dialogs"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened.txt"\n' "$E2E_OUT" >"$E2E_OUT/dialogs/xdg-open"
chmod +x "$E2E_OUT/dialogs/xdg-open"

server_sign_up "$user"
echo '{"KDLog":"1"}' >"$(dirname "$(e2e_users_folder)")/my-settings.json"
e2e_launch
e2e_reach_home "$user"
wait_for_request POST /api/v1/users/sign_in

# The cards of the shared works tab, by their names, sorted.
shown_cards() { [ -f "$E2E_OUT/scene.txt" ] && cut -f 1 "$E2E_OUT/scene.txt" | grep '^card:' | sed 's/^card://' | sort -u | tr '\n' ' '; }
expect_cards() {   # "NAME NAME ... " [SECONDS]
    local deadline=$(( $(date +%s) + ${2:-30} ))
    e2e_wait_gone busy 30
    until [ "$(shown_cards)" = "$1" ] && [ -z "$(e2e_node busy)" ]; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || { e2e_shot cards >/dev/null; e2e_fail "the cards are \"$(shown_cards)\", not \"$1\""; }
        sleep 0.25
    done
}
open_settings() {
    e2e_press settings
    e2e_wait_for SettingScene 20
    e2e_wait_for "settingsMenu/About"
    sleep 0.5
}
open_shared_tab() {
    e2e_press home_icon_shared
    e2e_wait_for HomeSceneShared 20
}
# The work's menu, "Block or Report" and the entry of the report menu.
report_menu() {   # WORK ENTRY
    e2e_press "card:$1/projectMenu"
    e2e_press "Block or Report"
    e2e_press "$2"
}

# The reason typed into the open report form (a screenshot SHOT), and Report tapped.
send_report() {   # REASON SHOT
    e2e_press reportReason
    sleep 0.5
    e2e_type "$1"
    e2e_press key:OK
    sleep 0.5
    e2e_shot "$2" >/dev/null
    e2e_press reportSend
}

e2e_step "home's Parents/Teachers button counts the two unread notices of this application"
e2e_wait_for settings/noticeBadge
[ "$(e2e_text settings/noticeBadge)" = 2 ] || e2e_fail "the badge says \"$(e2e_text settings/noticeBadge)\", not 2"
e2e_shot home-badge >/dev/null

e2e_step "\"Notice\" shows the notices newest first, the unread with a dot"
open_settings
e2e_show_setting Notice
e2e_wait_for "settingsMenu/Notice/noticeBadge"
[ "$(e2e_text "settingsMenu/Notice/noticeBadge")" = 2 ] || e2e_fail "the entry's badge is not 2"
e2e_shot menu-with-notice >/dev/null
e2e_press "settingsMenu/Notice"
e2e_wait_for SettingSceneNotice 20
e2e_wait_for "notice:New blocks"
sleep 1
e2e_shot notices >/dev/null
read -r _ newest _ <<<"$(e2e_point "notice:New blocks")"
read -r _ oldest _ <<<"$(e2e_point "notice:Welcome to Kodara")"
[ "${newest%.*}" -gt "${oldest%.*}" ] || e2e_fail "the newer notice is not on top"
[ -n "$(e2e_node "unread:New blocks")" ] && [ -n "$(e2e_node "unread:Welcome to Kodara")" ] || e2e_fail "no unread dots"
[ -z "$(e2e_node "notice:For teachers")" ] || e2e_fail "a notice of another target is shown"
[ "$(e2e_count "noticeList/link")" -eq 1 ] || e2e_fail "the address is no link"

e2e_step "the address asks before the browser"
e2e_press "noticeList/link"
e2e_wait_for "dialog/no"
sleep 0.5
e2e_shot link-question >/dev/null
e2e_press "dialog/no"
e2e_wait_gone "dialog/no" 10
[ ! -s "$E2E_OUT/opened.txt" ] || e2e_fail "No opened the browser"
e2e_press "noticeList/link"
e2e_press "dialog/yes"
deadline=$(( $(date +%s) + 10 ))
until grep -qx "https://kodara.example/news/pen" "$E2E_OUT/opened.txt" 2>/dev/null; do
    [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "Yes did not open the address"
    sleep 0.25
done
[ -n "$(e2e_node SettingSceneNotice)" ] || e2e_fail "the notices closed with the question"

e2e_step "read now: the entry and home's button have no badge"
e2e_key Escape
e2e_wait_for SettingScene 20
e2e_wait_for "settingsMenu/*"
[ -z "$(e2e_node "settingsMenu/Notice/noticeBadge")" ] || e2e_fail "the entry still has a badge"
e2e_press back
e2e_wait_for HomeScene 20
e2e_wait_for settings
sleep 1
[ -z "$(e2e_node settings/noticeBadge)" ] || e2e_fail "home's button still counts $(e2e_text settings/noticeBadge)"
e2e_shot home-read >/dev/null

e2e_step "the shared works tab shows the three works"
open_shared_tab
expect_cards "Garden Moon Rocket "
sleep 1
e2e_shot shared >/dev/null

e2e_step "a report needs a reason"
report_menu Rocket "Report abusive behavior"
e2e_wait_for reportReason 20
sleep 0.5
e2e_shot report-form >/dev/null
e2e_press reportSend
e2e_wait_for alertMessage 10
[ "$(e2e_text alertMessage)" = "Reason is empty." ] || e2e_fail "the alert says \"$(e2e_text alertMessage)\""
e2e_shot reason-empty >/dev/null
e2e_press OK
e2e_wait_gone alertMessage 10
[ "$(count_requests POST /api/v1/users/report)" = 0 ] || e2e_fail "an empty reason was sent"

e2e_step "Report sends the reason and hides the work"
send_report "It says mean things" reason-typed
wait_for_request POST /api/v1/users/report 30
server_log_check "the report does not carry the work, the author, the reason and the comment" \
    '[r for r in requests("POST", "/api/v1/users/report") if r["status"] == 200 and r["json"] == {"comment": "It says mean things", "project_id": "30000001", "reason": "2", "token": "annreport"}]' >/dev/null
e2e_wait_for message 20
[ "$(e2e_text message)" = "Report: done" ] || e2e_fail "the report says \"$(e2e_text message)\""
sleep 0.5
e2e_shot report-done >/dev/null
e2e_press OK
expect_cards "Garden Moon "
sleep 1
e2e_shot reported >/dev/null

e2e_step "a report the server refuses says so and hides nothing"
server_fail '{"method": "POST", "path": "/api/v1/users/report", "status": 503, "times": 1}'
report_menu Garden "Report as spam"
send_report "spam" spam-typed
wait_for_request POST /api/v1/users/report 30 2
e2e_wait_for message 20
[ "$(e2e_text message)" = "Report: failed" ] || e2e_fail "a refused report says \"$(e2e_text message)\""
e2e_shot report-failed >/dev/null
e2e_press OK
e2e_wait_gone message 10
expect_cards "Garden Moon "

e2e_step "blocking Ann hides all of her works"
report_menu Moon "Block this user"
e2e_wait_for question 10
[ "$(e2e_text question)" = "Are you sure to block this user?" ] || e2e_fail "the block asks \"$(e2e_text question)\""
e2e_shot block-question >/dev/null
e2e_press Yes
e2e_wait_for message 20
[ "$(e2e_text message)" = "Block: done Ann" ] || e2e_fail "the block says \"$(e2e_text message)\""
e2e_shot block-done >/dev/null
e2e_press OK
expect_cards "Garden "
sleep 1
e2e_shot blocked >/dev/null

e2e_step "\"Blocked Users\" lists Ann; unblocking her empties the page"
e2e_press back
e2e_wait_for HomeScene 20
open_settings
e2e_show_setting "Blocked Users"
e2e_press "settingsMenu/Blocked Users"
e2e_wait_for SettingSceneBlockedUsers 20
e2e_wait_for "blocked:Ann"
sleep 0.5
e2e_shot blocked-users >/dev/null
[ "$(e2e_count "blocked:*")" -eq 1 ] || e2e_fail "not one blocked user"
e2e_press "blocked:Ann/unblock"
e2e_wait_for question 10
[ "$(e2e_text question)" = "Are you sure?" ] || e2e_fail "the unblock asks \"$(e2e_text question)\""
e2e_shot unblock-question >/dev/null
e2e_press Yes
e2e_wait_gone "blocked:Ann" 10
e2e_wait_for SettingSceneBlockedUsers 20
sleep 0.5
e2e_shot unblocked >/dev/null
e2e_key Escape
e2e_wait_for SettingScene 20
e2e_wait_for "settingsMenu/*"
e2e_press back
e2e_wait_for HomeScene 20

e2e_step "the tab shows Ann's Moon again; the reported Rocket stays out"
open_shared_tab
expect_cards "Garden Moon "
sleep 1
e2e_shot unblocked-shared >/dev/null

e2e_sanitizer_clean
echo "e2e: notices-block passed; screenshots and the request log in $outdir"
