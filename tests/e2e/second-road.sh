#!/usr/bin/env bash
# The second road, in one go in the window against the local API server, on two data folders (two
# computers of one class). The server holds a teacher's assignment "Count to ten" for the classroom
# "Class 3". Child one signs up in the first folder and signs in as the classroom's student; it opens the
# assignment from its tab, adds a block and turns it in; it shares its work "Rocket" from My stuff,
# allowing remixes. Every tile and tab of home and every entry of the settings menu is pressed once: each
# must open a screen with more than a back button (named nodes beside Back and Close that were not there
# before), and Close, Escape or Back must return ("Manage Spaces" opens the browser instead, "Clear
# cache" works behind a busy box). Child two signs up in the second folder, has Recommended where child
# one has Assignments, finds Rocket in Shared works, remixes it, opens and likes it. At the end the
# server's log and both folders must hold what each step left. Two steps walk features that may not be
# in the build, each skipped with a line "skipped: not built" while its entry is not in the settings
# menu: a teacher links the classroom ("Link with Google Classroom"), and a parent sets a time limit
# ("Settings"), the child meets the time-over screen with the developer settings' mock time, and the
# parent lifts the limit.
#
#   tests/e2e/second-road.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/second-road)
#
# Needs Xvfb, xdotool, ImageMagick, curl and python3. Every screenshot, the request log and the
# archives that arrived stay in OUTDIR. A failure names its step and saves the screen as
# OUTDIR/failed-STEP.png.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"
# shellcheck source=tests/e2e/server-lib.sh
. "$here/server-lib.sh"

e2e_arguments second-road "$@"

child_one=nora     # the classroom's student "kd900" at the server
child_two=ben
assignment="Count to ten"
unlock_sequence=1111222233334444
# The entries of the settings menu whose own steps walk them (below), left out of the tour.
walked_entries="Link with Google Classroom|Settings"

python3 - "$server_dir" <<'PY'
import json, sys
seed = {"users": [{"username": "kd900", "nickname": "Nora", "classroom_id": "c1"},
                  {"username": "kd1000", "nickname": "Teacher", "classroom_id": "c1", "teacher": True}],
        "classrooms": {"c1": {"name": "Class 3", "description": "Our class's works", "updated_at": "1700000000"}},
        "assignments": [{"classroom_id": "c1", "id": "a1", "title": "Count to ten", "description": "Start it",
                         "project_id": "10000300", "selector": "projects", "submission_id": "s1",
                         "submission_state": "CREATED"}]}
json.dump(seed, open(sys.argv[1] + "/seed.json", "w"))
PY
server_start "$server_dir/seed.json"

# The two data folders: the first is the one e2e_start makes, the second is made beside it.
folder_one="" folder_two=$(mktemp -d)
mkdir -p "$folder_two/home" "$folder_two/data" "$folder_two/config"

# Stops the program and makes the named folder the data folder of the next start.
use_folder() {   # one | two
    if [ -n "${E2E_PID:-}" ]; then kill "$E2E_PID" 2>/dev/null; wait "$E2E_PID" 2>/dev/null; fi
    E2E_PID=""
    if [ "$1" = one ]; then E2E_DATA=$folder_one; else E2E_DATA=$folder_two; fi
}

# An entry of a zip archive on standard output, its name with or without a leading "./".
zip_entry() {   # ZIP NAME
    python3 -c 'import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = [n for n in z.namelist() if n in (sys.argv[2], "./" + sys.argv[2])]
sys.stdout.buffer.write(z.read(names[0])) if names else sys.exit("no " + sys.argv[2])' "$1" "$2"
}

documents_folder() { dirname "$(e2e_users_folder)"; }

