# The work "Shared Ball" and its list entry's shared copy, for the window scripts that share it
# (share.sh, server.sh). Source it after lib.sh and coding-route.sh; `user` names the user.
#
#   make_work FOLDER              writes the work: a blue ball sprite "Ball" and no program
#   name_shared_copy ID SHARED    gives the list entry of the work ID the shared copy SHARED (the program
#                                 must be stopped)
#   shared_copy_of ID             prints the shared copy the list entry of the work ID names
#   open_shared_work EARLIER      the work put among the user's works (the next free local id, left in `id`
#                                 and E2E_WORK_FOLDER), its list entry given the shared copy EARLIER, and
#                                 opened from My stuff in the coding screen (the program must be stopped)
#   ask_share_update              on the work's coding screen: a block dragged into the ball's code, then
#                                 Back, which must ask "Share update"; returns with its "Share" on the screen

make_work() {   # FOLDER
    convert -size 80x80 xc:none -fill "rgb(60,120,230)" -draw "circle 40,40 40,4" "$E2E_OUT/ball.png"
    e2e_write_work "$1" "Shared Ball" Ball "$E2E_OUT/ball.png" '[]'
}

# The user's own list file, its entry of the id given the shared copy's id (the program must be stopped).
name_shared_copy() {   # ID SHARED
    python3 - "$(e2e_users_folder)/$user/userdata/projects.json" "$1" "$2" <<'PY'
import json, sys
path, ident, shared = sys.argv[1:]
doc = json.load(open(path))
entries = doc["projects"] if isinstance(doc, dict) else doc
found = [entry for entry in entries if str(entry.get("id")) == ident]
if not found:
    sys.exit("no entry of " + ident)
found[0]["sharedProjectId"] = shared
json.dump(doc, open(path, "w"))
PY
}
shared_copy_of() {   # ID
    python3 - "$(e2e_users_folder)/$user/userdata/projects.json" "$1" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
entries = doc["projects"] if isinstance(doc, dict) else doc
print("".join(str(e.get("sharedProjectId", "")) for e in entries if str(e.get("id")) == sys.argv[2]))
PY
}

open_shared_work() {   # EARLIER
    e2e_step "the child's work, shared before, is put among the user's works"
    id=20000001
    while [ -e "$(projects_folder "$user")/project$id" ]; do id=$((id + 1)); done
    E2E_WORK_FOLDER="$(projects_folder "$user")/project$id"
    make_work "$E2E_WORK_FOLDER"
    e2e_launch
    reopen_coding_screen "Shared Ball" - - "$user"
    kill "$E2E_PID" 2>/dev/null
    wait "$E2E_PID" 2>/dev/null
    name_shared_copy "$id" "$1"
    e2e_launch
    reopen_coding_screen "Shared Ball" - - "$user"
    e2e_shot coding-shared-work >/dev/null
}

ask_share_update() {
    e2e_step "a block dragged into the ball's code changes the work"
    e2e_press sprite:Ball   # the ball in the sprite list: its code slides in
    e2e_wait_for palette/block:~onStart
    # shellcheck disable=SC2046
    e2e_drag $(e2e_point palette/block:~onStart) 402 300   # "when started" from the palette into the block area
    e2e_wait_for blockArea/block:~onStart 10
    e2e_shot start-dropped >/dev/null

    e2e_step "Back saves the work and asks \"Share update\""
    e2e_press blockArea/closeCode   # the code panel slides out
    e2e_wait_gone blockArea
    e2e_press back
    e2e_wait_for dialog/Share
    [ "$(e2e_text dialog)" = "Share update" ] || e2e_fail "Back asked \"$(e2e_text dialog)\", not \"Share update\""
    e2e_shot share-update >/dev/null
}
