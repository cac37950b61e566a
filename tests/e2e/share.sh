#!/usr/bin/env bash
# Leaving a changed work that was shared before, in the window, with no API server: the user is never
# signed in here, and the child's work, whose list entry names its shared copy on the server, gets a block dragged
# into its code, and Back saves it and goes straight to My stuff without asking "Share update" (only a
# signed-in user who may share is asked); the entry still names the shared copy. The question itself,
# its answers and the like button of a shared work are walked against the local API server by
# server.sh.
#
#   tests/e2e/share.sh [BINARY] [OUTDIR]    (default build/release/bin/kodara, build/e2e/share)
#
# Needs Xvfb, xdotool, ImageMagick and python3. Every screenshot stays in OUTDIR; a failure names its step.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$here/lib.sh"
# shellcheck source=tests/e2e/coding-route.sh
. "$here/coding-route.sh"
# shellcheck source=tests/e2e/shared-copy-lib.sh
. "$here/shared-copy-lib.sh"

e2e_arguments share "$@"

user=mika
shared_copy=30000005

saved_programs() {   # ID
    python3 - "$(projects_folder "$user")/project$1/project.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
for character in doc.get("characters", [])[:1]:
    for program in character.get("programs", []):
        print(",".join(block.get("call", "") for block in program.get("program", [])))
PY
}

e2e_start "$binary" "$outdir"
reach_coding_screen "Shared Ball" "$user"
id=${E2E_WORK_FOLDER##*/project}

e2e_step "the work's list entry names its shared copy on the server"
kill "$E2E_PID" 2>/dev/null
wait "$E2E_PID" 2>/dev/null
name_shared_copy "$id" $shared_copy
e2e_launch
reopen_coding_screen "Shared Ball"
e2e_shot coding-shared-work >/dev/null

e2e_step "a block dragged into the ball's code changes the work"
e2e_press sprite:Ball   # the ball in the sprite list: its code slides in
e2e_wait_for palette/block:~onStart
# shellcheck disable=SC2046
e2e_drag $(e2e_point palette/block:~onStart) 402 300   # "when started" from the palette into the block area
e2e_wait_for blockArea/block:~onStart 10
e2e_shot start-dropped >/dev/null

e2e_step "Back saves the work and goes to My stuff without asking, the user not being signed in"
e2e_press blockArea/closeCode   # the code panel slides out
e2e_wait_gone blockArea
e2e_press back
deadline=$(( $(date +%s) + 20 ))
while e2e_window_title | grep -q -- '-'; do
    e2e_alive
    shot=$(e2e_shot leaving)
    [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the coding screen stayed after Back"
    sleep 0.5
done
e2e_wait_for HomeSceneMine
e2e_shot my-stuff >/dev/null
[ "$(saved_programs "$id")" = "~onStart" ] || e2e_fail "the dragged block was not saved"
[ "$(shared_copy_of "$id")" = "$shared_copy" ] || e2e_fail "the entry lost its shared copy"

e2e_sanitizer_clean
echo "e2e: share passed; screenshots in $outdir"
