#!/usr/bin/env bash
# The coding screen in the window, as a child meets it: a work opened from the home screen shows the
# screen's frame (the white sprite column, the title panel with the project's name, the run button, the
# back button) and the window's title names the project; Run starts the programs and the header shows
# only the stop button; a program that sets a break point stops there: the sprite's code opens over the
# stage (the sprite column slides away and the stage fills the window while the programs run) and the
# step and continue buttons come; Step runs one statement at a time (the sprite moves one move per
# step), Continue lets the program run on and the step buttons go; Stop brings the header back and the
# sprite to its start, and Back first closes the code, showing the stage beside the sprite column again;
# the screen follows three window sizes; Back leaves to the home screen.
#
#   tests/e2e/coding.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/coding)
#
# Needs Xvfb, xdotool and ImageMagick. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"

e2e_arguments coding "$@"

# The mean grey (0..255) of a box of design points given by its lower-left corner and size.
mean_grey() {   # FILE X Y W H
    local x=$(( $2 * 2 )) y=$(( E2E_HEIGHT - ($3 + $5) * 2 )) w=$(( $4 * 2 )) h=$(( $5 * 2 ))
    convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -colorspace gray -format '%[fx:int(255*mean)]' info:
}
# Whether two screenshots differ inside a box of design points (more than a few pixels).
box_changed() {   # FILE1 FILE2 X Y W H
    local x=$(( $3 * 2 )) y=$(( E2E_HEIGHT - ($4 + $6) * 2 )) w=$(( $5 * 2 )) h=$(( $6 * 2 )) diff
    convert "$1" -crop "${w}x${h}+${x}+${y}" +repage "$E2E_OUT/box-a.png"
    convert "$2" -crop "${w}x${h}+${x}+${y}" +repage "$E2E_OUT/box-b.png"
    diff=$(compare -metric AE -fuzz 10% "$E2E_OUT/box-a.png" "$E2E_OUT/box-b.png" null: 2>&1 || true)
    rm -f "$E2E_OUT/box-a.png" "$E2E_OUT/box-b.png"
    [ "${diff%%.*}" -gt 20 ] 2>/dev/null
}
window_title() { xdotool getwindowname "$E2E_WINDOW" 2>/dev/null; }
# Where the block area's shade begins on a row of pixels, when it begins right after the palette's white
# (no strip of the stage or the window between them); empty otherwise.
palette_meets_area() {   # FILE PIXEL_ROW
    convert "$1" -crop "${E2E_WIDTH}x1+0+$2" +repage -depth 8 txt:- | awk -F'[,:() ]+' '
        NR > 1 {
            white = $3 > 245 && $4 > 245 && $5 > 245
            shade = $3 > 110 && $3 < 135 && $4 > 110 && $4 < 135 && $5 > 100 && $5 < 125
            if ($1 > 100 && was_white && shade) { print $1; exit }
            was_white = white
        }'
}
# The palette's edge (pixels) on three rows of a window HEIGHT high, off the pull tab in the middle: the
# same on every row where it shows.
palette_edge() {   # FILE HEIGHT
    local row edge found=""
    for row in $(( $2 * 3 / 10 )) $(( $2 * 6 / 10 )) $(( $2 * 8 / 10 )); do
        edge=$(palette_meets_area "$1" "$row")
        [ -n "$edge" ] || continue
        [ -z "$found" ] || [ "$edge" = "$found" ] || return 0
        found=$edge
    done
    echo "$found"
}

# The ball of the work, by its red: "x y" of the middle of its red pixels, empty when none. It is looked
# for in the stage below the code title (whose sprite icon is red too) and left of the header buttons
# (the recording button's dot is red).
find_ball() {   # FILE
    local box
    box=$(convert "$1" -crop "1220x762+160+100" +repage -fuzz 12% -fill black +opaque "rgb(230,80,60)" \
        -fill white -opaque "rgb(230,80,60)" -format '%@' info: 2>/dev/null)
    [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 0
    [ "${BASH_REMATCH[1]}" -gt 4 ] || return 0
    echo $(( (160 + BASH_REMATCH[3] + BASH_REMATCH[1] / 2) / 2 )) \
        $(( (E2E_HEIGHT - 100 - BASH_REMATCH[4] - BASH_REMATCH[2] / 2) / 2 ))
}

# The work's folder: a red ball whose start program stops at a break point, then moves twice and speaks.
make_work() {   # FOLDER
    convert -size 80x80 xc:none -fill "rgb(230,80,60)" -draw "circle 40,40 40,4" "$E2E_OUT/ball.png"
    e2e_write_work "$1" "Break Ball" Ball "$E2E_OUT/ball.png" \
        '[{"attributes":{"type":"program","x":"10","y":"10"},"program":[{"call":"~onStart","callArgs":[]},{"call":"@setBreakPoint","callArgs":[]},{"call":"@moveTo","callArgs":["400","100"]},{"call":"@moveTo","callArgs":["600","100"]},{"call":"@say","callArgs":["Done!","30"]}]}]'
}

# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"
beige=$e2e_beige

e2e_start "$binary" "$outdir"
reach_coding_screen "Break Ball"

e2e_step "the coding screen shows its frame and the window is titled with the work"
sleep 1
shot=$(e2e_shot coding-screen)
e2e_close_to "$(e2e_pixel "$shot" 40 300)" 255 255 255 8 || e2e_fail "no white sprite column at the left"
[ "$(mean_grey "$shot" 720 0 80 80)" -lt 235 ] || e2e_fail "no run button in the lower right corner"
[ "$(mean_grey "$shot" 0 0 50 50)" -lt 245 ] || e2e_fail "no back button in the lower left corner"
case "$(window_title)" in
    *"Break Ball"*) ;;
    *) e2e_fail "the window is titled \"$(window_title)\", not with the work's name" ;;
