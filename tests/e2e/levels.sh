#!/usr/bin/env bash
# The home project menu's Adjust level and Project Settings on a child's work made from a lesson, as a
# child uses them: Adjust level asks for a level, backs the work up and rewrites its palette for that
# level, and the work opened afterwards shows that palette; with the snapshots folder read-only the
# backup fails, the message says why and the work stays byte for byte as it was; Project Settings
# changes "Separate" and "Lock" with the Yes/No choice and OK, and the saved document shows them.
#
#   tests/e2e/levels.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/levels)
#
# Needs Xvfb, xdotool, ImageMagick, python3 and setpriv. The program runs without the right to pass over
# file modes (which the root user has), so that a read-only folder stops it as it stops any user.
# Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"

e2e_arguments levels "$@"
command -v setpriv >/dev/null || { echo "e2e: levels needs setpriv" >&2; exit 1; }

wrapper=$(mktemp -d)/kodara
printf '#!/bin/sh\nexec setpriv --bounding-set=-dac_override,-dac_read_search,-fowner -- "%s" "$@"\n' \
    "$(realpath "$binary")" >"$wrapper"
chmod +x "$wrapper"
cleanup() { chmod -R u+w "$(e2e_users_folder 2>/dev/null)" 2>/dev/null; e2e_stop; rm -rf "$(dirname "$wrapper")"; }

# One attribute of the work's saved document, as JSON.
attribute_of() {   # DOCUMENT KEY
    python3 - "$1" "$2" <<'PY'
import json, sys
print(json.dumps(json.load(open(sys.argv[1]))["attributes"].get(sys.argv[2])))
PY
}

# How many blocks the saved document's palette shows.
blocks_of() {   # DOCUMENT
    python3 - "$1" <<'PY'
import json, sys
print(len(json.load(open(sys.argv[1]))["attributes"].get("showblocks", [])))
PY
}

# The palette tabs of the open coding screen, one name a line, in order.
palette_tabs() { e2e_nodes "KodaraScene/tabs/*" | cut -f 1; }

# Fails unless every block the palette of the scene description shows is one of the document's palette
# list; prints the blocks shown, one a line.
palette_blocks() {   # SCENE DOCUMENT
    python3 - "$1" "$2" <<'PY'
import json, sys
scene, document = sys.argv[1:]
allowed = {b.lstrip("@") for b in json.load(open(document))["attributes"]["showblocks"]}
shown = [line.split("\t")[0][len("block:"):].lstrip("@") for line in open(scene)
         if line.startswith("block:") and "palette" in line.split("\t")[6]]
strangers = [b for b in shown if b not in allowed]
if not shown or strangers:
    sys.exit("palette shows %s, not in the document's list: %s" % (shown, strangers))
print("\n".join(shown))
PY
}

# "Yes" of an open Yes/No choice.
press_yes() {
    e2e_press choice:Yes
}

# My stuff's card of the work and its menu (leaving the coding screen comes back to My stuff).
open_menu() {
    [ -n "$(e2e_node "HomeSceneMine/card:Lesson Ball")" ] || e2e_press home_icon_mystuff
    e2e_press "HomeSceneMine/card:Lesson Ball/projectMenu"
    e2e_wait_for "dialog/Project Settings" 10
}

e2e_start "$wrapper" "$outdir"
trap cleanup EXIT

e2e_step "a user is made, then a work made from a lesson with a palette of two blocks is put among the user's works"
e2e_agree_terms
e2e_make_user mika
sleep 3
kill "$E2E_PID" 2>/dev/null
wait "$E2E_PID" 2>/dev/null
e2e_keep_recommended_closed mika
id=20000001
while [ -e "$(projects_folder mika)/project$id" ]; do id=$((id + 1)); done
work="$(projects_folder mika)/project$id"
document="$work/project.json"
convert -size 80x80 xc:none -fill "rgb(60,120,230)" -draw "circle 40,40 40,4" "$E2E_OUT/ball.png"
e2e_write_work "$work" "Lesson Ball" Ball "$E2E_OUT/ball.png" '[]' \
    '{"originalProjectId":"10000302","showblocks":["~onStart","forwardN"]}'
snapshots="$(e2e_users_folder)/mika/userdata/snapshots"
e2e_launch

e2e_step "opening the work brings its palette of two blocks to the child's level (the first one, 20 blocks)"
reopen_coding_screen "Lesson Ball"
e2e_press sprite:Ball
sleep 1
e2e_shot before-palette >/dev/null
cp "$E2E_OUT/scene.txt" "$E2E_OUT/scene-before.txt"
before_tabs=$(palette_tabs)
before_blocks=$(palette_blocks "$E2E_OUT/scene-before.txt" "$document") || e2e_fail "the palette is not the document's"
[ "$(blocks_of "$document")" = 20 ] || e2e_fail "the opened work's palette holds $(blocks_of "$document") blocks, not 20"
[ "$(attribute_of "$document" lesson)" = null ] || e2e_fail "opening recorded a level of the work's own"
e2e_leave_coding_screen

