# shellcheck shell=bash
# Certificates for the scripts' loopback sites: a certificate authority of
# their own and a server certificate it signs. Sourced by shell scripts, run
# by the Python ones (bash scripts/lib/certs.sh [OPTIONS] DIR CA_NAME HOST).
#
# make_certs [--rsa] [--untrusted] DIR CA_NAME HOST: makes, once, in DIR
#   ca.pem, ca.key           a CA called CA_NAME
#   server.pem, server.key   a certificate for HOST (an IP address or a DNS
#                            name, in the subject and the subject alt name)
#                            signed by that CA
#   untrusted.pem, .key      with --untrusted: a self-signed certificate for
#                            HOST, which no one trusts
# The keys are EC P-256, or with --rsa RSA 2048 (Schannel under Wine). A DIR
# that holds the files already is left as it is; otherwise it is made anew.
make_certs() {
  local key_type=ec untrusted=0
  while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
      --rsa) key_type=rsa ;;
      --untrusted) untrusted=1 ;;
      *) echo "make_certs: unknown option $1" >&2; return 2 ;;
    esac
    shift
  done
  if [[ $# -ne 3 ]]; then
    echo "usage: make_certs [--rsa] [--untrusted] DIR CA_NAME HOST" >&2
    return 2
  fi
  local dir=$1 name=$2 host=$3
  local wanted=(ca.pem ca.key server.pem server.key) file missing=0
  [[ $untrusted -eq 1 ]] && wanted+=(untrusted.pem untrusted.key)
  for file in "${wanted[@]}"; do
    [[ -s $dir/$file ]] || missing=1
  done
  [[ $missing -eq 0 ]] && return 0

  local new_key usage san
  if [[ $key_type == rsa ]]; then
    new_key=(-newkey rsa:2048)
    usage=critical,digitalSignature,keyEncipherment
  else
    new_key=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1)
    usage=critical,digitalSignature
  fi
  if [[ $host =~ ^[0-9.]+$ || $host == *:* ]]; then
    san=IP:$host
  else
    san=DNS:$host
  fi

  local tmp=$dir.tmp
  rm -rf "$tmp" && mkdir -p "$tmp" || return 1
  # openssl writes its progress to standard error; it is shown on failure.
  local log=$tmp/openssl.log
  {
    openssl req -x509 "${new_key[@]}" -nodes -days 3650 -subj "/CN=$name" \
      -keyout "$tmp/ca.key" -out "$tmp/ca.pem" \
      -addext "basicConstraints=critical,CA:TRUE" \
      -addext "keyUsage=critical,keyCertSign,cRLSign" &&
    openssl req -new "${new_key[@]}" -nodes -subj "/CN=$host" \
      -keyout "$tmp/server.key" -out "$tmp/server.csr" &&
    printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=$usage" \
      "extendedKeyUsage=serverAuth" "subjectAltName=$san" >"$tmp/server.ext" &&
    openssl x509 -req -in "$tmp/server.csr" -CA "$tmp/ca.pem" -CAkey "$tmp/ca.key" \
      -CAcreateserial -days 825 -extfile "$tmp/server.ext" -out "$tmp/server.pem" &&
    if [[ $untrusted -eq 1 ]]; then
      openssl req -x509 "${new_key[@]}" -nodes -days 825 -subj "/CN=$host" \
        -keyout "$tmp/untrusted.key" -out "$tmp/untrusted.pem" \
        -addext "subjectAltName=$san"
    fi
  } >"$log" 2>&1 || {
    echo "make_certs: openssl failed:" >&2
    cat "$log" >&2
    return 1
  }
  rm -f "$tmp/server.csr" "$tmp/server.ext" "$tmp/ca.srl" "$log"
  rm -rf "$dir" && mv "$tmp" "$dir"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -euo pipefail
  make_certs "$@"
fi
