# The work "Shared Ball" and its list entry's shared copy, for the window scripts that share it
# (share.sh, server.sh). Source it after lib.sh and coding-route.sh; `user` names the user.
#
#   make_work FOLDER              writes the work: a blue ball sprite "Ball" and no program
#   name_shared_copy ID SHARED    gives the list entry of the work ID the shared copy SHARED (the program
#                                 must be stopped)
#   shared_copy_of ID             prints the shared copy the list entry of the work ID names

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
