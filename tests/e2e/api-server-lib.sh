# The local API server for a window script: kodara-fake-server (beside the program's binary) started
# from a seed with a certificate authority of its own, the program pointed at it through the
# environment, its request log read back. Source it after lib.sh.
#
#   api_server_start SEED-FILE    starts the server (its files in a folder of its own, the log copied
#                                 into OUTDIR when it stops); sets KODARA_API_BASE_URL and the CA file
#   api_server_stop               stops it
#   api_server_fail JSON          adds a failure rule while it runs (POST /_control/fail)
#   server_log_check MESSAGE EXPR a Python expression over the logged requests (`lines`, and
#                                 `requests(method, path)`); fails with MESSAGE when it is empty or false
#   wait_for_request METHOD PATH [SECONDS]   waits until the server logged such a request

api_server_start() {   # SEED-FILE
    local binary_dir
    binary_dir=$(dirname "${binary:?}")
    api_server_binary=$binary_dir/kodara-fake-server
    [ -x "$api_server_binary" ] || { echo "e2e: no kodara-fake-server beside $binary" >&2; exit 1; }
    server_dir=$(mktemp -d)
    "$api_server_binary" --ca-file "$server_dir/ca.pem" --port-file "$server_dir/port" \
        --log "$server_dir/requests.jsonl" --store "$server_dir/store" --seed "$1" 2>"$server_dir/server.log" &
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

api_server_stop() {
    [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    server_pid=""
    [ -d "${E2E_OUT:-}" ] && [ -d "${server_dir:-}" ] &&
        cp -r "$server_dir/requests.jsonl" "$server_dir/server.log" "$server_dir/store" "$E2E_OUT/" 2>/dev/null
    [ -n "${server_dir:-}" ] && rm -rf "$server_dir"
    server_dir=""
}

api_server_fail() {   # JSON
    curl -sS --cacert "$server_dir/ca.pem" -X POST -H 'Content-Type: application/json' -d "$1" \
        "$KODARA_API_BASE_URL/_control/fail" >/dev/null || e2e_fail "the server took no failure rule"
}

server_log_check() {   # MESSAGE EXPRESSION [ARGUMENTS...]
    local message=$1 expression=$2 result
    shift 2
    result=$(python3 - "$server_dir/requests.jsonl" "$expression" "$@" <<'PY'
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
args = sys.argv[3:]
def requests(method, path):
    return [line for line in lines if line["method"] == method and line["path"] == path]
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

# How many requests of the method and path the server logged.
count_requests() {   # METHOD PATH
    grep -c "\"method\":\"$1\",\"n\":[0-9]*,\"path\":\"$2\"" "$server_dir/requests.jsonl" 2>/dev/null || true
}
