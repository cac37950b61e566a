# The local API server for window scripts: kodara-fake-server (beside the program's binary) started with a
# certificate authority of its own and the program pointed at it through the environment, its request
# log read back. Source it after lib.sh.
#
#   e2e_server_start [SEED]        starts the server (seeded from the file SEED when given) in a folder of
#                                  its own (E2E_SERVER_DIR) and exports KODARA_API_BASE_URL and
#                                  KODARA_TRUSTED_CERTIFICATES; call before e2e_start. The exit trap then
#                                  stops the program and the server and copies the request log
#                                  (requests.jsonl) and the server's output into OUTDIR
#   e2e_server_stop                stops the server (also run on exit)
#   e2e_wait_for_request METHOD PATH [SECONDS]
#                                  waits until the server has logged the request (default 20 s)
#   e2e_server_check MESSAGE EXPRESSION [ARGUMENTS...]
#                                  a Python expression over `lines` (the logged requests) with
#                                  requests(METHOD, PATH) and `args`; prints its result, fails with
#                                  MESSAGE when it is empty or false

E2E_SERVER_DIR=""
E2E_SERVER_PID=""

e2e_server_start() {   # [SEED]
    local server_binary
    server_binary=$(dirname "$binary")/kodara-fake-server
    [ -x "$server_binary" ] || { echo "e2e: no kodara-fake-server beside $binary" >&2; exit 1; }
    E2E_SERVER_DIR=$(mktemp -d)
    local seed=()
    [ -n "${1:-}" ] && seed=(--seed "$1")
    "$server_binary" --ca-file "$E2E_SERVER_DIR/ca.pem" --port-file "$E2E_SERVER_DIR/port" \
        --log "$E2E_SERVER_DIR/requests.jsonl" "${seed[@]}" 2>"$E2E_SERVER_DIR/server.log" &
    E2E_SERVER_PID=$!
    for _ in $(seq 1 100); do
        [ -s "$E2E_SERVER_DIR/port" ] && break
        kill -0 "$E2E_SERVER_PID" 2>/dev/null || { cat "$E2E_SERVER_DIR/server.log" >&2; echo "e2e: the server did not start" >&2; exit 1; }
        sleep 0.1
    done
    [ -s "$E2E_SERVER_DIR/port" ] || { echo "e2e: the server named no port" >&2; exit 1; }
    export KODARA_API_BASE_URL="https://127.0.0.1:$(cat "$E2E_SERVER_DIR/port")"
    export KODARA_TRUSTED_CERTIFICATES="$E2E_SERVER_DIR/ca.pem"
    trap 'e2e_server_stop; e2e_stop' EXIT
}

e2e_server_stop() {
    [ -n "$E2E_SERVER_PID" ] && kill "$E2E_SERVER_PID" 2>/dev/null && wait "$E2E_SERVER_PID" 2>/dev/null
    E2E_SERVER_PID=""
    [ -n "$E2E_SERVER_DIR" ] || return 0
    [ -d "${E2E_OUT:-}" ] && cp "$E2E_SERVER_DIR/requests.jsonl" "$E2E_SERVER_DIR/server.log" "$E2E_OUT/" 2>/dev/null
    rm -rf "$E2E_SERVER_DIR"
    E2E_SERVER_DIR=""
}

e2e_wait_for_request() {   # METHOD PATH [SECONDS]
    local deadline=$(( $(date +%s) + ${3:-20} ))
    until grep -q "\"method\":\"$1\",\"n\":[0-9]*,\"path\":\"$2\"" "$E2E_SERVER_DIR/requests.jsonl" 2>/dev/null; do
        e2e_alive
        [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the server got no $1 $2"
        sleep 0.25
    done
}

e2e_server_check() {   # MESSAGE EXPRESSION [ARGUMENTS...]
    local message=$1 expression=$2 result
    shift 2
    result=$(python3 - "$E2E_SERVER_DIR/requests.jsonl" "$expression" "$@" <<'PY'
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
args = sys.argv[3:]
def requests(method, path):
    return [line for line in lines if line["method"] == method and line["path"] == path]
value = eval(sys.argv[2])
print(value if value not in (None, False, [], "") else "")
PY
) || e2e_fail "$message (the log could not be read)"
    [ -n "$result" ] || { tail -n 5 "$E2E_SERVER_DIR/requests.jsonl" >&2; e2e_fail "$message"; }
    echo "$result"
}
