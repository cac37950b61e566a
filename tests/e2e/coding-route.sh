# The way a child takes to a work's coding screen, for the end-to-end tests of that screen: the terms
# agreed, a user made on the nickname entry, home reached; then, after a start again, the caller's work
# put among the user's works, the user picked in the user list, My stuff opened and the work's card
# tapped. Source it after lib.sh; it sources welcome-lib.sh.
#
#   reach_coding_screen NAME [USER]   the route above for the work titled NAME (the caller's make_work
#                                     FOLDER writes it); USER is the nickname made (default "mika");
#                                     returns when the window's title names the work. The data folder
#                                     of the made user is kept for the program's build, and the next
#                                     script's route starts from it
#   reopen_coding_screen NAME [ANSWER -] [USER]
#                                     after e2e_restart: the user list, My stuff, the work's card again;
#                                     ANSWER: the item pressed when the card asks first (in teacher mode,
#                                     how to open the work: "Teacher" or "Student"); "-" for none
#   projects_folder USER              the user's own works folder
#   E2E_WORK_FOLDER                   the folder reach_coding_screen put the work into
#   e2e_beige                         the home screen's background colour, "r g b"
#   e2e_user_setting USER KEY VALUE   writes a value (JSON) into the user's settings (the program must be
#                                     stopped)
#   e2e_reach_home [USER]             from the start screen: the user list, the user's cell (default
#                                     "mika"), home
#   e2e_new_work                      on home: New work, the starter's card; returns when the coding
#                                     screen's title names the new work, whose name it leaves in
#                                     E2E_WORK_NAME
#   e2e_leave_coding_screen           Back until the coding screen is left (an open code panel first),
#                                     each press waited for
#   e2e_write_work FOLDER NAME SPRITE PICTURE PROGRAMS [ATTRIBUTES] [X Y]
#                                     a work of one sprite in FOLDER: a plain backdrop, the sprite with the
#                                     picture file PICTURE, its programs (a JSON array), the project's
#                                     extra attributes (a JSON object) and the sprite's place on the stage

# shellcheck source=tests/e2e/welcome-lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/welcome-lib.sh"

e2e_beige="237 232 219"

e2e_write_work() {   # FOLDER NAME SPRITE PICTURE PROGRAMS [ATTRIBUTES] [X Y]
    local folder=$1
    mkdir -p "$folder/characters/10000002" "$folder/backgrounds"
    convert -size 800x431 xc:"rgb(250,246,225)" "$folder/backgrounds/10000001.png"
    cp "$4" "$folder/characters/10000002/image.png"
    python3 - "$folder" "$2" "$3" "$(identify -format '%w %h' "$4")" "$5" "${6:-"{}"}" "${7:-200}" "${8:-100}" <<'PY'
import json, sys
folder, name, sprite, size, programs, attributes, x, y = sys.argv[1:]
width, height = size.split()
project = {
    "attributes": dict({"include": ["default"], "name": name}, **json.loads(attributes)),
    "background": {"attributes": {"id": "1", "name": ""},
                   "images": [{"id": "10000001", "name": "Field", "sizeX": "800", "sizeY": "431"}],
                   "instances": [{"x": "0", "y": "0", "z": "0"}]},
    "characters": [{"attributes": {"id": "10000002", "name": sprite},
                    "images": [{"id": "10000002", "name": sprite, "sizeX": width, "sizeY": height}],
                    "programs": json.loads(programs),
                    "instances": [{"x": x, "y": y, "z": "1"}]}]}
json.dump(project, open(folder + "/project.json", "w"))
PY
}

projects_folder() { echo "$(e2e_users_folder)/$1/userdata/projects"; }

e2e_wait_title() {   # NAME [SECONDS]
    # A busy box ("Saving...") stands until the screen may change.
    e2e_wait_gone busy 120
    local deadline=$(( $(date +%s) + ${2:-20} ))
    until xdotool getwindowname "$E2E_WINDOW" 2>/dev/null | grep -qF "$1"; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || { e2e_shot no-title >/dev/null; e2e_fail "the window is not titled \"$1\""; }
        sleep 0.25
    done
}

e2e_user_setting() {   # USER KEY VALUE
    python3 - "$(e2e_users_folder)/$1/userdata/settings.json" "$2" "$3" <<'PY'
import json, os, sys
path, key, value = sys.argv[1:]
data = json.load(open(path)) if os.path.exists(path) else {}
data[key] = json.loads(value)
json.dump(data, open(path, "w"))
PY
}

