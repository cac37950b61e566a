#!/usr/bin/env bash
# The home screen in the window, as a child meets it on the way a new user takes: the terms, a user made on the
# nickname entry, and the first visit home, which opens a new copy of the starter ("project1") in the coding
# screen while the starter stays as installed; back home the Recommended window opens by itself, looks whole and
# closes with its close button, leaving its corner button drawn whole; on the next visit (back from My stuff)
# "Do not show next time" closes it for good; home shows its tiles and mascots; "New work" offers the starter
# once and opens a second copy ("project2"), which, left unchanged, is dropped: My stuff shows the first copy's
# large card alone, the starter not among them; a card's menu button opens the project menu; New work again,
# with a block pulled out of the palette into the sprite's program, leads back to My stuff with the new work's
# card beside the copy's; with two made works put beside them and three works per page, the arrows lead through
# the two pages; Escape goes back home.
#
#   tests/e2e/home.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/home)
#
# Needs Xvfb, xdotool and ImageMagick. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

e2e_arguments home "$@"

beige="237 232 219"
green="2 182 135"
grey="246 246 246"
user=kid
settings_file() { echo "$(e2e_users_folder)/$user/userdata/settings.json"; }
starter_document() { echo "$(projects_folder "$user")/project10000300/project.json"; }
# Whether the starter's document is still the one its package installed.
starter_as_installed() {
    unzip -p "$root/resources/custom/starter.zip" userdata/projects/project10000300/project.json |
        cmp -s - "$(starter_document)"
}
setting() {   # KEY
    python3 -c 'import json, sys; print(json.load(open(sys.argv[1])).get(sys.argv[2], ""))' "$(settings_file)" "$1"
}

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

# Leaves the coding screen with its back key and waits for a screen of the frame colour, clear or dimmed
# by a window over it.
leave_coding_screen() {   # NAME
    e2e_key Escape
    # Saving may take a while on a busy machine.
    local deadline=$(( $(date +%s) + 60 )) shot pixel
    while :; do
        sleep 0.5
        shot=$(e2e_shot "left-$1")
        pixel=$(e2e_pixel "$shot" 100 12)
        # shellcheck disable=SC2086
        { e2e_close_to "$pixel" $beige 10 || e2e_close_to "$pixel" 118 116 109 10; } && break
        rm -f "$shot"
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the coding screen did not lead back"
    done
    sleep 1.5
}

# The Recommended window: open over a dimmed home, its title bar green, its body white right below the bar.
expect_recommended() {   # NAME
    local shot
    shot=$(e2e_shot "$1")
    e2e_close_to "$(e2e_pixel "$shot" 250 380)" $green 16 || e2e_fail "no green title bar of the Recommended window"
    e2e_close_to "$(e2e_pixel "$shot" 400 12)" $beige 10 && e2e_fail "the window is not dimmed behind Recommended"
    local y
    for y in 340 330 300 200; do
        e2e_close_to "$(e2e_pixel "$shot" 300 $y)" 255 255 255 6 || e2e_fail "the Recommended body is not white at y $y"
    done
}

# Home in the clear: its beige frame, no window over it.
expect_home_clear() {   # NAME
    local shot
    shot=$(e2e_shot "$1")
    e2e_close_to "$(e2e_pixel "$shot" 400 12)" $beige 10 || e2e_fail "a window is still open over home"
    e2e_close_to "$(e2e_pixel "$shot" 240 338)" $green 16 || e2e_fail "not the home screen"
}

# The Recommended corner button drawn whole: its green face with the rounded lower-left corner and the red
# ring of its heart icon.
expect_recommend_button() {   # NAME
    local shot
    shot=$(e2e_shot "$1")
    # shellcheck disable=SC2086
    e2e_close_to "$(e2e_pixel "$shot" 730 420)" $green 16 || e2e_fail "the Recommended button is not green"
    # shellcheck disable=SC2086
    e2e_close_to "$(e2e_pixel "$shot" 715 346)" $beige 10 || e2e_fail "the Recommended button lost its rounded corner"
    e2e_close_to "$(e2e_pixel "$shot" 752 396)" 255 86 107 24 || e2e_fail "the Recommended button lost its heart"
}

# From the start screen of a started program: the user list, the user, home.
reach_home_again() {
    e2e_reach_home "$user"
    e2e_wait_gone busy 30
}

e2e_start "$binary" "$outdir"

e2e_step "a new user's first visit home opens a new copy of the starter"
e2e_agree_terms
e2e_make_user "$user"
e2e_wait_title project1 30
[ -f "$(projects_folder "$user")/project20000001/project.json" ] || e2e_fail "no copy among the user's works"
e2e_shot first-work >/dev/null
starter_as_installed || e2e_fail "the starter's document changed"
leave_coding_screen first