# Window scripts' stand-in for the desktop's opener: records what the program asks it to open.
# As a browser would, it fetches the local server's pages (the classroom's linking page).
install_opener() {
    mkdir -p "$E2E_OUT/dialogs"
    cat >"$E2E_OUT/dialogs/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$1" >>"$E2E_OUT/opened.txt"
case "\$1" in
    "$KODARA_API_BASE_URL"/*) curl -s --cacert "$KODARA_TRUSTED_CERTIFICATES" -o "$E2E_OUT/browser-page.html" "\$1" ;;
esac
SH
    chmod +x "$E2E_OUT/dialogs/xdg-open"
}

# On the terms of a fresh folder: the user made and signed up (the COUNTth sign-up the server has had),
# then the program stopped, the user's Recommended window kept closed and the parent's unlock sequence set.
sign_up() {   # USER COUNT
    # The terms paged down until the adult box shows at their end (e2e_agree_terms waits after every key).
    local _
    e2e_wait_for AgreementScene 90
    for _ in $(seq 1 60); do
        [ -n "$(e2e_node adultCheckBox)" ] && break
        xdotool key Next || e2e_fail "cannot page the terms down"
        sleep 0.1
    done
    e2e_press adultCheckBox
    e2e_press Agree
    e2e_wait_for WelcomeStartScene 10
    e2e_make_user "$1"
    wait_for_request POST /api/v1/users/sign_up 30 "$2"
    e2e_shot "signed-up-$1" >/dev/null
    sleep 2
    kill "$E2E_PID" 2>/dev/null
    wait "$E2E_PID" 2>/dev/null
    E2E_PID=""
    [ -d "$(e2e_users_folder)/$1" ] || e2e_fail "no folder of the made user"
    e2e_keep_recommended_closed "$1"
    echo "{\"unlockSequence\": \"$unlock_sequence\", \"classroomUrl\": \"$KODARA_API_BASE_URL\"}" >"$(documents_folder)/my-settings.json"
}

# The first node's name (the running screen's own) and the names on the screen, one a line, sorted.
screen_root() { awk -F '\t' 'NR == 2 { print $1; exit }' "$E2E_OUT/scene.txt"; }
screen_names() { awk -F '\t' 'NR > 1 && $1 != "" { print $1 }' "$E2E_OUT/scene.txt" | sort -u; }
# The nodes of the description (name, kind and named ancestors, one a line, sorted).
screen_lines() { awk -F '\t' 'NR > 1 { print $1 "\t" $2 "\t" $7 }' "$E2E_OUT/scene.txt" | sort -u; }
# What is on the screen now and was not in the list BEFORE (of screen_lines), but for the screen's own
# node, the frames of dialogs, the ways back and the busy box: a node's name, or its kind when it has none.
new_names() {   # BEFORE
    comm -13 <(echo "$1") <(screen_lines) | awk -F '\t' -v root="$(screen_root)" '
        $1 != root && $1 !~ /^(back|Back|close|Close|busy|dialog|KodaraScene)$/ { print ($1 != "" ? $1 : $2) }' | sort -u
}
# The names on the screen now that were not in the list BEFORE (of screen_lines), but for the busy box.
added_names() { comm -13 <(echo "$1" | cut -f 1 | sort -u) <(screen_names) | grep -vx busy || true; }   # BEFORE

# Whether the screen ROOT with the node ANCHOR stands again and none of the names OPENED is left.
returned() {   # ROOT ANCHOR OPENED
    [ "$(screen_root)" = "$1" ] && [ -n "$(e2e_node "$2")" ] && [ -z "$(comm -12 <(echo "$3" | sort -u) <(screen_names))" ]
}

# Leaves whatever a door opened (the names OPENED) until the screen ROOT with the node ANCHOR stands
# again: Escape, then the close button, then the back button, each given a few seconds.
return_to() {   # ROOT ANCHOR OPENED
    local way deadline
    for way in close Escape back Escape; do
        returned "$@" && return 0
        e2e_wait_gone busy 30
        # shellcheck disable=SC2046
        case $way in
            Escape) e2e_key Escape ;;
            # The close button only when the door opened one.
            close) grep -qx close <<<"$3" || continue; e2e_click $(e2e_point close) ;;
            *) [ -n "$(e2e_node "$way")" ] || continue; e2e_click $(e2e_point "$way") ;;
        esac
        deadline=$(( $(date +%s) + 4 ))
        until returned "$@" || [ "$(date +%s)" -ge "$deadline" ]; do
            sleep 0.25
        done
    done
    returned "$@" && return 0
    e2e_shot "not-back-${1}" >/dev/null
    e2e_fail "the way back did not return to $1 (the screen is $(screen_root), still with $(comm -12 <(echo "$3" | sort -u) <(screen_names) | head -n 5 | tr '\n' ','))"
}

# Presses a door on the screen ROOT and checks that it opens a screen with more than a way back, then
# returns.
visit_door() {   # NAME ROOT ANCHOR
    local before opened deadline
    e2e_wait_gone busy 30
    e2e_wait_for "$1" 20
    before=$(screen_lines)
    e2e_press "$1"
    deadline=$(( $(date +%s) + 30 ))
    # The new screen has come when its names are there and the busy box has gone.
    until opened=$(new_names "$before") && [ -n "$opened" ] && [ -z "$(e2e_node busy)" ]; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] ||
            { e2e_shot "door-${1//[^A-Za-z0-9]/-}" >/dev/null; e2e_fail "\"$1\" opened nothing but a way back (the screen is $(screen_root))"; }
        sleep 0.25
    done
    sleep 0.5
    opened=$(new_names "$before")
    e2e_shot "door-${1//[^A-Za-z0-9]/-}" >/dev/null
    cp "$E2E_OUT/scene.txt" "$E2E_OUT/door-${1//[^A-Za-z0-9]/-}.txt"
    echo "e2e: \"$1\" opened $(screen_root): $(echo "$opened" | head -n 6 | tr '\n' ',')..."
    return_to "$2" "$3" "$(added_names "$before")"
}

# The names of the settings menu's entries on the screen, one a line, in menu order.
menu_entries() { awk -F '\t' '$7 ~ /(^|\/)settingsMenu$/ && $2 == "MenuItemSprite" { print $1 }' "$E2E_OUT/scene.txt"; }

# Every entry of the menu, the ones below the view as well: the list is paged down until nothing new comes.
all_menu_entries() {
    local seen="" serial before _
    seen=$(menu_entries)
    for _ in 1 2 3 4; do
        before=$(head -n 1 "$E2E_OUT/scene.txt" | cut -f 3)
        e2e_key Next
        sleep 0.5
        serial=$(head -n 1 "$E2E_OUT/scene.txt" | cut -f 3)
        [ "$serial" = "$before" ] && break
        seen=$(printf '%s\n%s\n' "$seen" "$(menu_entries)")
    done
    e2e_key Prior; e2e_key Prior; e2e_key Prior
    sleep 0.5
    echo "$seen" | awk 'NF && !seen[$0]++'
}


open_settings() {
    e2e_press settings
    e2e_wait_for SettingScene 20
    e2e_wait_for "settingsMenu/About"
    sleep 0.5
}

# The parent's unlock sequence, until the node NAME comes.
unlock() { e2e_unlock "$unlock_sequence" "$1"; }   # NAME

# Whether the settings menu offers the entry (a feature of this build); else says that the step is skipped.
entry_built() {   # ENTRY WHAT
    grep -qxF "$1" <<<"$entries" && return 0
    echo "e2e: $2: skipped: not built (the settings menu has no \"$1\")"
    return 1
}

# Waits until the stand-in opener was asked for an address matching the extended regular expression.
wait_opened() {   # EXPRESSION
    local deadline=$(( $(date +%s) + 15 ))
    until grep -qE -x "$1" "$E2E_OUT/opened.txt" 2>/dev/null; do
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the browser was not asked for $1: $(cat "$E2E_OUT/opened.txt" 2>/dev/null)"
        sleep 0.25
    done
}

# The level menu of the parent's unlock sequence on the settings menu makes the user a teacher or a student.
set_level() {   # Teacher | Student
    unlock "dialog/$1"
    e2e_press "dialog/$1"
    e2e_wait_for "settingsMenu/About" 20
}

# A teacher links the classroom: "Link with Google Classroom" opens the classroom server's linking page
# in the browser (the stand-in opener fetches it, which links the user), asks three seconds later whether
# the link was made, and "Yes" signs in again asking for the classroom; home comes back with the
# classroom's assignments. The menu is open, and open again at the end, the user a student again.
teacher_links_classroom() {
    e2e_step "a teacher links the classroom from the settings menu"
    entry_built "Link with Google Classroom" "the teacher's classroom link" || return 0
    local signins
    set_level Teacher
    e2e_show_setting "Link with Google Classroom"
    e2e_press "settingsMenu/Link with Google Classroom"
    wait_opened "${KODARA_API_BASE_URL//./\\.}/user_google_classroom_courses/[0-9a-f]+/auth"
    e2e_wait_for dialog/Yes 20
    e2e_shot classroom-link-question >/dev/null
    signins=$(count_requests POST /api/v1/users/sign_in)
    e2e_press dialog/Yes
    wait_for_request POST /api/v1/users/sign_in 20 $((signins + 1))
    server_log_check "the second sign-in did not ask for the classroom link" \
        'requests("POST", "/api/v1/users/sign_in")[-1]["json"].get("google_classroom") == "1"' >/dev/null
    e2e_wait_for HomeScene 30
    e2e_wait_for assignments 20
    e2e_shot classroom-linked >/dev/null
    open_settings
    set_level Student
}

# The limits screen from the settings menu's "Settings": the time limit typed on the number pad, OK.
set_time_limit() {   # MINUTES
    open_settings
    e2e_show_setting Settings
    e2e_press settingsMenu/Settings
    e2e_wait_for SettingSceneLimit/ok 20
    e2e_press SettingSceneLimit/timeLimit
    e2e_wait_for key:OK
    e2e_retype "$1"
    e2e_shot "time-limit-$1" >/dev/null
    e2e_press SettingSceneLimit/ok
    e2e_wait_gone SettingSceneLimit 20
    local limit
    limit=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1])).get("timeOverInSec"))' \
        "$(e2e_users_folder)/$child_one/userdata/settings.json")
    [ "$limit" = $(( $1 * 60 )) ] || e2e_fail "the user's settings hold the limit $limit, not $(( $1 * 60 ))"
    e2e_press back
    e2e_wait_for HomeScene 20
}

# The developer settings, from the start screen's hidden mascot sequence, fix the clock to TIME.
set_mock_time() {   # YYYYMMDD-HHMMSS
    e2e_developer_settings
    e2e_press SettingSceneDevelop/mockTime
    e2e_wait_for key:OK
    e2e_retype "$1"
    e2e_press SettingSceneDevelop/ok
}

# A parent sets a time limit of one minute; with the clock fixed to noon of the day by the developer
# settings, the child, whose day has run longer than that, meets the time-over screen in My stuff, whose
# "Quit" ends the program; the parent lifts the limit and My stuff opens again. Starts and ends at home.
parent_sets_time_limit() {
    e2e_step "a parent sets a time limit of one minute on the limits screen"
    entry_built Settings "the parent's time limit" || return 0
    set_time_limit 1
    e2e_step "with the mock time of the developer settings the child meets the time-over screen"
    e2e_restart
    set_mock_time "$(date +%Y%m%d)-120000"
    e2e_reach_home "$child_one"
    e2e_press home_icon_mystuff
    e2e_wait_for TimeOverScene 60
    sleep 1
    e2e_shot time-over >/dev/null
    e2e_press TimeOverScene/Quit
    local deadline=$(( $(date +%s) + 30 ))
    while kill -0 "$E2E_PID" 2>/dev/null; do
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "\"Quit\" did not end the program"
        sleep 0.2
    done
    e2e_step "the parent lifts the limit and the child's works open again"
    e2e_launch
    e2e_reach_home "$child_one"
    set_time_limit 0
    e2e_press home_icon_mystuff
    e2e_wait_for HomeSceneMine 30
    sleep 3
    [ -z "$(e2e_node TimeOverScene)" ] || e2e_fail "the time-over screen came though the limit was lifted"
    e2e_shot limit-lifted >/dev/null
    e2e_press back
    e2e_wait_for HomeScene 20
}

e2e_start "$binary" "$outdir"
folder_one=$E2E_DATA
trap 'server_stop; use_folder two; e2e_stop; rm -rf "$folder_one"' EXIT
install_opener

e2e_step "child one signs up in the first data folder"
sign_up "$child_one" 1
e2e_user_setting "$child_one" serverValues "{\"$KODARA_API_BASE_URL\": {\"id\": \"kd900\"}}"
# The child's own work, and the rules lesson learnt (sharing asks for it first).
rocket="$(projects_folder "$child_one")/project20000101"
convert -size 80x80 xc:none -fill "rgb(230,90,60)" -draw "circle 40,40 40,4" "$E2E_OUT/ball.png"
e2e_write_work "$rocket" Rocket Ball "$E2E_OUT/ball.png" \
    '[{"attributes":{},"program":[{"call":"~onStart","callArgs":[]},{"call":"@moveTo","callArgs":["400","100"]}]}]'
convert -size 320x240 xc:"rgb(250,246,225)" -fill "rgb(230,90,60)" -draw "circle 160,120 160,60" "$rocket/thumbnail.png"
python3 - "$(projects_folder "$child_one")/project10000002/project.json" <<'PY'
import json, os, sys
path = sys.argv[1]
os.makedirs(os.path.dirname(path), exist_ok=True)
doc = json.load(open(path)) if os.path.exists(path) else {"attributes": {}, "characters": []}
doc.setdefault("attributes", {})["star"] = "3"
json.dump(doc, open(path, "w"))
PY

e2e_step "child one signs in as the classroom's student and opens the teacher's assignment from its tab"
e2e_launch
e2e_reach_home "$child_one"
wait_for_request POST /api/v1/users/sign_in 30
server_log_check "the student did not sign in" \
    '[r for r in requests("POST", "/api/v1/users/sign_in") if r["user"] == "kd900" and r["status"] == 200]' >/dev/null
e2e_press assignments
e2e_wait_for HomeSceneAssignment 20
e2e_wait_for "card:$assignment/turnIn" 60
e2e_shot assignments >/dev/null
e2e_press "card:$assignment"
e2e_wait_title "$assignment" 90
sleep 1.5
e2e_shot assignment-opened >/dev/null

e2e_step "child one adds a block to the assignment's work"
e2e_press "sprite:*"
e2e_wait_for palette/block:~onStart
# shellcheck disable=SC2046
e2e_drag $(e2e_point palette/block:~onStart) 444 300
e2e_wait_for blockArea/block:~onStart 10
e2e_shot block-added >/dev/null
e2e_leave_coding_screen
e2e_wait_for HomeSceneAssignment 30
assignment_document=$(dirname "$(find "$(projects_folder "$child_one")" -name assignment.json -exec grep -l '"a1"' {} + | head -n 1)")/project.json
[ -f "$assignment_document" ] || e2e_fail "no project of the assignment among the child's works"
grep -q '"~onStart"' "$assignment_document" || e2e_fail "the assignment's work was saved without the added block"

e2e_step "child one turns the assignment in"
e2e_press "card:$assignment/turnIn"
wait_for_request POST /api/v1/google_classroom_course_works/a1/turn_in/s1 30
e2e_wait_for OK 30
e2e_shot turned-in >/dev/null
turn_in='[r for r in requests("POST", "/api/v1/google_classroom_course_works/a1/turn_in/s1") if r["status"] == 200][-1]'
server_log_check "the turn-in carried no archive of the work" \
    "${turn_in}[\"form\"][\"project\"][\"bytes\"] > 0 and ${turn_in}[\"form\"][\"project_name\"] == args[0] and ${turn_in}[\"user\"] == \"kd900\"" \
    "$assignment" >/dev/null
turned_in=$(server_log_check "the turn-in was not kept" "${turn_in}[\"form\"][\"project\"][\"kept\"]")
e2e_press OK
e2e_wait_for "card:$assignment/reclaim" 20
e2e_press back
e2e_wait_for HomeScene 20

e2e_step "child one shares Rocket from My stuff"
e2e_press home_icon_mystuff
e2e_wait_for "HomeSceneMine/card:Rocket/Share" 30
e2e_press "HomeSceneMine/card:Rocket/Share"
e2e_press dialog/remixChoice
e2e_press "choice:Allow remix share"
e2e_wait_gone "choice:Allow remix share"
e2e_press "dialog/Agree and Share"
wait_for_request POST /api/v1/works/share/20000101 30
e2e_wait_for dialog/message 30
[ "$(e2e_text dialog/message)" = "Share: done Rocket" ] || e2e_fail "the share said \"$(e2e_text dialog/message)\""
e2e_shot shared >/dev/null
e2e_press dialog/OK
e2e_wait_for "HomeSceneMine/card:Rocket/Unshare" 20
shared=$(server_log_check "the share made no work allowing remixes" \
    '[r for r in requests("POST", "/api/v1/works/share/20000101") if r["status"] == 200 and r["form"]["project_name"] == "Rocket" and r["form"]["allow_remix"] == "1"][-1]["work"]')
# The real server makes the work's picture from the archive's own; this one is told it.
shared_archive=$(server_log_check "the share kept no archive" \
    '[r for r in requests("POST", "/api/v1/works/share/20000101") if r["status"] == 200][-1]["form"]["project"]["kept"]')
zip_entry "$shared_archive" thumbnail.png >"$server_dir/rocket-thumbnail.png" && [ -s "$server_dir/rocket-thumbnail.png" ] ||
    e2e_fail "the shared archive holds no picture of the work"
server_control work "{\"id\": \"$shared\", \"thumbnail\": \"$server_dir/rocket-thumbnail.png\"}"
e2e_press back
e2e_wait_for HomeScene 20

e2e_step "every tile and tab of home opens a screen with more than a back button, and Back returns"
sleep 1
e2e_shot home-doors >/dev/null
doors=$(awk -F '\t' 'NR > 1 && $7 == "HomeScene" && $2 == "KDButton" && $1 !~ /^(back|mascot_.*|settings)$/ { print $1 }' "$E2E_OUT/scene.txt")
# A classroom's student has Assignments in the corner where the others have Recommended (child two's).
for door in home_icon_new home_icon_mystuff home_icon_course home_icon_sample home_icon_shared home_icon_quest assignments; do
    grep -qx "$door" <<<"$doors" || e2e_fail "home has no \"$door\" (it has $(echo $doors))"
done
for door in $doors; do
    e2e_step "home's \"$door\" opens a screen with more than a back button, and the way back returns"
    visit_door "$door" HomeScene home_icon_new
done

e2e_step "Parents/Teachers opens the settings menu"
visit_door settings HomeScene home_icon_new
open_settings
entries=$(all_menu_entries)
[ -n "$entries" ] || e2e_fail "the settings menu has no entries"
echo "e2e: the settings menu offers: $(echo "$entries" | tr '\n' ',')"
teacher_links_classroom
while IFS= read -r entry; do
    [[ $entry =~ ^($walked_entries)$ ]] && continue
    e2e_step "the settings entry \"$entry\" opens its screen, and the way back returns"
    e2e_show_setting "$entry"
    if [ "$entry" = "Clear cache" ]; then
        # It frees the downloaded files behind a busy box and stays on the menu.
        e2e_press "settingsMenu/$entry"
        e2e_wait_gone busy 30
        e2e_wait_for "settingsMenu/$entry" 10
        continue
    fi
    if [ "$entry" = "Manage Spaces" ]; then
        # It opens the spaces site in the browser, not a screen of its own.
        e2e_press "settingsMenu/$entry"
        deadline=$(( $(date +%s) + 10 ))
        until grep -q '^https://' "$E2E_OUT/opened.txt" 2>/dev/null; do
            [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the browser was not asked for the spaces site"
            sleep 0.25
        done
        [ "$(screen_root)" = SettingScene ] || e2e_fail "Manage Spaces left the menu"
        continue
    fi
    visit_door "settingsMenu/$entry" SettingScene "settingsMenu/*"
done <<<"$entries"
e2e_press back
e2e_wait_for HomeScene 20
parent_sets_time_limit
use_folder two

e2e_step "child two signs up in the second data folder"
e2e_launch
sign_up "$child_two" 2
child_two_id=$(server_log_check "child two got no id of its own" \
    '[r for r in requests("POST", "/api/v1/users/sign_up") if r["status"] == 200][-1]["user"]')
[ "$child_two_id" != kd900 ] || e2e_fail "child two signed up as child one"

e2e_step "child two's home has Recommended in its corner, which opens a screen with more than a back button"
e2e_launch
e2e_reach_home "$child_two"
wait_for_request POST /api/v1/users/sign_in 30 2
[ -z "$(e2e_node assignments)" ] || e2e_fail "child two, in no classroom, has Assignments"
visit_door recommended HomeScene home_icon_new
e2e_step "child two finds Rocket in Shared works and remixes it from its card's menu"
e2e_press home_icon_shared
e2e_wait_for HomeSceneShared 20
e2e_wait_for card:Rocket 30
e2e_shot shared-works >/dev/null
e2e_press card:Rocket/projectMenu
e2e_press "Remix*"
e2e_wait_for OK 20
e2e_press OK
wait_for_request POST "/api/v1/works/remix/$shared" 30
e2e_wait_for dialog 30
sleep 0.5
e2e_shot remixed >/dev/null
e2e_press OK
e2e_wait_gone dialog 10

e2e_step "child two opens Rocket from its card and likes it"
e2e_press card:Rocket
wait_for_request POST "/api/v1/works/view/$shared" 30
e2e_wait_title Rocket 60
e2e_wait_for KodaraScene/like 20
e2e_press KodaraScene/like
wait_for_request POST "/api/v1/works/like/$shared" 20
sleep 0.5
e2e_shot liked >/dev/null
e2e_leave_coding_screen

e2e_step "the server's log and both data folders hold what each step left"
use_folder two
server_log_check "the like is not child two's" \
    '[r for r in requests("POST", "/api/v1/works/like/" + args[0]) if r["status"] == 200 and r["user"] == args[1] and r["json"] == {"count": "1"}]' \
    "$shared" "$child_two_id" >/dev/null
server_log_check "the remix is not child two's" \
    '[r for r in requests("POST", "/api/v1/works/remix/" + args[0]) if r["status"] == 200 and r["user"] == args[1]]' \
    "$shared" "$child_two_id" >/dev/null
server_log_check "child two did not download Rocket" \
    '[r for r in requests("GET", "/storage/works/" + args[0] + "/userdata.zip") if r["status"] == 200]' "$shared" >/dev/null
server_log_check "the shared archive does not hold Rocket's document" '"project.json" in entries(args[0])' "$shared_archive" >/dev/null
zip_entry "$turned_in" project.json | grep -q '"~onStart"' || e2e_fail "the turned-in archive does not hold the added block"
python3 - "$(e2e_users_folder)/$child_two" <<'PY' || e2e_fail "the second folder holds no copy of the remix"
import json, os, sys
folder = sys.argv[1] + "/userdata"
doc = json.load(open(folder + "/projects.json"))
entries = doc["projects"] if isinstance(doc, dict) else doc
copies = [e for e in entries if "Remix of Rocket" in json.dumps(e)]
if not copies:
    sys.exit("no entry of the remix in %s" % json.dumps(entries)[:400])
project = "%s/projects/project%s/project.json" % (folder, copies[0]["id"])
if "@moveTo" not in open(project).read():
    sys.exit("the remix's document has not Rocket's program")
PY
use_folder one
python3 - "$(e2e_users_folder)/$child_one/userdata/projects.json" "$shared" <<'PY' ||
import json, sys
doc = json.load(open(sys.argv[1]))
entries = doc["projects"] if isinstance(doc, dict) else doc
sys.exit(0 if [e for e in entries if str(e.get("id")) == "20000101" and str(e.get("sharedProjectId")) == sys.argv[2]] else 1)
PY
    e2e_fail "the first folder's Rocket does not name the shared work $shared"
grep -q '"~onStart"' "$assignment_document" || e2e_fail "the first folder lost the assignment's block"
e2e_sanitizer_clean
use_folder two
e2e_sanitizer_clean

echo "e2e: second-road passed in $(( $(date +%s) - E2E_STARTED )) s; screenshots and the request log in $outdir"
