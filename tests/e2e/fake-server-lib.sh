# The local API server for a window script: kodara-fake-server beside the program's binary, started with
# a certificate authority of its own and a seed, and the program pointed at it through the environment.
# Source it after lib.sh and e2e_arguments (it reads `binary`).
#
#   fake_server_start [SEED]      starts the server (SEED: a seed file), exports KODARA_API_BASE_URL and
#                                 KODARA_TRUSTED_CERTIFICATES; the server's files live in $server_dir
#   fake_server_stop              stops it and copies its request log and output into OUTDIR
#   fake_server_fail JSON         adds a failure rule while it runs (see tools/fake-server/README.md)
#   server_log_check MESSAGE EXPRESSION [ARGUMENTS...]
#                                 a Python expression over `lines` (the logged requests, in order),
#                                 requests(METHOD, PATH) and entries(ZIP) (an archive's names); prints its
#                                 text result, fails with MESSAGE when it is empty or false
#   wait_for_request METHOD PATH [SECONDS]
#                                 waits until the server's log names such a request

server_binary=$(dirname "$binary")/kodara-fake-server
[ -x "$server_binary" ] || { echo "e2e: no kodara-fake-server beside $binary" >&2; exit 1; }
server_dir=$(mktemp -d)
server_pid=""
server_port=""

fake_server_start() {   # [SEED]
    local seed=()
    [ -n "${1:-}" ] && seed=(--seed "$1")
    "$server_binary" --ca-file "$server_dir/ca.pem" --port-file "$server_dir/port" --log "$server_dir/requests.jsonl" \
        --store "$server_dir/store" "${seed[@]}" 2>"$server_dir/server.log" &
    server_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$server_dir/port" ] && break
        kill -0 "$server_pid" 2>/dev/null || { cat "$server_dir/server.log" >&2; echo "e2e: the server did not start" >&2; exit 1; }
        sleep 0.1
    done
    [ -s "$server_dir/port" ] || { echo "e2e: the server named no port" >&2; exit 1; }
    server_port=$(cat "$server_dir/port")
    export KODARA_API_BASE_URL="https://127.0.0.1:$server_port"
    export KODARA_TRUSTED_CERTIFICATES="$server_dir/ca.pem"
}

fake_server_stop() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    server_pid=""
    [ -d "${E2E_OUT:-}" ] && cp -r "$server_dir/requests.jsonl" "$server_dir/server.log" "$server_dir/store" "$E2E_OUT/" 2>/dev/null
    rm -rf "$server_dir"
}

fake_server_fail() {   # JSON
    curl -sf --cacert "$server_dir/ca.pem" -X POST -d "$1" "https://127.0.0.1:$server_port/_control/fail" >/dev/null ||
        e2e_fail "the server took no failure rule $1"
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

wait_for_request() {   # METHOD PATH [SECONDS]
    local deadline=$(( $(date +%s) + ${3:-20} ))
    until grep -q "\"method\":\"$1\",\"n\":[0-9]*,\"path\":\"$2\"" "$server_dir/requests.jsonl" 2>/dev/null; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the server got no $1 $2"
        sleep 0.25
    done
}
