#!/usr/bin/env bash
# Leaving a changed work that was shared before, in the window. The real program only talks to an API
# server over https, so it cannot be pointed at the tests' fake server and its user is never signed in
# here: the child's work, whose list entry names its shared copy on the server, gets a block dragged
# into its code, and Back saves it and goes straight to My stuff without asking "Share update" (only a
# signed-in user who may share is asked); the entry still names the shared copy. The question itself,
# its answers and the like button of a shared work are driven against the fake server by the scene
# tests (KodaraSceneSharingTest).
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
grey="246 246 246"   # My stuff's list
pink="255 160 160"   # Events blocks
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
e2e_press sprite:Ball   # the ball in the sprite list
sleep 1.5
e2e_drag 110 $(( 431 - 60 - 25 )) 402 300   # "when started" from the palette into the block area
sleep 0.5
shot=$(e2e_shot start-dropped)
[ "$(colour_count "$shot" 252 0 500 431 $pink)" -gt 200 ] || e2e_fail "the start block did not reach the block area"

e2e_step "Back saves the work and goes to My stuff without asking, the user not being signed in"
e2e_press back   # the code panel slides out
sleep 1
e2e_press back
deadline=$(( $(date +%s) + 20 ))
while e2e_window_title | grep -q -- '-'; do
    e2e_alive
    shot=$(e2e_shot leaving)
    [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the coding screen stayed after Back"
    sleep 0.5
done
sleep 2
shot=$(e2e_shot my-stuff)
e2e_close_to "$(e2e_pixel "$shot" 400 30)" $grey 6 || e2e_fail "Back did not lead to My stuff"
[ "$(saved_programs "$id")" = "~onStart" ] || e2e_fail "the dragged block was not saved"
[ "$(shared_copy_of "$id")" = "$shared_copy" ] || e2e_fail "the entry lost its shared copy"

e2e_sanitizer_clean
echo "e2e: share passed; screenshots in $outdir"
