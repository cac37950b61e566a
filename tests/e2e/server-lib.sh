# The local API server for the window scripts that talk to it: kodara-fake-server (beside the program's
# binary) started with a certificate authority of its own, the program pointed at it through the
# environment, its request log read, its failure rules and test controls switched while it runs, and a new
# user signed up there. Source it after lib.sh and coding-route.sh.
#
#   server_dir                    the server's folder, outside OUTDIR (which e2e_start empties); a seed's
#                                 files may be written there before the start
#   server_start [SEED | OPTIONS...]
#                                 starts the server (a seed file, or options such as --seed FILE passed
#                                 on), keeping the archives that arrive in server_dir/store, and exports
#                                 KODARA_API_BASE_URL and KODARA_TRUSTED_CERTIFICATES; call e2e_start after it
#   server_stop                   stops it and copies its request log (requests.jsonl), its output and
#                                 the arrived archives into OUTDIR
#   server_sign_up USER [STEP]    on the terms, after e2e_start (as the step STEP): the terms agreed, the user made on the
#                                 nickname entry and signed up at the server (a screenshot "signed-up"),
#                                 then the program stopped with the user's Recommended window kept closed
#   server_log_check MESSAGE EXPRESSION [ARGUMENTS...]
#                                 a Python expression over `lines` (the logged requests, in order), `args`,
#                                 requests(METHOD, PATH) and entries(ZIP) (an archive's entry names);
#                                 prints its result, fails with MESSAGE when it is empty or false
#   wait_for_request METHOD PATH [SECONDS] [COUNT]
#                                 waits until the log holds COUNT (default 1) requests of the method to
#                                 the path (default 20 s)
#   count_requests METHOD PATH    prints how many requests of the method to the path the log holds
#   server_control PATH [JSON]    a POST of the JSON to a test control of the server: "/_control/PATH", or
#                                 PATH itself when it starts with "/"
#   server_fail RULE-JSON         a failure rule while the server runs (see the server's README), e.g.
#                                 '{"method": "POST", "path": "/api/v1/works/unshare/.*", "status": 503, "times": 1}'
#   server_clear                  drops every failure rule

server_dir=$(mktemp -d)
server_pid=""

server_start() {   # [SEED | OPTIONS...]
    local server_binary
    server_binary=$(dirname "$binary")/kodara-fake-server
    [ -x "$server_binary" ] || { echo "e2e: no kodara-fake-server beside $binary" >&2; exit 1; }
    [ -n "$server_dir" ] || server_dir=$(mktemp -d)
    mkdir -p "$server_dir"
    if [ $# -ge 1 ] && [ "${1#--}" = "$1" ]; then
        set -- --seed "$@"
    fi
    "$server_binary" --ca-file "$server_dir/ca.pem" --port-file "$server_dir/port" --log "$server_dir/requests.jsonl" \
        --store "$server_dir/store" "$@" 2>"$server_dir/server.log" &
    server_pid=$!
    local _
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
    [ -n "$server_dir" ] || return 0
    [ -d "${E2E_OUT:-}" ] && cp -r "$server_dir/requests.jsonl" "$server_dir/server.log" "$server_dir/store" "$E2E_OUT/" 2>/dev/null
    rm -rf "$server_dir"
    server_dir=""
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

server_sign_up() {   # USER [STEP]
    e2e_step "${2:-a new user is made and signed up at the server}"
    e2e_agree_terms
    e2e_make_user "$1"
    wait_for_request POST /api/v1/users/sign_up
    e2e_shot signed-up >/dev/null
    # A first visit home may go on by itself: the program is started again from here.
    sleep 3
    kill "$E2E_PID" 2>/dev/null
    wait "$E2E_PID" 2>/dev/null
    [ -d "$(e2e_users_folder)/$1" ] || e2e_fail "no folder of the made user"
    e2e_keep_recommended_closed "$1"
}

count_requests() {   # METHOD PATH
    local count
    count=$(grep -c "\"method\":\"$1\",\"n\":[0-9]*,\"path\":\"$2\"" "$server_dir/requests.jsonl" 2>/dev/null)
    echo "${count:-0}"
}

wait_for_request() {   # METHOD PATH [SECONDS] [COUNT]
    local deadline=$(( $(date +%s) + ${3:-20} ))
    until [ "$(count_requests "$1" "$2")" -ge "${4:-1}" ]; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the server got no $1 $2 (${4:-1})"
        sleep 0.25
    done
}

server_control() {   # PATH [JSON]
    local path=$1 data='{}'
    [ "${path#/}" = "$path" ] && path=/_control/$path
    [ $# -ge 2 ] && data=$2
    curl --silent --show-error --fail --cacert "$server_dir/ca.pem" -X POST -H 'content-type: application/json' \
        --data "$data" "$KODARA_API_BASE_URL$path" >/dev/null || e2e_fail "the server did not take $path $data"
}
server_fail() { server_control /_control/fail "$1"; }
server_clear() { server_control /_control/clear; }
