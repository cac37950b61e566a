# Functions that walk the first screens as a child does, for the end-to-end tests that need a user:
# agreeing to the terms, making a user on the nickname entry with the on-screen keyboard, picking a user
# in the user list. Source it after lib.sh. What they press they find by name (see lib.sh).
#
#   e2e_agree_terms               on the terms: scroll to the end, tick the adult box, Agree; waits for
#                                 the start screen
#   e2e_type_on_keyboard TEXT     taps the on-screen keyboard's keys for a text of lower-case letters
#                                 (the keyboard must be open)
#   e2e_close_keyboard            taps the keyboard's close key
#   e2e_make_user NAME            from the start screen or the user list: the nickname entry, the name
#                                 typed on the on-screen keyboard, OK, the parents' confirmation ("Yes")
#                                 and the parental limits it opens, kept as they are (OK)
#   e2e_users_folder              the program's users folder in its data folder
#   e2e_user_cell_x INDEX COUNT   the design x of the cell at INDEX in a row of COUNT cells

# The darkest grey (0..255) inside a box of design points given by its lower-left corner and size.
e2e_darkest() {   # FILE X Y W H
    local x=$(( $2 * 2 )) y=$(( E2E_HEIGHT - ($3 + $5) * 2 )) w=$(( $4 * 2 )) h=$(( $5 * 2 ))
    convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -colorspace gray -format '%[fx:int(255*minima)]' info:
}

e2e_agree_terms() {
    local _
    e2e_wait_for AgreementScene 90
    for _ in $(seq 1 25); do e2e_key Next >/dev/null; done
    e2e_press adultCheckBox
    e2e_press Agree
    e2e_wait_for WelcomeStartScene 10
    sleep 0.5
}

# The on-screen keyboard's keys are named "key:" and their letter; its close key is "key:OK".
e2e_close_keyboard() { e2e_press key:OK; sleep 0.3; }

e2e_type_on_keyboard() {
    local i
    e2e_wait_for key:q
    for (( i = 0; i < ${#1}; i++ )); do
        [ -n "$(e2e_node "key:${1:i:1}")" ] || e2e_fail "no key for \"${1:i:1}\""
        # shellcheck disable=SC2046
        e2e_click $(e2e_point "key:${1:i:1}")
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
    # The start screen takes a touch anywhere; the user list has its "Add a user" cell.
    local deadline=$(( $(date +%s) + 20 ))
    until [ -n "$(e2e_node addUser)" ] || [ -n "$(e2e_node WelcomeStartScene)" ]; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "neither the start screen nor the user list"
        sleep 0.2
    done
    if [ -n "$(e2e_node addUser)" ]; then e2e_press addUser; else e2e_press WelcomeStartScene; fi
    e2e_press WelcomeNewPlayerScene/nickname
    e2e_type_on_keyboard "$1"
    e2e_close_keyboard
    e2e_press WelcomeNewPlayerScene/OK
    e2e_press WelcomeConfirmPlayerScene/Yes
    e2e_press SettingSceneLimit/ok
    sleep 1.5
}