# Keeps home from opening its Recommended window on the user's visits (the program must be stopped).
e2e_keep_recommended_closed() { e2e_user_setting "$1" autoPopupRecommend false; }

e2e_reach_home() {   # [USER]
    e2e_wait_for WelcomeStartScene 90
    e2e_press WelcomeStartScene
    e2e_press "WelcomeExistingPlayerScene/${1:-mika}"
    e2e_wait_for HomeScene 30
    sleep 1
}

e2e_window_title() { xdotool getwindowname "$E2E_WINDOW" 2>/dev/null; }

e2e_new_work() {
    e2e_press home_icon_new
    e2e_press "dialog/card:*"   # the starter's card, the first of the grid
    local deadline=$(( $(date +%s) + 20 )) title
    until title=$(e2e_window_title) && [[ $title == *-* ]]; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || { e2e_shot no-new-work >/dev/null; e2e_fail "the coding screen did not open"; }
        sleep 0.25
    done
    sleep 1.5
    E2E_WORK_NAME=${title#*-}
}

e2e_leave_coding_screen() {
    # One press at a time, each waited for: a press while the screen goes would land on the next one.
    local title deadline
    while title=$(e2e_window_title) && [[ $title == *-* ]]; do
        if [ -n "$(e2e_node blockArea/closeCode)" ]; then
            e2e_press blockArea/closeCode
            e2e_wait_gone blockArea
            continue
        fi
        e2e_press KodaraScene/back
        deadline=$(( $(date +%s) + 20 ))
        while [ "$(e2e_window_title)" = "$title" ]; do
            e2e_alive
            [ "$(date +%s)" -lt "$deadline" ] || { e2e_shot not-left >/dev/null; e2e_fail "Back did not leave \"$title\""; }
            sleep 0.25
        done
    done
    sleep 1.5
}

reopen_coding_screen() {   # NAME [X Y] [USER]
    e2e_step "the user opens \"$1\" from My stuff"
    e2e_reach_home "${4:-mika}"
    e2e_press home_icon_mystuff
    # My stuff's busy box ("Loading...", up while the statistics of shared works are asked for) stands from
    # its first frame: waiting for the tab first lets the press wait for the box to go.
    e2e_wait_for HomeSceneMine 30
    e2e_press "HomeSceneMine/card:$1"
    [ $# -ge 2 ] && [ "$2" != - ] && e2e_press "dialog/$2"
    e2e_wait_title "$1" 90   # a busy machine may take long to open a work
    sleep 1.5
}

# The data folder of a program that has just made the user, kept beside the scripts' folders for the
# program's build: the scripts of one run walk the terms and the nickname entry once, the first of them
# in the window (first-run.sh, users.sh and the main road walk them on their own).
e2e_made_user_seed() {   # USER
    echo "$(dirname "$E2E_OUT")/.made-user-$1-$(stat -c %Y-%s "$E2E_BINARY").tar"
}

reach_coding_screen() {   # NAME [USER]
    local user=${2:-mika} seed
    e2e_step "a user is made, then the work is put among the user's works"
    seed=$(e2e_made_user_seed "$user")
    if [ -s "$seed" ]; then
        kill "$E2E_PID" 2>/dev/null
        wait "$E2E_PID" 2>/dev/null
        find "$E2E_DATA" -mindepth 1 -delete
        tar -xf "$seed" -C "$E2E_DATA" || e2e_fail "cannot unpack $seed"
        echo "e2e: the user comes from $seed"
    else
        e2e_agree_terms
        e2e_make_user "$user"
        # A first visit home may go on to the starter work by itself: the route starts again either way.
        sleep 3
        kill "$E2E_PID" 2>/dev/null
        wait "$E2E_PID" 2>/dev/null
        [ -d "$(e2e_users_folder)/$user" ] || e2e_fail "no folder of the made user"
        e2e_keep_recommended_closed "$user"
        # Written beside and renamed, so that a script started alongside reads it whole or not at all.
        tar -cf "$seed.$$" -C "$E2E_DATA" . && mv "$seed.$$" "$seed"
    fi
    e2e_launch
    # The first visit home made a copy of the starter: the work takes the next free id.
    local id=20000001
    while [ -e "$(projects_folder "$user")/project$id" ]; do id=$((id + 1)); done
    E2E_WORK_FOLDER="$(projects_folder "$user")/project$id"
    make_work "$E2E_WORK_FOLDER"
    reopen_coding_screen "$1" - - "$user"
}
