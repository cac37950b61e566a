# The local API server (kodara-fake-server beside the program's binary) for a window script: started with a
# certificate authority of its own in a folder outside OUTDIR (which e2e_start empties), the program pointed
# at it through the environment, its request log read with Python. Source it after lib.sh, coding-route.sh
# and e2e_arguments.
#
#   server_dir                    the server's folder (a seed's files may be written there before the start)
#   server_start [SEED]           starts the server (seeded from SEED when given) and exports
#                                 KODARA_API_BASE_URL and KODARA_TRUSTED_CERTIFICATES; call e2e_start after it
#   server_stop                   stops it and copies its request log, output and kept archives into OUTDIR
#   server_control PATH JSON      a POST of the JSON to the server's test control PATH ("work", "fail", ...)
#   server_log_check MESSAGE EXPRESSION [ARGUMENTS...]
#                                 a Python expression over `lines` (the logged requests, in order), with
#                                 `requests(method, path)`, `entries(zip path)` and `args`; prints its
#                                 result, fails with MESSAGE when it is empty or false
#   wait_for_request METHOD PATH [SECONDS] [COUNT]
#                                 waits until the server has logged COUNT (default 1) requests of the
#                                 method and path
#   server_sign_up USER           from the terms: a new user USER is made, which signs up at the server;
#                                 the program is stopped afterwards, the recommended works kept closed

server_dir=$(mktemp -d)
server_pid=""

server_start() {   # [SEED]
    local server_binary
    server_binary=$(dirname "$binary")/kodara-fake-server
    [ -x "$server_binary" ] || { echo "e2e: no kodara-fake-server beside $binary" >&2; exit 1; }
    "$server_binary" --ca-file "$server_dir/ca.pem" --port-file "$server_dir/port" \
        --log "$server_dir/requests.jsonl" --store "$server_dir/store" ${1:+--seed "$1"} \
        2>"$server_dir/server.log" &
    server_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$server_dir/port" ] && break
        kill -0 "$server_pid" 2>/dev/null || { cat "$server_dir/server.log" >&2; echo "e2e: the server did not start" >&2; exit 1; }
        sleep 0.1
    done
    [ -s "$server_dir/port" ] || { echo "e2e: the server named no port" >&2; exit 1; }
    export KODARA_API_BASE_URL="https://127.0.0.1:$(cat "$server_dir/port")"
    export KODARA_TRUSTED_CERTIFICATES="$server_dir/ca.pem"
}

server_stop() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    server_pid=""
    [ -d "${E2E_OUT:-}" ] && cp -r "$server_dir/requests.jsonl" "$server_dir/server.log" "$server_dir/store" "$E2E_OUT/" 2>/dev/null
    rm -rf "$server_dir"
}

server_control() {   # PATH JSON
    curl -sS --fail --cacert "$server_dir/ca.pem" -H 'Content-Type: application/json' -d "$2" \
        "$KODARA_API_BASE_URL/_control/$1" >/dev/null || e2e_fail "the server's control $1 refused $2"
}

server_log_check() {   # MESSAGE EXPRESSION [ARGUMENTS...]
    local message=$1 expression=$2 result
    shift 2
    result=$(python3 - "$server_dir/requests.jsonl" "$expression" "$@" <<'PY'
import json, sys, zipfile
lines = [json.loads(line) for line in open(sys.argv[1])]
args = sys.argv[3:]
def requests(method, path):
    return [line for line in lines if line["method"] == method and line["path"] == path]
def entries(path):
    return sorted(name[2:] if name.startswith("./") else name for name in zipfile.ZipFile(path).namelist())
value = eval(sys.argv[2])
print(value if value not in (None, False, [], "") else "")
PY
) || e2e_fail "$message (the log could not be read)"
    [ -n "$result" ] || { tail -n 5 "$server_dir/requests.jsonl" >&2; e2e_fail "$message"; }
    echo "$result"
}

wait_for_request() {   # METHOD PATH [SECONDS] [COUNT]
    local deadline=$(( $(date +%s) + ${3:-20} ))
    until [ "$(grep -c "\"method\":\"$1\",\"n\":[0-9]*,\"path\":\"$2\"" "$server_dir/requests.jsonl" 2>/dev/null)" -ge "${4:-1}" ]; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the server got no $1 $2 (${4:-1})"
        sleep 0.25
    done
}

server_sign_up() {   # USER
    e2e_step "a new user is made and signed up at the server"
    e2e_agree_terms
    e2e_make_user "$1"
    wait_for_request POST /api/v1/users/sign_up
    e2e_shot signed-up >/dev/null
    sleep 3
    kill "$E2E_PID" 2>/dev/null
    wait "$E2E_PID" 2>/dev/null
    [ -d "$(e2e_users_folder)/$1" ] || e2e_fail "no folder of the made user"
    e2e_keep_recommended_closed "$1"
}
