# shellcheck shell=bash
# Shell helpers for scripts that run a site on loopback: make_certs (from
# certs.sh beside this file) for a local certificate authority and a
# certificate for 127.0.0.1, and a server started in the background that says
# "Serving ..." once it listens. Sourced, not run.

# shellcheck source=scripts/lib/certs.sh
. "$(dirname "${BASH_SOURCE[0]}")/certs.sh"

# start_local_server LOG COMMAND...: starts COMMAND in the background with its
# output in LOG, sets server_pid, and waits up to ten seconds for its
# "Serving" line. Fails, with the log on standard error, if none comes.
server_pid=
start_local_server() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 </dev/null &
  server_pid=$!
  for _ in $(seq 200); do
    grep -q '^Serving' "$log" 2>/dev/null && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "The server did not start:" >&2
  cat "$log" >&2
  stop_local_server
  return 1
}

# stop_local_server: ends the server that start_local_server started.
stop_local_server() {
  if [[ -n $server_pid ]]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
