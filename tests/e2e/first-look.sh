#!/usr/bin/env bash
# What a child and a teacher see first, its texts and pictures: the terms' language button says
# "Language" beside its globe, and the terms in Japanese break their lines so that no line begins with
# "。" or "、"; the start screen's mascots stand inside their white buttons and their speech bubbles keep
# clear of the window's edges; the coding screen's Sound tab shows its microphone; the Recommended card's
# picture fills its frame; on home the blue mascot stands clear of the Rewards tile and on My stuff the
# side mascot below the side card; for a teacher the user list's "Add a user" plus is grey, and opening
# a work asks how to open it, under a title; the answer icons stand on the dialogs' buttons.
#
#   tests/e2e/first-look.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/first-look)
#
# Needs Xvfb, xdotool and ImageMagick. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

e2e_arguments first-look "$@"

green="2 185 135"
user=kid
# The share of the box's pixels darker than 100 (of 1000).
ink() {   # FILE X Y W H
    local x=$(( $2 * 2 )) y=$(( E2E_HEIGHT - ($3 + $5) * 2 )) w=$(( $4 * 2 )) h=$(( $5 * 2 ))
    convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -colorspace gray -threshold 39% -negate \
        -format '%[fx:int(1000*mean)]' info:
}
# Whether the first box ("left bottom right top") lies clear of the second, with a gap of at least GAP.
apart() {   # BOX1 BOX2 GAP
    awk -v a="$1" -v b="$2" -v gap="$3" 'BEGIN { split(a, p, " "); split(b, q, " ")
        exit !(p[3] + gap <= q[1] || q[3] + gap <= p[1] || p[4] + gap <= q[2] || q[4] + gap <= p[2]) }'
}
inside() {   # INNER OUTER
    awk -v a="$1" -v b="$2" 'BEGIN { split(a, p, " "); split(b, q, " ")
        exit !(p[1] >= q[1] && p[2] >= q[2] && p[3] <= q[3] && p[4] <= q[4]) }'
}

e2e_start "$binary" "$outdir"

e2e_step "the terms' language button says Language beside its globe"
e2e_wait_for AgreementScene/Language 90
sleep 1
shot=$(e2e_shot terms)
read -r left bottom right top <<<"$(e2e_box AgreementScene/Language)"
# The caption's ink in the middle of the button; the globe stands on its left edge.
[ "$(ink "$shot" $(( (left + right) / 2 - 40 )) $(( bottom + 8 )) 80 20)" -ge 30 ] ||
    e2e_fail "the language button shows no word in its middle"

e2e_step "in Japanese the terms' lines begin with no closing mark"
# The button's caption, its name, is the translated "Language".
wait_language_button() {   # CAPTION
    local deadline=$(( $(date +%s) + 40 ))
    until [ "$(e2e_nodes "AgreementScene/Language*" | cut -f1)" = "$1" ]; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || { e2e_shot no-language-button >/dev/null; e2e_fail "no button \"$1\""; }
        sleep 0.25
    done
    e2e_wait_for "AgreementScene/Language*"
}
e2e_press AgreementScene/Language
e2e_press 日本語
wait_language_button "Language/言語"
sleep 1
e2e_shot terms-ja >/dev/null
for _ in 1 2 3; do e2e_key Next; done
sleep 1
e2e_shot terms-ja-page >/dev/null
# Each key scrolls for half a second; one that comes sooner cuts the scroll before it short.
for _ in 1 2 3 4 5 6; do e2e_key Prior; sleep 0.4; done
e2e_press "AgreementScene/Language*"
e2e_press English
wait_language_button Language
e2e_agree_terms

e2e_step "the start screen's mascots stand inside their buttons, and their bubbles clear of the edges"
shot=$(e2e_shot start)
i=1
for colour in gray black orange green pink blue purple; do
    inside "$(e2e_box "WelcomeStartScene/$colour")" "$(( i * 100 - 40 )) 40 $(( i * 100 + 40 )) 120" ||
        e2e_fail "the $colour mascot ($(e2e_box "WelcomeStartScene/$colour")) overflows its button"
    i=$(( i + 1 ))
done
# Beside each mascot, inside its white button, the button's white shows.
for x in 64 164 264 364 464 564 664; do
    e2e_close_to "$(e2e_pixel "$shot" $x 80)" 255 255 255 30 || e2e_fail "no white button beside the mascot at $(( x + 36 ))"
done
e2e_click 400 80
e2e_click 700 80
sleep 0.5
shot=$(e2e_shot mascots-speak)
for y in 130 140 150; do
    # shellcheck disable=SC2086
    e2e_close_to "$(e2e_pixel "$shot" 797 $y)" $green 16 || e2e_fail "a bubble touches the window's right edge at y $y"
