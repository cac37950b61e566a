# The local API server (kodara-fake-server beside the program's binary) for a window script: started with a
# certificate authority of its own in a folder outside OUTDIR, the program pointed at it through the
# environment, its request log read with Python. Source it after lib.sh and e2e_arguments.
#
#   fake_server_start [SEED]      starts the server (seeded from SEED when given) and exports
#                                 KODARA_API_BASE_URL and KODARA_TRUSTED_CERTIFICATES; call e2e_start after it
#   fake_server_stop              stops it and copies its request log and output into OUTDIR
#   fake_server_control PATH JSON a POST of the JSON to the server's test control PATH ("work", "fail", ...)
#   server_log_check MESSAGE EXPRESSION [ARGUMENTS...]
#                                 a Python expression over `lines` (the logged requests, in order), with
#                                 `requests(method, path)` and `args`; prints its result, fails with
#                                 MESSAGE when it is empty or false
#   wait_for_request METHOD PATH [SECONDS] [COUNT]
#                                 waits until the server has logged COUNT (default 1) requests of the
#                                 method and path

fake_server_dir=$(mktemp -d)
fake_server_pid=""

fake_server_start() {   # [SEED]
    local binary_dir server_binary
    binary_dir=$(dirname "$binary")
    server_binary=$binary_dir/kodara-fake-server
    [ -x "$server_binary" ] || { echo "e2e: no kodara-fake-server beside $binary" >&2; exit 1; }
    "$server_binary" --ca-file "$fake_server_dir/ca.pem" --port-file "$fake_server_dir/port" \
        --log "$fake_server_dir/requests.jsonl" --store "$fake_server_dir/store" ${1:+--seed "$1"} \
        2>"$fake_server_dir/server.log" &
    fake_server_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$fake_server_dir/port" ] && break
        kill -0 "$fake_server_pid" 2>/dev/null || { cat "$fake_server_dir/server.log" >&2; echo "e2e: the server did not start" >&2; exit 1; }
        sleep 0.1
    done
    [ -s "$fake_server_dir/port" ] || { echo "e2e: the server named no port" >&2; exit 1; }
    export KODARA_API_BASE_URL="https://127.0.0.1:$(cat "$fake_server_dir/port")"
    export KODARA_TRUSTED_CERTIFICATES="$fake_server_dir/ca.pem"
}

fake_server_stop() {
    [ -n "$fake_server_pid" ] && kill "$fake_server_pid" 2>/dev/null && wait "$fake_server_pid" 2>/dev/null
    fake_server_pid=""
    [ -d "${E2E_OUT:-}" ] && cp "$fake_server_dir/requests.jsonl" "$fake_server_dir/server.log" "$E2E_OUT/" 2>/dev/null
    rm -rf "$fake_server_dir"
}

fake_server_control() {   # PATH JSON
    curl -sS --fail --cacert "$fake_server_dir/ca.pem" -H 'Content-Type: application/json' -d "$2" \
        "$KODARA_API_BASE_URL/_control/$1" >/dev/null || e2e_fail "the server's control $1 refused $2"
}

server_log_check() {   # MESSAGE EXPRESSION [ARGUMENTS...]
    local message=$1 expression=$2 result
    shift 2
    result=$(python3 - "$fake_server_dir/requests.jsonl" "$expression" "$@" <<'PY'
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
args = sys.argv[3:]
def requests(method, path):
    return [line for line in lines if line["method"] == method and line["path"] == path]
value = eval(sys.argv[2])
print(value if value not in (None, False, [], "") else "")
PY
) || e2e_fail "$message (the log could not be read)"
    [ -n "$result" ] || { tail -n 5 "$fake_server_dir/requests.jsonl" >&2; e2e_fail "$message"; }
    echo "$result"
}

wait_for_request() {   # METHOD PATH [SECONDS] [COUNT]
    local deadline=$(( $(date +%s) + ${3:-20} ))
    until [ "$(grep -c "\"method\":\"$1\",\"n\":[0-9]*,\"path\":\"$2\"" "$fake_server_dir/requests.jsonl" 2>/dev/null)" -ge "${4:-1}" ]; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the server got no $1 $2 (${4:-1})"
        sleep 0.25
    done
}
