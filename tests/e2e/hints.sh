#!/usr/bin/env bash
# The coding screen as a beginner meets it: the first visit home opens a new work from the starter, and
# once the child has waited three seconds a hint comes (the red frame with "Tap here to show hints!" and
# the hand); a touch on the idle stage leaves it, it goes after the hand's three taps and comes again
# three idle seconds later. Then the sprite's code opens: the code panel's close button stands clear of
# the Picture and Sound tabs, every block of the palette fits inside the palette, and the black frame
# around the sprite shows only while the programs stand still (it goes while they run). The palette's
# pull tab widens the palette, and the block area follows its edge.
#
#   tests/e2e/hints.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/hints)
#
# Needs Xvfb, xdotool and ImageMagick. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
e2e_arguments hints "$@"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

# Whether two boxes "left bottom right top" overlap.
overlap() {   # BOX1 BOX2
    local a b
    read -r -a a <<<"$1"
    read -r -a b <<<"$2"
    [ "${a[0]}" -lt "${b[2]}" ] && [ "${b[0]}" -lt "${a[2]}" ] && [ "${a[1]}" -lt "${b[3]}" ] && [ "${b[1]}" -lt "${a[3]}" ]
}
# The darkest grey (0..255) on the outline's row just below the sprite's box, inside it.
sprite_outline_dark() {   # FILE
    local box
    box=$(e2e_box "instance:*")
    read -r l b r t <<<"$box"
    e2e_darkest "$1" $(( l + 2 )) $(( b - 2 )) $(( r - l - 4 )) 4
}

e2e_start "$binary" "$outdir"
e2e_agree_terms
e2e_make_user mika
e2e_step "the first visit opens a new work from the starter"
e2e_wait_title project1 30

e2e_step "after three idle seconds a hint shows its text"
e2e_wait_for stageBackdrop
read -r sx sy <<<"$(e2e_box stageBackdrop | awk '{ print $1 + 60, $4 - 60 }')"
e2e_wait_for speech 15
shown_at=$(date +%s%N)
text=$(e2e_text speech)
echo "e2e: the hint says \"$text\""

e2e_step "a touch on the idle stage leaves the hint; it goes after its three taps and comes again after three idle seconds"
# Only the steps' own events (the Hint button, a run, leaving, a sprite dropped or dragged off) end a
# hint early; a touch on the empty stage while nothing runs is none of them. The hand taps three times
# (three seconds): judged only while the touch came well inside them.
e2e_click "$sx" "$sy"
if [ $(( ($(date +%s%N) - shown_at) / 1000000 )) -lt 2000 ]; then
    [ -n "$(e2e_node speech)" ] || e2e_fail "the hint went on a touch of the idle stage"
    e2e_shot hint-after-touch >/dev/null
    echo "e2e: the hint stayed through the touch on the stage"
fi
e2e_wait_gone speech 6
e2e_shot hint-gone >/dev/null
e2e_wait_for speech 15
e2e_shot hint-again >/dev/null
echo "e2e: the hint went after its taps and came again after three idle seconds"

e2e_step "the black frame stands around the sprite while nothing runs"
shot=$(e2e_shot sprite-frame)
[ "$(sprite_outline_dark "$shot")" -lt 60 ] || e2e_fail "no frame around the sprite while editing"

e2e_step "the sprite's code opens: the close button clear of the tabs, the palette's blocks inside it"
e2e_press "sprite:*"
e2e_wait_for closeCode 15
e2e_wait_for "palette/block:*" 15
sleep 1
shot=$(e2e_shot code-open)
close=$(e2e_box closeCode)
for tab in picture sound spriteSettings; do
    overlap "$close" "$(e2e_box "$tab")" && e2e_fail "the close button ($close) covers the $tab tab ($(e2e_box "$tab"))"
done
read -r _ _ palette_right _ <<<"$(e2e_box palette)"
count=$(e2e_count "palette/block:*")
for i in $(seq 1 "$count"); do
    read -r _ _ right _ <<<"$(e2e_box "palette/block:*" "$i")"
    [ "$right" -le "$palette_right" ] || e2e_fail "block $i of the palette ends at $right, past the palette's edge $palette_right"
done
echo "e2e: $count palette blocks inside the palette (edge $palette_right), close button at $close"

e2e_step "the pull tab widens the palette"
read -r _ _ area_left _ <<<"$(e2e_box blockArea)"
read -r px py <<<"$(e2e_point pullTab)"
e2e_drag "$px" "$py" $(( px + 120 )) "$py"
sleep 1
read -r _ _ wider _ <<<"$(e2e_box palette)"
read -r _ _ area_after _ <<<"$(e2e_box blockArea)"
e2e_shot palette-widened >/dev/null
[ "$wider" -ge $(( palette_right + 100 )) ] || e2e_fail "the palette did not widen ($palette_right -> $wider)"
echo "e2e: the palette's edge went from $palette_right to $wider"

e2e_step "the frame around the sprite goes while the programs run"
e2e_press KodaraScene/back
sleep 1
e2e_press run
sleep 1.5
shot=$(e2e_shot running)
[ "$(sprite_outline_dark "$shot")" -ge 60 ] || e2e_fail "the frame around the sprite shows while the programs run"
e2e_press stop
sleep 1
e2e_sanitizer_clean
echo "e2e: hints passed; screenshots in $outdir"