esac
ball=$(find_ball "$shot")
[ -n "$ball" ] || e2e_fail "no ball on the stage"
echo "e2e: the ball stands at $ball"

e2e_step "Run stops at the break point: the code opens over the stage and step and continue come"
before_run=$shot
e2e_press run
sleep 1.5
shot=$(e2e_shot break-point)
box_changed "$before_run" "$shot" 725 165 70 70 || e2e_fail "no step button at the break point"
box_changed "$before_run" "$shot" 725 85 70 70 || e2e_fail "no continue button at the break point"
box_changed "$before_run" "$shot" 0 0 50 50 || e2e_fail "the back button still shows while the programs run"
# A full run slides the sprite column away and the stage fills the window; the open code lets it show.
e2e_close_to "$(e2e_pixel "$shot" 40 300)" 250 246 225 12 || e2e_fail "the stage does not fill the window while running"
at_break=$(find_ball "$shot")
[ -n "$at_break" ] || e2e_fail "the open code hides the ball"
sleep 1
[ "$(find_ball "$(e2e_shot break-point-later)")" = "$at_break" ] || e2e_fail "the ball moved before a step"
case "$(window_title)" in
    *"Break Ball"*"Ball"*) ;;
    *) e2e_fail "the title \"$(window_title)\" does not name the sprite whose code is open" ;;
esac

e2e_step "Step runs one move"
e2e_press step
sleep 1
shot=$(e2e_shot first-step)
first=$(find_ball "$shot")
[ -n "$first" ] && [ "$first" != "$at_break" ] || e2e_fail "the ball did not move at the first step"
e2e_press step
sleep 1
shot=$(e2e_shot second-step)
second=$(find_ball "$shot")
[ -n "$second" ] && [ "$second" != "$first" ] || e2e_fail "the ball did not move at the second step"
echo "e2e: the ball went from $at_break to $first to $second"

e2e_step "Continue lets the program run on and the step buttons go"
stepping=$shot
e2e_click 760 120
sleep 1
shot=$(e2e_shot continued)
box_changed "$stepping" "$shot" 725 165 70 70 || e2e_fail "the step button stayed after continue"

e2e_step "Stop brings the header back and puts the ball back; back closes the code and the stage is as before"
e2e_press stop
sleep 1
shot=$(e2e_shot stopped)
[ "$(mean_grey "$shot" 0 0 50 50)" -lt 245 ] || e2e_fail "the back button did not come back after stop"
e2e_close_to "$(e2e_pixel "$shot" 40 300)" 255 255 255 8 || e2e_fail "the sprite column did not come back after stop"
case "$(window_title)" in
    *"Break Ball"*"Ball"*) ;;
    *) e2e_fail "the code closed by itself at stop: \"$(window_title)\"" ;;
esac
e2e_step "the screen follows the window's size, the block area beside the palette"
for size in 1200x862 1600x700 1600x862; do
    xdotool windowsize "$E2E_WINDOW" "${size%x*}" "${size#*x}" || e2e_fail "cannot resize the window to $size"
    sleep 1.5
    shot=$(e2e_shot "size-$size")
    e2e_alive
    edge=$(palette_edge "$shot" "${size#*x}")
    [ -n "$edge" ] || e2e_fail "at $size the block area does not start at the palette's edge"
    echo "e2e: at $size the block area starts at pixel $edge, the palette's edge"
done
# Back at the design size the frame is where it was.
e2e_close_to "$(e2e_pixel "$shot" 40 300)" 255 255 255 8 || e2e_fail "the sprite column moved after resizing back"
e2e_press back   # back, with the code open, closes the code first
sleep 1
shot=$(e2e_shot code-closed)
case "$(window_title)" in
    *"Break Ball"*"Ball"*) e2e_fail "back did not close the code" ;;
    *"Break Ball"*) ;;
    *) e2e_fail "back left the coding screen while the code was open" ;;
esac
[ "$(find_ball "$shot")" = "$ball" ] || e2e_fail "stop did not put the ball back where it started"

e2e_step "Back leaves to the home screen"
e2e_press back
sleep 2
shot=$(e2e_shot back-home)
case "$(window_title)" in
    *"Break Ball"*) e2e_fail "the window still shows the work after back" ;;
esac
# Back opens the home screen's content the work was opened from (My stuff): its beige column at the left.
e2e_close_to "$(e2e_pixel "$shot" 100 12)" $beige 20 || e2e_fail "the home screen did not come back"

echo "e2e: coding screen passed; screenshots in $outdir"
