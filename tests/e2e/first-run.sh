#!/usr/bin/env bash
# The first run in the window, as a new user meets it: on a fresh data folder the terms come first and
# show their documents; a link in them asks before it opens, and "Yes" hands the address to the desktop's
# opener; "Agree" and "Disagree" answer only once the adult box is ticked; "Disagree" ends the program and
# the next start shows the terms again; "Agree" leads to the start screen, whose mascots speak and whose
# network settings open their help page; a touch there leads on; the next start goes straight to the start
# screen, and Escape there ends the program.
#
#   tests/e2e/first-run.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/first-run)
#
# Needs Xvfb, xdotool and ImageMagick. Every screenshot stays in OUTDIR; a failure names its step. The
# desktop's opener is replaced by a script that writes its arguments to OUTDIR/xdg-open.log.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

e2e_arguments first-run "$@"

# The darkest grey (0..255) inside a box of design points given by its lower-left corner and size.
darkest() {   # FILE X Y W H
    local x=$(( $2 * 2 )) y=$(( E2E_HEIGHT - ($3 + $5) * 2 )) w=$(( $4 * 2 )) h=$(( $5 * 2 ))
    convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -colorspace gray -format '%[fx:int(255*minima)]' info:
}
# The share of the box's pixels darker than 100 (of 1000).
ink() {   # FILE X Y W H
    local x=$(( $2 * 2 )) y=$(( E2E_HEIGHT - ($3 + $5) * 2 )) w=$(( $4 * 2 )) h=$(( $5 * 2 ))
    convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -colorspace gray -threshold 39% -negate \
        -format '%[fx:int(1000*mean)]' info:
}
# Waits until the program has ended by itself.
wait_for_exit() {   # SECONDS
    local deadline=$(( $(date +%s) + $1 ))
    while kill -0 "$E2E_PID" 2>/dev/null; do
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the program did not end"
        sleep 0.2
    done
}
# Scrolls the terms to their end and ticks the adult box.
tick_adult_box() {
    local _ shot
    for _ in $(seq 1 25); do e2e_key Next >/dev/null; done
    # The end of the terms, with the box, has come to rest.
    e2e_wait_for adultCheckBox 30
    shot=$(e2e_shot terms-end)
    # Disagree and Agree stand 54 points above the bottom of the panel's content, 320 apart.
    # The links of the privacy policy stand higher up, at the top of the last page.
    [ "$(darkest "$shot" 520 75 80 20)" -ge 150 ] || e2e_fail "Agree is not dimmed before the box is ticked"
    [ "$(darkest "$shot" 200 75 80 20)" -ge 150 ] || e2e_fail "Disagree is not dimmed before the box is ticked"
    e2e_press adultCheckBox
    shot=$(e2e_shot box-ticked)
    [ "$(darkest "$shot" 520 75 80 20)" -le 100 ] || e2e_fail "Agree is still dimmed after ticking the box"
    [ "$(darkest "$shot" 200 75 80 20)" -le 100 ] || e2e_fail "Disagree is still dimmed after ticking the box"
}

opener="$outdir.bin"
rm -rf "$opener"
mkdir -p "$opener"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s/xdg-open.log"\n' "$outdir" >"$opener/xdg-open"
chmod +x "$opener/xdg-open"
export PATH="$opener:$PATH"

e2e_start "$binary" "$outdir"

e2e_step "the terms come first, with their documents in a white panel"
e2e_wait_for AgreementScene 90
e2e_wait_pixel terms-panel 400 300 255 255 255 20
shot=$(e2e_shot terms)
e2e_close_to "$(e2e_pixel "$shot" 5 5)" 118 116 109 12 || e2e_fail "no dimmed frame around the terms panel"
[ "$(ink "$shot" 40 40 720 330)" -ge 10 ] || e2e_fail "the terms panel shows no text"

e2e_step "the page-down key shows more of the documents"
e2e_key Next
sleep 0.8
second=$(e2e_shot terms-page-2)
[ "$(ink "$second" 40 40 720 330)" -ge 10 ] || e2e_fail "the second page of the terms shows no text"
cmp -s "$shot" "$second" && e2e_fail "page down changed nothing"

e2e_step "a link of the terms asks before it opens"
for _ in $(seq 1 40); do
    [ -n "$(e2e_node link)" ] && break
    e2e_key Down
    sleep 0.3
