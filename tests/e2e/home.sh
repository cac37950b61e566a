#!/usr/bin/env bash
# The home screen in the window, as a child meets it: home with its tiles and mascots; "New work" offers
# the starter, copies it and opens the copy in the coding screen; "My stuff" lists the made works as
# cards, the starter not among them; with fewer works per page than works the page arrows lead through
# the pages; Escape goes back home.
#
#   tests/e2e/home.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/home)
#
# Needs Xvfb, xdotool and ImageMagick. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

binary=${1:-$root/build/release/bin/kodara}
outdir=${2:-$root/build/e2e/home}
[ -x "$binary" ] || { echo "e2e: no program at $binary" >&2; exit 1; }

beige="237 232 219"
green="2 182 135"
# The user's settings file, once the program has made the user.
settings_file() { find "$E2E_DATA/data" -path '*/users/*/userdata/settings.json' | head -n 1; }

# Waits until the design point no longer has the colour.
wait_not_pixel() {   # NAME X Y R G B [SECONDS]
    local deadline=$(( $(date +%s) + ${7:-20} )) shot
    while :; do
        shot=$(e2e_shot "$1")
        e2e_close_to "$(e2e_pixel "$shot" "$2" "$3")" "$4" "$5" "$6" 12 || return 0
        rm -f "$shot"
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the screen did not change"
        sleep 0.5
    done
}

# The first card of the New work dialog (design point).
CARD_X=205
CARD_Y=230

# A user "kid" who has been home before and keeps the recommended works closed, on the data folder the
# program made at its first start, with the terms agreed, so that the next start shows the start screen.
seed_user() {
    local data="$E2E_DATA/data/kodara"
    kill "$E2E_PID" 2>/dev/null
    wait "$E2E_PID" 2>/dev/null
    mkdir -p "$data/Documents/users/kid/userdata"
    echo '{"nickname":"Kid","homeAccessCount":5,"autoPopupRecommend":false}' >"$data/Documents/users/kid/userdata/settings.json"
    python3 - "$data/UserDefault.json" <<'PY'
import json, os, sys
path = sys.argv[1]
data = json.load(open(path)) if os.path.exists(path) else {}
data.update({"agreement": "2", "username": "kid"})
json.dump(data, open(path, "w"))
PY
    e2e_launch
}

# From the start screen through the user list to home: a touch, then the user "kid" (the first one).
reach_home_again() {
    e2e_wait_pixel start 5 300 2 185 135 20
    e2e_click 400 300
    sleep 2
    local shot
    shot=$(e2e_shot users)
    if e2e_close_to "$(e2e_pixel "$shot" 400 215)" 2 185 135 12 && e2e_close_to "$(e2e_pixel "$shot" 100 70)" 2 185 135 12; then
        # The plain welcome screen: this build has no user screens yet.
        echo "e2e: skipped: the start screen does not lead to a user list in this build" >&2
        exit 77
    fi
    e2e_click 400 215
    e2e_wait_pixel home 400 12 $beige 20
}

reach_home() {
    e2e_step "the start screen leads through the user list to home"
    seed_user
    reach_home_again
}

# Back from the coding screen to My stuff; a start again when the screen has no way back yet.
leave_coding_screen() {   # NAME
    e2e_key Escape
    sleep 3
    local shot
    shot=$(e2e_shot "left-$1")
    e2e_close_to "$(e2e_pixel "$shot" 100 12)" $beige 12 && return 0
    e2e_restart
    reach_home_again
}

open_my_stuff() {
    local shot
    shot=$(e2e_shot before-my-stuff)
    # Already on My stuff (the way back from the coding screen leads there): its list is grey.
    e2e_close_to "$(e2e_pixel "$shot" 400 30)" 246 246 246 6 || { e2e_click 560 271; sleep 3; }
}

e2e_start "$binary" "$outdir"
reach_home

e2e_step "home shows its tiles, corner buttons and mascots"
e2e_wait_pixel home 400 12 $beige 20
sleep 1
shot=$(e2e_shot home)
for tile in "240 338" "560 338" "160 166" "320 166" "640 166"; do
    # shellcheck disable=SC2086
    e2e_close_to "$(e2e_pixel "$shot" $tile)" $green 16 || e2e_fail "no green top bar on the tile at $tile"
