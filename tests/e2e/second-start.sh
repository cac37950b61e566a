#!/usr/bin/env bash
# A second start while Kodara runs, as a child who clicks the program's icon again meets it: the running
# window, hidden behind another window, comes to the front, and the second copy ends by itself without a
# window of its own and without touching the data folder.
#
#   tests/e2e/second-start.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/second-start)
#
# Needs Xvfb, xdotool and ImageMagick (whose picture viewer stands in for the other window). Every
# screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/welcome-lib.sh
. "$here/welcome-lib.sh"

e2e_arguments second-start "$@"
e2e_start "$binary" "$outdir"

e2e_step "the terms show in the running window"
e2e_wait_for AgreementScene 90
e2e_wait_pixel terms 400 250 255 255 255 20

e2e_step "another window covers the middle of Kodara's"
convert -size 600x300 xc:'rgb(200,30,30)' "$outdir/cover.png"
display -geometry +500+280 "$outdir/cover.png" &
cover=$!
trap 'kill "$cover" 2>/dev/null; e2e_stop' EXIT
e2e_wait_pixel covered 400 250 200 30 30 20

e2e_step "a second start brings the running window to the front and ends by itself"
before=$(cd "$E2E_DATA" && find . -type f ! -name scene.txt -newer "$outdir/cover.png" | sort)
(cd "$E2E_DATA" && HOME="$E2E_DATA/home" XDG_DATA_HOME="$E2E_DATA/data" XDG_CONFIG_HOME="$E2E_DATA/config" \
    ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy \
    LSAN_OPTIONS="suppressions=$here/../support/lsan.supp:print_suppressions=0" \
    exec "$E2E_BINARY" >"$outdir/second.log" 2>&1) &
second=$!
waited=0
while kill -0 "$second" 2>/dev/null; do
    [ $waited -lt 150 ] || { kill "$second"; e2e_fail "the second copy did not end"; }
    sleep 0.2
    waited=$((waited + 1))
done
[ "$(xdotool search --onlyvisible --name '^Kodara$' | wc -l)" -eq 1 ] || e2e_fail "the second copy left a window"
e2e_wait_pixel raised 400 250 255 255 255 10
e2e_close_to "$(e2e_pixel "$(e2e_shot raised-whole)" 400 100)" 255 255 255 12 || e2e_fail "Kodara is not in front"
after=$(cd "$E2E_DATA" && find . -type f ! -name scene.txt -newer "$outdir/cover.png" | sort)
[ "$before" = "$after" ] || e2e_fail "the second copy wrote into the data folder: $after"
! grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$outdir/second.log" ||
    e2e_fail "the second copy's output holds a sanitizer's report"

e2e_step "the running copy still takes input"
e2e_agree_terms
e2e_sanitizer_clean
echo "e2e: second start passed; screenshots in $outdir"