done
e2e_shot terms-link >/dev/null
e2e_press link
e2e_wait_for dialog/yes 10
shot=$(e2e_shot link-confirmation)
# The confirmation, 480 x 280 in the middle, with "Yes" (green) and "No" (grey) at its bottom.
e2e_close_to "$(e2e_pixel "$shot" 280 120)" 2 182 135 16 || e2e_fail "no green Yes in the link confirmation"
e2e_close_to "$(e2e_pixel "$shot" 520 120)" 83 95 96 16 || e2e_fail "no grey No in the link confirmation"
e2e_press dialog/no
e2e_wait_gone dialog/no 10
shot=$(e2e_shot link-no)
e2e_close_to "$(e2e_pixel "$shot" 280 120)" 2 182 135 16 && e2e_fail "No left the confirmation open"
[ -e "$outdir/xdg-open.log" ] && e2e_fail "No opened the link"
e2e_press link
e2e_press dialog/yes
e2e_wait_gone dialog/yes 10
shot=$(e2e_shot link-yes)
e2e_close_to "$(e2e_pixel "$shot" 280 120)" 2 182 135 16 && e2e_fail "Yes left the confirmation open"
[ -s "$outdir/xdg-open.log" ] || e2e_fail "Yes did not start the opener"
grep -Eq '^(https://|mailto:)' "$outdir/xdg-open.log" || e2e_fail "the opener got $(cat "$outdir/xdg-open.log")"
[ "$(wc -l <"$outdir/xdg-open.log")" -eq 1 ] || e2e_fail "the opener got more than the address"

e2e_step "Disagree ends the program, and the next start shows the terms again"
tick_adult_box
e2e_press Disagree
wait_for_exit 60   # a sanitizer build looks for leaks before it ends
e2e_restart
e2e_wait_for AgreementScene 90

e2e_step "Agree leads to the start screen"
tick_adult_box
e2e_press Agree
e2e_wait_for WelcomeStartScene 20
sleep 0.5
shot=$(e2e_shot start)
e2e_close_to "$(e2e_pixel "$shot" 64 80)" 255 255 255 40 || e2e_fail "no mascot on the start screen"
[ "$(ink "$shot" 200 195 400 40)" -lt 5 ] || e2e_fail "the prompt is not white on green"
convert "$shot" -crop 800x80+400+382 +repage -colorspace gray -threshold 90% -format '%[fx:int(1000*mean)]' info: |
    { read -r white; [ "$white" -ge 20 ] || e2e_fail "no prompt in the middle of the start screen"; }

e2e_step "a mascot speaks and does not start"
e2e_press "WelcomeStartScene/mascot_*" 4   # the fourth of seven, in the middle
sleep 0.3
shot=$(e2e_shot mascot-speaks)
e2e_close_to "$(e2e_pixel "$shot" 5 300)" 2 185 135 12 || e2e_fail "a mascot tap left the start screen"
[ "$(ink "$shot" 300 125 200 60)" -ge 5 ] || e2e_fail "no speech bubble over the tapped mascot"

e2e_step "the network settings open their help page, which closes again"
e2e_click 740 24
shot=$(e2e_shot network-settings)
e2e_close_to "$(e2e_pixel "$shot" 400 200)" 255 255 255 12 || e2e_fail "no network settings panel"
e2e_click 123 378
sleep 0.5
shot=$(e2e_shot help-page)
e2e_close_to "$(e2e_pixel "$shot" 5 5)" 118 116 109 12 || e2e_fail "the help page is not a panel over the beige frame"
[ "$(ink "$shot" 40 40 720 330)" -ge 5 ] || e2e_fail "the help page shows no text"
e2e_key Escape
shot=$(e2e_shot help-closed)
e2e_close_to "$(e2e_pixel "$shot" 400 200)" 255 255 255 12 || e2e_fail "closing the help page lost the network settings"
e2e_key Escape
shot=$(e2e_shot network-closed)
e2e_close_to "$(e2e_pixel "$shot" 5 300)" 2 185 135 12 || e2e_fail "the start screen did not come back"

e2e_step "a touch beside the mascots leads on"
e2e_press WelcomeStartScene
sleep 1.5
shot=$(e2e_shot after-touch)
e2e_close_to "$(e2e_pixel "$shot" 5 300)" 2 185 135 12 || e2e_fail "the next screen is not the welcome green"
e2e_close_to "$(e2e_pixel "$shot" 64 80)" 2 185 135 12 || e2e_fail "the start screen is still shown"

e2e_step "a second start goes straight to the start screen, and Escape ends the program"
e2e_restart
e2e_wait_for WelcomeStartScene 90
sleep 0.5
shot=$(e2e_shot second-start)
e2e_close_to "$(e2e_pixel "$shot" 64 80)" 255 255 255 40 || e2e_fail "the second start does not show the start screen"
e2e_key Escape
wait_for_exit 60   # a sanitizer build looks for leaks before it ends

rm -rf "$opener"
echo "e2e: first run passed; screenshots in $outdir"
