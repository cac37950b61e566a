#!/usr/bin/env bash
# The statistics of a shared work and its QR code dialog against the local API server, in the window. A
# new user signs up; the child's work is shared from the coding screen's "Share update" question (as in
# server.sh). My stuff asks the server for the statistics of the user's shared works ("works/mine"); the
# server's counters of the work then change (its test control), and the next visit of My stuff asks again
# with the stamp "last_updated" the first reply gave, sent as one encoded query value, and the work's card
# shows the new views and likes. The card's menu shows the work's QR code, which decodes (zbarimg) to the
# work's address; "Copy URL" puts that address on the clipboard (xclip reads it) and "Save QR" copies the
# picture into the folder the folder dialog answers (started in the Pictures folder), which decodes too.
#
#   tests/e2e/works-statistics.sh [BINARY] [OUTDIR]  (default build/release/bin/kodara, build/e2e/works-statistics)
#
# Needs Xvfb, xdotool, ImageMagick, python3, curl, zbarimg (zbar-tools) and xclip. Screenshots and the
# request log stay in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"
# shellcheck source=tests/e2e/shared-copy-lib.sh
. "$here/shared-copy-lib.sh"

e2e_arguments works-statistics "$@"
# shellcheck source=tests/e2e/server-lib.sh
. "$here/server-lib.sh"

user=mika
earlier_copy=30000009
name="Shared Ball"
server_start
e2e_start "$binary" "$outdir"
trap 'server_stop; e2e_stop' EXIT

# What the card of the work shows: "views likes".
card_counts() { echo "$(e2e_text "HomeSceneMine/card:$name/viewCount") $(e2e_text "HomeSceneMine/card:$name/likeCount")"; }
wait_for_counts() {   # "VIEWS LIKES" [SECONDS]
    local deadline=$(( $(date +%s) + ${2:-20} ))
    until [ "$(card_counts)" = "$1" ] && [ -z "$(e2e_node busy)" ]; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || { e2e_shot counts >/dev/null; e2e_fail "the card shows \"$(card_counts)\", not \"$1\""; }
        sleep 0.25
    done
}
open_my_stuff() {
    e2e_press back
    e2e_wait_for HomeScene 30
    e2e_press home_icon_mystuff
    e2e_wait_for "HomeSceneMine/card:$name" 30
}
# The QR code on the screen, cropped with a white margin, decoded.
decode_shown_code() {   # SHOT
    local left bottom right top
    read -r left bottom right top <<<"$(e2e_box "dialog/qrCode")"
    convert "$1" -crop "$(( (right - left) * 2 ))x$(( (top - bottom) * 2 ))+$(( left * 2 ))+$(( E2E_HEIGHT - top * 2 ))" \
        +repage -bordercolor white -border 40 "$E2E_OUT/shown-code.png"
    zbarimg --quiet --raw "$E2E_OUT/shown-code.png" 2>/dev/null
}

server_sign_up "$user"
open_shared_work $earlier_copy
ask_share_update
e2e_step "\"Share\" sends the changed work to the server"
e2e_press dialog/Share
wait_for_request POST "/api/v1/works/share/$id"
e2e_wait_for HomeSceneMine 30
work=$(server_log_check "the share made no work" \
    '[r for r in requests("POST", "/api/v1/works/share/" + args[0]) if r["status"] == 200][-1]["work"]' "$id")
[ "$(shared_copy_of "$id")" = "$work" ] || e2e_fail "the list entry does not name the work $work"

e2e_step "My stuff asks for the statistics of the shared works"
open_my_stuff
wait_for_request GET /api/v1/works/mine 30
wait_for_counts "0 0"
e2e_shot counts-before >/dev/null
stamp=$(server_log_check "the statistics reply gave no stamp" \
    '[r for r in requests("GET", "/api/v1/works/mine") if r["status"] == 200][-1]["last_updated"]')