e2e_step "Adjust level asks for the level and rewrites the work's palette for level 20"
open_menu
e2e_shot menu >/dev/null
e2e_press "dialog/Adjust level"
e2e_wait_for "dialog/level"
e2e_shot asks-level >/dev/null
e2e_press "dialog/level"
e2e_wait_for key:q
for _ in 1 2 3; do e2e_key BackSpace; done
e2e_type 20
e2e_key Return
sleep 0.5
e2e_press "dialog/OK"
e2e_wait_gone busy 30
sleep 1
e2e_shot adjusted >/dev/null
[ -f "$snapshots/project$id.zip" ] || e2e_fail "no backup of the work before its level changed"
[ "$(attribute_of "$document" lesson)" = 20 ] || e2e_fail "the level is $(attribute_of "$document" lesson), not 20"
python3 - "$document" <<'PY' || e2e_fail "the palette was not rewritten for level 20"
import json, sys
shown = json.load(open(sys.argv[1]))["attributes"]["showblocks"]
sys.exit(0 if len(shown) > 2 and "@setVariable" in shown and "@ask" in shown else 1)
PY
e2e_press "dialog/OK"

e2e_step "the work opened after Adjust level shows the palette of level 20"
e2e_press "HomeSceneMine/card:Lesson Ball"
e2e_wait_title "Lesson Ball" 40
sleep 1.5
e2e_press sprite:Ball
sleep 1
e2e_shot after-palette >/dev/null
cp "$E2E_OUT/scene.txt" "$E2E_OUT/scene-after.txt"
after_tabs=$(palette_tabs)
after_blocks=$(palette_blocks "$E2E_OUT/scene-after.txt" "$document") || e2e_fail "the palette is not the document's"
echo "e2e: palette tabs before: $(echo $before_tabs); after: $(echo $after_tabs)"
echo "e2e: palette blocks before: $(echo $before_blocks); after: $(echo $after_blocks)"
[ "$(wc -l <<<"$after_tabs")" -gt "$(wc -l <<<"$before_tabs")" ] || e2e_fail "the palette has no more groups at level 20"
grep -qx "~onTapStage" <<<"$after_blocks" || e2e_fail "the palette of level 20 does not show \"when the stage is tapped\""
! grep -qx "~onTapStage" <<<"$before_blocks" || e2e_fail "the first level's palette shows a block of a later level"
e2e_leave_coding_screen

e2e_step "with the snapshots folder read-only, Adjust level says the backup failed and leaves the work as it was"
chmod -R a-w "$snapshots"
kept=$(sha256sum "$document")
backed_up=$(stat -c %Y "$snapshots/project$id.zip")
open_menu
e2e_press "dialog/Adjust level"
e2e_press "dialog/level"
e2e_wait_for key:q
for _ in 1 2 3; do e2e_key BackSpace; done
e2e_type 5
e2e_key Return
sleep 0.5
e2e_press "dialog/OK"
e2e_wait_gone busy 30
sleep 1
e2e_shot backup-failed >/dev/null
[ "$(sha256sum "$document")" = "$kept" ] || e2e_fail "the work changed although its backup failed"
[ "$(e2e_text dialog)" = "Adjust level" ] || e2e_fail "no Adjust level message after the failed backup"
[ "$(stat -c %Y "$snapshots/project$id.zip")" = "$backed_up" ] || e2e_fail "the read-only snapshot changed"
e2e_press "dialog/OK"
chmod -R u+w "$snapshots"

e2e_step "Project Settings: Separate and Lock set to Yes with the choice, then OK, and the document shows them"
open_menu
e2e_press "dialog/Project Settings"
e2e_wait_for "setting:Separate"
e2e_shot settings >/dev/null
e2e_press "setting:Separate"
press_yes
e2e_press "setting:Lock"
press_yes
sleep 0.5
e2e_shot settings-changed >/dev/null
e2e_press "dialog/OK"
sleep 1
e2e_shot settings-saved >/dev/null
[ "$(attribute_of "$document" canScrap)" = '"1"' ] || e2e_fail "canScrap is $(attribute_of "$document" canScrap), not \"1\""
[ "$(attribute_of "$document" lock)" = '"1"' ] || e2e_fail "lock is $(attribute_of "$document" lock), not \"1\""

e2e_step "the locked work's menu no longer offers Adjust level"
open_menu
e2e_shot menu-locked >/dev/null
[ -z "$(e2e_node "dialog/Adjust level")" ] || e2e_fail "a locked work still offers Adjust level"

e2e_sanitizer_clean
echo "e2e: levels passed; screenshots in $outdir"
