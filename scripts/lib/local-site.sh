# shellcheck shell=bash
# Shell helpers for scripts that run a site on loopback: make_certs (from
# certs.sh beside this file) for a local certificate authority and a
# certificate for 127.0.0.1, and servers started in the background that say
# "Serving ..." once they listen. Sourced, not run.

# shellcheck source=scripts/lib/certs.sh
. "$(dirname "${BASH_SOURCE[0]}")/certs.sh"

# start_local_server [--ready FUNCTION] LOG COMMAND...: starts COMMAND in the
# background with its output in LOG, sets server_pid (and adds it to
# server_pids, every server started and not stopped), and waits up to ten
# seconds for it to listen: for its "Serving" line, or, with --ready, for
# FUNCTION to succeed, for a server that writes no such line. Fails, with the
# log on standard error, if it does not.
server_pid=
server_pids=()
start_local_server() {
  local ready=
  if [[ $1 == --ready ]]; then
    ready=$2
    shift 2
  fi
  local log=$1
  shift
  "$@" >"$log" 2>&1 </dev/null &
  server_pid=$!
  server_pids+=("$server_pid")
  for _ in $(seq 200); do
    if [[ -n $ready ]]; then
      "$ready" && return 0
    else
      grep -q '^Serving' "$log" 2>/dev/null && return 0
    fi
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "The server did not start: $*" >&2
  cat "$log" >&2
  stop_local_server "$server_pid"
  return 1
}

# stop_local_server [PID...]: ends those servers of start_local_server, or
# all of them.
stop_local_server() {
  local stopping=("$@") pid running=()
  [[ $# -gt 0 ]] || stopping=("${server_pids[@]}")
  for pid in "${stopping[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  for pid in "${server_pids[@]}"; do
    [[ " ${stopping[*]} " == *" $pid "* ]] || running+=("$pid")
  done
  server_pids=("${running[@]}")
  [[ " ${stopping[*]} " == *" $server_pid "* ]] && server_pid=
  return 0
}
