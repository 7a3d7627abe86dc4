# Shell helpers for scripts that run a site on loopback: a local certificate
# authority with a certificate for 127.0.0.1, and a server started in the
# background that says "Serving ..." once it listens. Sourced, not run.

# make_local_certs DIR NAME: DIR/ca.pem, DIR/server.pem and DIR/server.key (a
# CA called NAME and a certificate for 127.0.0.1 signed by it), made once.
make_local_certs() {
  local dir=$1 name=$2
  [[ -s $dir/ca.pem && -s $dir/server.pem && -s $dir/server.key ]] && return 0
  local tmp=$dir.tmp
  rm -rf "$tmp" && mkdir -p "$tmp"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$tmp/ca.key" -out "$tmp/ca.pem" -days 3650 -subj "/CN=$name" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$tmp/server.key" -out "$tmp/server.csr" -subj "/CN=127.0.0.1" 2>/dev/null
  printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=serverAuth" "subjectAltName=IP:127.0.0.1" >"$tmp/server.ext"
  openssl x509 -req -in "$tmp/server.csr" -CA "$tmp/ca.pem" -CAkey "$tmp/ca.key" \
    -CAcreateserial -days 825 -extfile "$tmp/server.ext" -out "$tmp/server.pem" 2>/dev/null
  rm -rf "$dir" && mv "$tmp" "$dir"
}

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