asked=$(server_log_check "no statistics request" 'len(requests("GET", "/api/v1/works/mine"))')

e2e_step "the server's counts change; the next visit of My stuff shows them"
server_control work "{\"id\": \"$work\", \"view\": 12, \"like\": 4, \"remix\": 2}"
open_my_stuff
wait_for_request GET /api/v1/works/mine 30 $((asked + 1))
wait_for_counts "12 4"
sleep 0.5
e2e_shot counts-after >/dev/null
server_log_check "the stamp of the last reply did not come back as it was" \
    '[r for r in requests("GET", "/api/v1/works/mine") if r["query"].get("last_updated") == args[0] and r["listed"] == 1]' \
    "$stamp" >/dev/null

e2e_step "the card's menu shows the work's QR code, which decodes to its address"
token=$(python3 - "$(e2e_users_folder)/$user/userdata/projects.json" "$id" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
entries = doc["projects"] if isinstance(doc, dict) else doc
print("".join(str(e.get("project_token", "")) for e in entries if str(e.get("id")) == sys.argv[2]))
PY
)
[ -n "$token" ] || e2e_fail "the work's list entry names no project token"
address="$KODARA_API_BASE_URL/contents/$token/landing"
e2e_press "HomeSceneMine/card:$name/projectMenu"
e2e_press "dialog/Show QR code"
e2e_wait_for dialog/qrCode
sleep 0.5
shot=$(e2e_shot qr-code)
decoded=$(decode_shown_code "$shot")
[ "$decoded" = "$address" ] || e2e_fail "the code shown reads \"$decoded\", not \"$address\""

e2e_step "Copy URL puts the address on the clipboard"
e2e_press "dialog/Copy URL"
e2e_wait_for "dialog/OK"
[ "$(e2e_text dialog)" = "Copy" ] || e2e_fail "Copy URL told \"$(e2e_text dialog)\""
e2e_shot copied >/dev/null
copied=$(timeout 10 xclip -o -selection clipboard 2>/dev/null)
[ "$copied" = "$address" ] || e2e_fail "the clipboard holds \"$copied\", not \"$address\""
e2e_press "dialog/OK"
e2e_wait_gone dialog

e2e_step "Save QR copies the code into the folder the dialog answers, from the Pictures folder"
album="$E2E_DATA/home/Pictures/album"
mkdir -p "$album" "$E2E_OUT/dialogs"
printf '#!/bin/sh\necho "$*" >>"%s"\necho "%s"\n' "$E2E_OUT/dialogs/asked.txt" "$album" >"$E2E_OUT/dialogs/zenity"
chmod +x "$E2E_OUT/dialogs/zenity"
e2e_press "HomeSceneMine/card:$name/projectMenu"
e2e_press "dialog/Show QR code"
e2e_press "dialog/Save QR"
e2e_wait_for "dialog/OK"
[ "$(e2e_text dialog)" = "Save" ] || e2e_fail "Save QR told \"$(e2e_text dialog)\""
e2e_shot saved >/dev/null
grep -q -- "--directory" "$E2E_OUT/dialogs/asked.txt" || e2e_fail "no folder dialog was asked: $(cat "$E2E_OUT/dialogs/asked.txt")"
grep -q -- "--filename=$E2E_DATA/home/" "$E2E_OUT/dialogs/asked.txt" ||
    e2e_fail "the folder dialog did not start in the user's folders: $(cat "$E2E_OUT/dialogs/asked.txt")"
[ -f "$album/qr.png" ] || e2e_fail "no qr.png in the chosen folder"
cp "$album/qr.png" "$E2E_OUT/saved-qr.png"
saved=$(zbarimg --quiet --raw "$album/qr.png" 2>/dev/null)
[ "$saved" = "$address" ] || e2e_fail "the saved picture reads \"$saved\", not \"$address\""
e2e_press "dialog/OK"

e2e_sanitizer_clean
echo "e2e: works-statistics passed; screenshots and the request log in $outdir"
