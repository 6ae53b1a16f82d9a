#!/usr/bin/env bash
# GET /api/status with keep-alive from wrk against the agent, then the same
# load against nginx serving a static JSON answer of the same size (the
# ceiling). Both listen on loopback ports and are stopped at the end.
#   api_load.sh AGENT_BINARY AGENT_PORT NGINX_PORT [seconds] [connections]
set -euo pipefail
agent_bin=$1 agent_port=$2 nginx_port=$3 seconds=${4:-10} conns=${5:-8}
work=$(mktemp -d /tmp/orvane-api-bench.XXXXXX)
chmod 755 "$work"  # nginx workers may run as another user
agent_pid='' nginx_pid=''
cleanup() {
    # Each stop on its own: a failing kill or wait must not skip the next.
    if [ -n "$agent_pid" ]; then kill "$agent_pid" 2>/dev/null || true; wait "$agent_pid" 2>/dev/null || true; fi
    if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

wait_http() {
    for _ in $(seq 500); do curl -sf -o /dev/null "$1" && return 0; sleep 0.02; done
    echo "no answer from $1" >&2; return 1
}

"$agent_bin" --data "$work/data" --port "$agent_port" >/dev/null 2>&1 &
agent_pid=$!
wait_http "http://127.0.0.1:$agent_port/api/health"
curl -s "http://127.0.0.1:$agent_port/api/status" >"$work/status.json"
size=$(stat -c %s "$work/status.json")

mkdir -p "$work/nginx/root/api" "$work/nginx/tmp"
cp "$work/status.json" "$work/nginx/root/api/status"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
daemon off;
events { worker_connections 256; }
http {
    access_log off;
    client_body_temp_path $work/nginx/tmp;
    proxy_temp_path $work/nginx/tmp;
    fastcgi_temp_path $work/nginx/tmp;
    uwsgi_temp_path $work/nginx/tmp;
    scgi_temp_path $work/nginx/tmp;
    keepalive_requests 100000;
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/nginx/root;
        default_type application/json;
    }
}
CONF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" >/dev/null 2>&1 </dev/null &
nginx_pid=$!
wait_http "http://127.0.0.1:$nginx_port/api/status"

echo "answer size: $size bytes (agent GET /api/status; nginx serves the same bytes)"
run() {  # label url
    local out
    out=$(wrk -t2 -c"$conns" -d"${seconds}s" --latency "$2")
    local rps p50 p99
    rps=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
    p50=$(awk '$1=="50%" {print $2}' <<<"$out")
    p99=$(awk '$1=="99%" {print $2}' <<<"$out")
    errs=$(grep -E 'Non-2xx|Socket errors' <<<"$out" | tr '\n' ' ' || true)
    printf '%-8s requests/s %10s  p50 %8s  p99 %8s  %s\n' "$1" "$rps" "$p50" "$p99" "$errs"
}
run agent "http://127.0.0.1:$agent_port/api/status"
run nginx "http://127.0.0.1:$nginx_port/api/status"
run agent "http://127.0.0.1:$agent_port/api/status"
run nginx "http://127.0.0.1:$nginx_port/api/status"