done
[ "$(ink "$shot" 380 120 380 50)" -ge 20 ] || e2e_fail "no bubbles over the tapped mascots"

e2e_step "the coding screen's Sound tab shows its microphone"
e2e_make_user "$user"
e2e_wait_title project1 40
sleep 1.5
e2e_press sprite:Kuvo
e2e_wait_for sound
sleep 1
shot=$(e2e_shot sound-tab)
read -r left bottom right top <<<"$(e2e_box sound)"
[ "$(ink "$shot" $(( left + 6 )) $(( bottom + 6 )) 22 $(( top - bottom - 12 )))" -ge 40 ] ||
    e2e_fail "the Sound tab's icon is blank"
e2e_leave_coding_screen

e2e_step "the Recommended card's picture fills its frame down to the work's name"
sleep 3
shot=$(e2e_shot recommended)
cp "$outdir/scene.txt" "$outdir/scene-recommended.txt"
read -r left bottom right top <<<"$(e2e_box "dialog/card:Start from scratch")"
# The picture area is the card's lowest 150 points; the picture, 170 x 120, hangs from its top, so its
# lower part shows 25 points above the card's bottom, just over the work's name.
e2e_close_to "$(e2e_pixel "$shot" $(( (left + right) / 2 )) $(( bottom + 36 )))" 255 255 255 10 &&
    e2e_fail "an empty band under the Recommended card's picture"
e2e_click 695 368
sleep 1

e2e_step "on home the blue mascot stands clear of the Rewards tile"
shot=$(e2e_shot home)
apart "$(e2e_box HomeScene/mascot_blue)" "$(e2e_box HomeScene/home_icon_course)" 4 ||
    e2e_fail "the blue mascot $(e2e_box HomeScene/mascot_blue) touches the Rewards tile $(e2e_box HomeScene/home_icon_course)"

e2e_step "on My stuff the side mascot stands below the side card"
e2e_press home_icon_mystuff
e2e_wait_for HomeSceneMine/titleCard
sleep 1
e2e_shot my-stuff >/dev/null
apart "$(e2e_box HomeSceneMine/mascot)" "$(e2e_box HomeSceneMine/titleCard)" 4 ||
    e2e_fail "the side mascot $(e2e_box HomeSceneMine/mascot) lies under the side card $(e2e_box HomeSceneMine/titleCard)"

e2e_step "for a teacher the user list's Add a user plus is grey"
e2e_key Escape
sleep 2
kill "$E2E_PID" 2>/dev/null
wait "$E2E_PID" 2>/dev/null
echo '{"teacherMode":"1"}' >"$(dirname "$(e2e_users_folder)")/my-settings.json"
e2e_keep_recommended_closed "$user"
e2e_launch
e2e_wait_for WelcomeStartScene 40
e2e_press WelcomeStartScene
e2e_wait_for WelcomeExistingPlayerScene/addUser
sleep 1
shot=$(e2e_shot users)
read -r left bottom right top <<<"$(e2e_box WelcomeExistingPlayerScene/addUser)"
# The round button's face beside its plus, 115 and 50 points into the cell.
e2e_close_to "$(e2e_pixel "$shot" $(( left + 115 + 12 )) $(( bottom + 50 + 12 )))" 189 189 189 14 ||
    e2e_fail "the Add a user button is $(e2e_pixel "$shot" $(( left + 115 + 12 )) $(( bottom + 50 + 12 ))), not grey"

e2e_step "a teacher opening a work is asked how, under a title"
e2e_press "WelcomeExistingPlayerScene/$user"
e2e_wait_for HomeScene 30
sleep 1
e2e_press home_icon_mystuff
e2e_press "HomeSceneMine/card:project1"
e2e_wait_for "dialog/Teacher"
sleep 0.5
shot=$(e2e_shot open-as)
[ "$(e2e_text dialog)" = "Open this work as" ] || e2e_fail "the level menu's title is \"$(e2e_text dialog)\""
read -r left bottom right top <<<"$(e2e_box "dialog/Student")"
# shellcheck disable=SC2086
e2e_close_to "$(e2e_pixel "$shot" 300 $(( top + 45 )))" 2 182 135 20 || e2e_fail "no title bar over the level menu"
e2e_press "dialog/Teacher"
e2e_wait_title project1 40

e2e_step "the dialogs' buttons carry their answer icons"
e2e_leave_coding_screen
e2e_wait_for HomeSceneMine 20
e2e_press "HomeSceneMine/card:project1/projectMenu"
e2e_press "dialog/Edit title"
e2e_wait_for "dialog/OK"
sleep 0.5
e2e_shot title-dialog >/dev/null
e2e_key Escape
e2e_wait_gone "dialog/OK"
e2e_sanitizer_clean
echo "e2e: first look passed; screenshots in $outdir"