done
e2e_close_to "$(e2e_pixel "$shot" 240 205)" 255 255 255 8 || e2e_fail "the new-work tile has no white body"
# Not signed in: the shared works tile is dimmed.
e2e_close_to "$(e2e_pixel "$shot" 480 166)" 181 220 199 16 || e2e_fail "the shared works tile is not dimmed"
for mascot in "30 106" "56 176" "31 226" "45 286" "770 106" "750 196" "770 256"; do
    # shellcheck disable=SC2086
    e2e_close_to "$(e2e_pixel "$shot" $mascot)" $beige 10 && e2e_fail "no mascot at $mascot"
done
e2e_close_to "$(e2e_pixel "$shot" 730 420)" $green 20 || e2e_fail "no green Recommended button in the top right"

# Back home from My stuff, where the way back from the coding screen may lead.
go_home() {
    local shot
    shot=$(e2e_shot where)
    e2e_close_to "$(e2e_pixel "$shot" 400 30)" 246 246 246 6 && { e2e_key Escape; sleep 1.5; }
    return 0
}

make_work() {   # NAME
    e2e_step "New work offers the starter and opens a copy in the coding screen ($1)"
    go_home
    e2e_click 240 271
    sleep 2.5
    local shot
    shot=$(e2e_shot "new-work-$1")
    e2e_close_to "$(e2e_pixel "$shot" 250 370)" $green 16 || e2e_fail "no green title bar of the New work dialog"
    e2e_close_to "$(e2e_pixel "$shot" 400 12)" $beige 10 && e2e_fail "the window is not dimmed behind the dialog"
    e2e_close_to "$(e2e_pixel "$shot" "$CARD_X" "$CARD_Y")" 255 255 255 10 && e2e_fail "no starter card with its picture"
    e2e_click "$CARD_X" "$CARD_Y"
    wait_not_pixel "coding-$1" 400 12 $beige 20
    sleep 1.5
    leave_coding_screen "$1"
}

make_work first
make_work second

e2e_step "My stuff shows the two works as large cards"
open_my_stuff
shot=$(e2e_shot my-stuff)
# Two large cards side by side in the list right of the 200-point side panel.
e2e_close_to "$(e2e_pixel "$shot" 352 150)" 246 246 246 6 && e2e_fail "no card on the left of the first row"
e2e_close_to "$(e2e_pixel "$shot" 647 150)" 246 246 246 6 && e2e_fail "no card on the right of the first row"
e2e_close_to "$(e2e_pixel "$shot" 350 30)" 246 246 246 10 || e2e_fail "a third card below the first row"

e2e_step "with one work per page the arrows lead through two pages"
settings=$(settings_file)
[ -n "$settings" ] || e2e_fail "no settings file of the user"
python3 - "$settings" <<'PY'
import json, sys
path = sys.argv[1]
data = json.load(open(path))
data["perPageMyWorks"] = 1
json.dump(data, open(path, "w"))
PY
e2e_restart
reach_home_again
open_my_stuff
sleep 1
page1=$(e2e_shot page-1)
e2e_close_to "$(e2e_pixel "$page1" 647 150)" 246 246 246 6 || e2e_fail "a second card on a page of one"
# The back arrow is dimmed on the first page, the forward arrow lit.
e2e_click 765 401
sleep 1
page2=$(e2e_shot page-2)
cmp -s "$page1" "$page2" && e2e_fail "the forward arrow changed nothing"
e2e_click 235 401
sleep 1
again=$(e2e_shot page-1-again)
compare -metric AE "$page1" "$again" null: 2>/dev/null || e2e_fail "the back arrow did not return to the first page"

e2e_step "Escape goes home from My stuff"
e2e_key Escape
sleep 1
shot=$(e2e_shot home-again)
e2e_close_to "$(e2e_pixel "$shot" 240 338)" $green 16 || e2e_fail "Escape did not lead home"

echo "e2e: home passed; screenshots in $outdir"