e2e_step "back home the Recommended window opens by itself and its close button closes it"
sleep 1
expect_recommended recommended
e2e_press close   # the Recommended window's
e2e_wait_gone close
sleep 1
expect_home_clear recommended-closed
expect_recommend_button recommend-button
starter_as_installed || e2e_fail "leaving the first work changed the starter"

e2e_step "home shows its tiles, corner buttons and mascots"
shot=$(e2e_shot home)
for tile in "240 338" "560 338" "160 166" "320 166" "640 166"; do
    # shellcheck disable=SC2086
    e2e_close_to "$(e2e_pixel "$shot" $tile)" $green 16 || e2e_fail "no green top bar on the tile at $tile"
done
# The tiles' white bodies reach right up to their green bars.
e2e_close_to "$(e2e_pixel "$shot" 240 308)" 255 255 255 8 || e2e_fail "the new-work tile's body fades below its bar"
# Not signed in: the shared works tile is dimmed.
e2e_close_to "$(e2e_pixel "$shot" 480 166)" 181 220 199 16 || e2e_fail "the shared works tile is not dimmed"
for mascot in "30 106" "56 176" "31 226" "45 286" "770 106" "750 196" "770 256"; do
    # shellcheck disable=SC2086
    e2e_close_to "$(e2e_pixel "$shot" $mascot)" $beige 10 && e2e_fail "no mascot at $mascot"
done

e2e_step "on the next visit \"Do not show next time\" closes Recommended for good"
e2e_press home_icon_mystuff
e2e_wait_for HomeSceneMine
sleep 1
e2e_key Escape
sleep 2
expect_recommended recommended-again
e2e_press "Do not show next time"
e2e_wait_gone close
sleep 1
expect_home_clear recommended-never
expect_recommend_button recommend-button-again
[ "$(setting autoPopupRecommend)" = "0" ] || e2e_fail "the user still gets Recommended by itself"
e2e_press home_icon_mystuff
e2e_wait_for HomeSceneMine
sleep 1
e2e_key Escape
sleep 2
expect_home_clear home-quiet

e2e_step "New work offers the starter once and opens a second copy in the coding screen"
e2e_press home_icon_new
e2e_wait_for "dialog/card:*"
sleep 1
shot=$(e2e_shot new-work)
e2e_close_to "$(e2e_pixel "$shot" 250 370)" $green 16 || e2e_fail "no green title bar of the New work dialog"
e2e_close_to "$(e2e_pixel "$shot" 400 12)" $beige 10 && e2e_fail "the window is not dimmed behind the dialog"
# One card in the first place of the grid; the second place is empty.
e2e_close_to "$(e2e_pixel "$shot" 205 230)" 255 255 255 10 && e2e_fail "no starter card with its picture"
e2e_close_to "$(e2e_pixel "$shot" 400 230)" 255 255 255 10 || e2e_fail "a second card in the New work dialog"
[ "$(e2e_count "dialog/card:*")" -eq 1 ] || e2e_fail "the New work dialog has $(e2e_count "dialog/card:*") cards, not one"
e2e_press "dialog/card:*"
e2e_wait_title project2 20
sleep 1.5
leave_coding_screen second

e2e_step "the new work left unchanged is gone: My stuff shows the first visit's copy alone"
shot=$(e2e_shot where)
# The way back from the coding screen leads to My stuff (its grey list), else home leads there.
[ -n "$(e2e_node HomeSceneMine)" ] || { e2e_press home_icon_mystuff; e2e_wait_for HomeSceneMine; sleep 1; }
shot=$(e2e_shot my-stuff)
e2e_close_to "$(e2e_pixel "$shot" 352 150)" $grey 6 && e2e_fail "no card on the left of the first row"
e2e_close_to "$(e2e_pixel "$shot" 647 150)" $grey 6 || e2e_fail "the unchanged new work still has a card"
[ -z "$(find "$(e2e_users_folder)" -maxdepth 4 -type d -name 'project20000002')" ] ||
    e2e_fail "the unchanged new work's folder is still there"

e2e_step "a card's menu button opens the project menu, and Escape closes it"
e2e_press projectMenu
sleep 1
shot=$(e2e_shot project-menu)
e2e_close_to "$(e2e_pixel "$shot" 400 12)" $grey 10 && e2e_fail "no menu over My stuff"
e2e_key Escape
sleep 1
shot=$(e2e_shot project-menu-closed)
e2e_close_to "$(e2e_pixel "$shot" 400 30)" $grey 6 || e2e_fail "the project menu did not close"

