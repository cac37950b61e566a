#!/usr/bin/env bash
# Home's content tabs in the window, as a child walks them: "Rewards" opens the courses tab with the
# shipped course's card; the card opens the course page, which lists the three lessons; the first lesson
# opens in the coding screen with the palette of its level (level 3: no repeat block), leaving it comes
# back to the course page, and the third lesson opens with the larger palette of level 5; Back leads
# from the page to the courses tab and from there home. "Put together" opens the samples tab with its
# three samples and the School card, which opens the school tab and a subject's page; Back walks back
# through the school tab and the samples tab to home. "Puzzle" opens the quests tab, with the second
# quest locked for a student, and the first quest's page lists its puzzles; Back leads to the tab and home.
#
#   tests/e2e/content-tabs.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/content-tabs)
#
# Needs Xvfb, xdotool, ImageMagick and python3. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

e2e_arguments content-tabs "$@"
user=mika

# Fails unless every block the palette of the scene description shows is in the document's palette list
# and the list is that of the level; prints how many blocks the list holds.
palette_of_level() {   # SCENE DOCUMENT LEVEL
    python3 - "$1" "$2" "$3" <<'PY'
import json, sys
scene, document, level = sys.argv[1:]
attributes = json.load(open(document))["attributes"]
if attributes.get("lesson") != level:
    sys.exit("the work's level is %s, not %s" % (attributes.get("lesson"), level))
allowed = {b.lstrip("@") for b in attributes["showblocks"]}
shown = [line.split("\t")[0][len("block:"):].lstrip("@") for line in open(scene)
         if line.startswith("block:") and "palette" in line.split("\t")[6]]
strangers = [b for b in shown if b not in allowed]
if not shown or strangers:
    sys.exit("palette shows %s, not in the work's list: %s" % (shown, strangers))
print(len(allowed))
PY
}

back_to() {   # SCENE
    e2e_press back
    e2e_wait_for "$1" 30
    sleep 0.5
}

e2e_start "$binary" "$outdir"

e2e_step "a user is made and comes home"
seed=$(e2e_made_user_seed "$user")
if [ -s "$seed" ]; then
    kill "$E2E_PID" 2>/dev/null
    wait "$E2E_PID" 2>/dev/null
    find "$E2E_DATA" -mindepth 1 -delete
    tar -xf "$seed" -C "$E2E_DATA" || e2e_fail "cannot unpack $seed"
else
    e2e_agree_terms
    e2e_make_user "$user"
    sleep 3
    kill "$E2E_PID" 2>/dev/null
    wait "$E2E_PID" 2>/dev/null
    e2e_keep_recommended_closed "$user"
fi
e2e_launch
e2e_reach_home "$user"
e2e_shot home >/dev/null

e2e_step "Rewards opens the courses tab with the course's card"
e2e_press home_icon_course
e2e_wait_for HomeSceneCourse
e2e_wait_for content:course_first_steps
e2e_shot courses >/dev/null
[ "$(e2e_count 'content:*')" = 1 ] || e2e_fail "the courses tab shows $(e2e_count 'content:*') cards, not 1"

e2e_step "the course card opens the course page with its three lessons"
e2e_press content:course_first_steps
e2e_wait_for HomeSceneCourseProject
e2e_wait_for "card:1. Walk to the flag" 60
e2e_wait_for "card:3. Bounce to the ball"
e2e_shot course-page >/dev/null
[ "$(e2e_count 'card:*')" = 3 ] || e2e_fail "the course page lists $(e2e_count 'card:*') works, not 3"

document() { echo "$(projects_folder "$user")/project$1/project.json"; }

e2e_step "the first lesson opens in the coding screen at level 3"
e2e_press "card:1. Walk to the flag"
e2e_wait_title "Walk to the flag" 90
sleep 1.5
e2e_press sprite:Kuvo
sleep 1
e2e_shot lesson-1 >/dev/null
cp "$E2E_OUT/scene.txt" "$E2E_OUT/scene-lesson-1.txt"
first=$(palette_of_level "$E2E_OUT/scene-lesson-1.txt" "$(document 10001001)" 3) || e2e_fail "the lesson's palette is not that of level 3"
grep -q '^block:~for' "$E2E_OUT/scene-lesson-1.txt" && e2e_fail "level 3 shows the repeat block"
e2e_leave_coding_screen
e2e_wait_for HomeSceneCourseProject 30

e2e_step "the third lesson opens at level 5, with a larger palette"
e2e_press "card:3. Bounce to the ball"
e2e_wait_title "Bounce to the ball" 90
sleep 1.5
e2e_press sprite:Kuvo
sleep 1
e2e_shot lesson-3 >/dev/null
cp "$E2E_OUT/scene.txt" "$E2E_OUT/scene-lesson-3.txt"
third=$(palette_of_level "$E2E_OUT/scene-lesson-3.txt" "$(document 10001007)" 5) || e2e_fail "the lesson's palette is not that of level 5"
[ "$third" -gt "$first" ] || e2e_fail "level 5 offers $third blocks, level 3 $first"
e2e_leave_coding_screen
e2e_wait_for HomeSceneCourseProject 30

e2e_step "Back leads from the course page to the courses tab, then home"
back_to HomeSceneCourse
e2e_shot back-courses >/dev/null
back_to HomeScene
e2e_shot back-home >/dev/null

e2e_step "Put together opens the samples tab: three samples and the School card"
e2e_press home_icon_sample
e2e_wait_for HomeSceneSample
e2e_wait_for content:school
e2e_shot samples >/dev/null
[ "$(e2e_count 'content:*')" = 4 ] || e2e_fail "the samples tab shows $(e2e_count 'content:*') cards, not 4"
e2e_press content:sample_drawing
e2e_wait_for HomeSceneSampleProject
e2e_wait_for "card:Draw a star" 60
e2e_shot sample-page >/dev/null
back_to HomeSceneSample

e2e_step "the School card opens the school tab and its subject's page"
e2e_press content:school
e2e_wait_for HomeSceneSchool
e2e_wait_for content:school_shapes
e2e_shot school >/dev/null
e2e_press content:school_shapes
e2e_wait_for HomeSceneSampleProject
e2e_wait_for "card:Draw a square" 60
e2e_shot school-page >/dev/null
back_to HomeSceneSchool
back_to HomeSceneSample
back_to HomeScene

e2e_step "Puzzle opens the quests tab, the second quest locked; the first quest's page lists its puzzles"
e2e_press home_icon_quest
e2e_wait_for HomeSceneQuest
e2e_wait_for content:quest_night_walk
e2e_shot quests >/dev/null
e2e_press content:quest_which_way
e2e_wait_for HomeSceneQuestProject
e2e_wait_for "card:How many steps?" 60
e2e_shot quest-page >/dev/null
back_to HomeSceneQuest
# The locked quest takes no touch.
e2e_press content:quest_night_walk
sleep 1
[ -n "$(e2e_node HomeSceneQuest)" ] && [ -z "$(e2e_node HomeSceneQuestProject)" ] || e2e_fail "the locked quest opened a page"
back_to HomeScene
e2e_shot end >/dev/null
echo "e2e: content-tabs passed"
