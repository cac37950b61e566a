# Functions that walk the first screens as a child does, for the end-to-end tests that need a user:
# agreeing to the terms, making a user on the nickname entry with the on-screen keyboard, picking a user
# in the user list. Source it after lib.sh. The positions are design points (see lib.sh).
#
#   e2e_agree_terms               on the terms: scroll to the end, tick the adult box, Agree; waits for
#                                 the start screen
#   e2e_type_on_keyboard TEXT     taps the on-screen keyboard's keys for a text of lower-case letters
#                                 (the keyboard must be open)
#   e2e_close_keyboard            taps the keyboard's close key
#   e2e_make_user NAME            from the start screen or the user list: the nickname entry, the name
#                                 typed on the on-screen keyboard, OK, and the parents' confirmation
#   e2e_users_folder              the program's users folder in its data folder
#   e2e_user_cell_x INDEX COUNT   the design x of the cell at INDEX in a row of COUNT cells

# The darkest grey (0..255) inside a box of design points given by its lower-left corner and size.
e2e_darkest() {   # FILE X Y W H
    local x=$(( $2 * 2 )) y=$(( E2E_HEIGHT - ($3 + $5) * 2 )) w=$(( $4 * 2 )) h=$(( $5 * 2 ))
    convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -colorspace gray -format '%[fx:int(255*minima)]' info:
}

# The design y of the highest dark pixel in the column x from y1 down to y0; empty when there is none.
e2e_first_dark_y() {   # FILE X Y1 Y0
    local px=$(( $2 * 2 )) top=$(( E2E_HEIGHT - $3 * 2 )) height=$(( ($3 - $4) * 2 )) row
    row=$(convert "$1" -crop "1x${height}+${px}+${top}" +repage -colorspace gray -depth 8 gray:- |
        od -An -v -tu1 -w1 | awk '$1 < 100 { print NR - 1; exit }')
    [ -n "$row" ] && echo $(( (E2E_HEIGHT - top - row) / 2 ))
}

e2e_agree_terms() {
    local _ shot box_y
    e2e_wait_pixel terms 400 300 255 255 255 20 >/dev/null
    for _ in $(seq 1 25); do e2e_key Next >/dev/null; done
    sleep 1
    shot=$(e2e_shot terms-end)
    box_y=$(e2e_first_dark_y "$shot" 62 300 110)
    [ -n "$box_y" ] || e2e_fail "no check box at the left of the terms"
    e2e_click 200 $(( box_y - 12 ))
    e2e_click 560 85
    e2e_wait_pixel start-screen 5 300 2 185 135 10 >/dev/null
    sleep 0.5
}

# The on-screen keyboard's letter page (the English lower-case page at the bottom of the window): the
# rows of "keyboard/en_lower.json", keys 53 points apart from the "q" at (138, 183), rows 50 points
# apart; its close key ("OK") stands at (752, 33).
E2E_KEY_ROWS=("qwertyuiop" "asdfghjkl" "zxcvbnm")
e2e_key_point() {   # LETTER -> "x y"
    local row col
    for row in 0 1 2; do
        col=$(awk -v s="${E2E_KEY_ROWS[$row]}" -v c="$1" 'BEGIN { print index(s, c) - 1 }')
        if [ "$col" -ge 0 ]; then
            awk -v c="$col" -v r="$row" 'BEGIN { printf "%d %d\n", 138.5 + 53 * c, 183 - 50 * r }'
            return 0
        fi
    done
    return 1
}
e2e_close_keyboard() { e2e_click 752 33; sleep 0.3; }

e2e_type_on_keyboard() {
    local i letter point
    for (( i = 0; i < ${#1}; i++ )); do
        letter=${1:i:1}
        point=$(e2e_key_point "$letter") || e2e_fail "no key for \"$letter\""
        # shellcheck disable=SC2086
        e2e_click $point
    done
}

e2e_users_folder() { find "$E2E_DATA" -type d -name users -print -quit; }

e2e_user_cell_x() {   # INDEX COUNT
    awk -v i="$1" -v n="$2" 'BEGIN {
        step = 247.5
        if (n == 1) x = 400
        else if (n == 2) x = (i == 0) ? 400 - step / 2 : 400 + step / 2
        else if (n == 3) x = 400 + (i - 1) * step
        else x = step * (i + 0.5)
        printf "%d\n", x }'
}

e2e_make_user() {   # NAME
    e2e_step "the user \"$1\" is made on the nickname entry"
    e2e_click 400 300   # the start screen's touch, or the user list's "Add a user"
    sleep 1.5
    e2e_click 265 173   # the nickname box
    sleep 0.6
    e2e_type_on_keyboard "$1"
    e2e_close_keyboard
    sleep 0.5
    e2e_click 647 173   # OK
    e2e_wait_pixel confirmation 200 275 255 255 255 10 >/dev/null
    e2e_click 200 99    # the parents' "Yes"
    sleep 1.5
}