e2e_step "New work with a block put into its program: back leads to My stuff with the new work's card"
e2e_key Escape
sleep 1.5
expect_home_clear home-before-new
# The new work takes the first free id (the dropped one is given back while nothing came after it).
new_id=20000002
while [ -e "$(projects_folder "$user")/project$new_id" ]; do new_id=$((new_id + 1)); done
e2e_press home_icon_new
e2e_press "dialog/card:*"
e2e_wait_title "project$((new_id - 20000000))" 20
e2e_press "sprite:*"   # the sprite in the sprite list: its code slides in
e2e_wait_for palette/block:~onStart
before=$(e2e_shot sprite-code)
# The start block out of the Events palette into the block area.
# shellcheck disable=SC2046
e2e_drag $(e2e_point palette/block:~onStart) 444 300
e2e_wait_for blockArea/block:~onStart 10
after=$(e2e_shot block-dropped)
convert "$before" -crop 600x500+700+200 +repage "$E2E_OUT/area-before.png"
convert "$after" -crop 600x500+700+200 +repage "$E2E_OUT/area-after.png"
compare -metric AE "$E2E_OUT/area-before.png" "$E2E_OUT/area-after.png" null: 2>/dev/null &&
    e2e_fail "no block reached the block area"
# The first back closes the code, the second leaves the coding screen.
e2e_key Escape
sleep 1.5
e2e_close_to "$(e2e_pixel "$(e2e_shot code-closed)" 100 12)" $beige 10 || leave_coding_screen new
shot=$(e2e_shot my-stuff-new)
e2e_close_to "$(e2e_pixel "$shot" 400 30)" $grey 6 || e2e_fail "the way back did not lead to My stuff"
[ -f "$(projects_folder "$user")/project$new_id/project.json" ] || e2e_fail "the changed new work was dropped"
grep -q '"call"' "$(projects_folder "$user")/project$new_id/project.json" ||
    e2e_fail "the new work was saved without the block put into its program"
e2e_close_to "$(e2e_pixel "$shot" 647 150)" $grey 6 && e2e_fail "no second card beside the new work's"

e2e_step "with two made works and three works per page: the copy, the new work and the made ones on two pages"
kill "$E2E_PID" 2>/dev/null
wait "$E2E_PID" 2>/dev/null
convert -size 80x80 xc:none -fill "rgb(240,150,40)" -draw "circle 40,40 40,4" "$E2E_OUT/ball.png"
works=$(projects_folder "$user")
e2e_write_work "$works/project20000003" "Made one" Ball "$E2E_OUT/ball.png" '[]'
e2e_write_work "$works/project20000004" "Made two" Ball "$E2E_OUT/ball.png" '[]' '{}' 500 100
python3 - "$(settings_file)" <<'PY'
import json, sys
path = sys.argv[1]
data = json.load(open(path))
data["perPageMyWorks"] = 3
json.dump(data, open(path, "w"))
PY
e2e_launch
reach_home_again
e2e_press home_icon_mystuff
e2e_wait_for "HomeSceneMine/card:*"
sleep 1
page1=$(e2e_shot page-1)
e2e_close_to "$(e2e_pixel "$page1" 352 150)" $grey 6 && e2e_fail "no card on the first page"
e2e_press nextPage
sleep 1
page2=$(e2e_shot page-2)
cmp -s "$page1" "$page2" && e2e_fail "the forward arrow changed nothing"
e2e_close_to "$(e2e_pixel "$page2" 352 150)" $grey 6 && e2e_fail "no card on the second page"
e2e_press previousPage
sleep 1
again=$(e2e_shot page-1-again)
compare -metric AE "$page1" "$again" null: 2>/dev/null || e2e_fail "the back arrow did not return to the first page"

e2e_step "Escape goes home from My stuff"
e2e_key Escape
sleep 1.5
expect_home_clear home-last

e2e_step "Recommended's starter card opens a fresh copy named after it, and the starter counts as done"
before=$(ls "$works")
e2e_press recommended
e2e_wait_for close
sleep 1
expect_recommended recommended-last
shot=$(e2e_shot recommended-card)
e2e_close_to "$(e2e_pixel "$shot" 140 285)" 250 126 104 16 || e2e_fail "no banner over the recommended card"
e2e_press "card:*"   # the first card in the Recommended window
e2e_wait_title "Start from scratch" 20
e2e_shot recommended-opened >/dev/null
made=$(comm -13 <(echo "$before") <(ls "$works"))
[ -n "$made" ] && [ -f "$works/$made/project.json" ] ||
    e2e_fail "no new work among the user's works (before: $(echo $before); now: $(ls "$works" | tr '\n' ' '))"
star=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["attributes"].get("star", ""))' "$(starter_document)")
[ "$star" = "3" ] || e2e_fail "the recommended starter was not counted as done (star \"$star\")"

echo "e2e: home passed; screenshots in $outdir"
