# shellcheck shell=bash
# quietly COMMAND...: runs COMMAND, showing its output (on standard error)
# only when it fails. Sourced, not run.
quietly() {
  local out
  if ! out=$("$@" 2>&1); then
    printf '%s\n' "$out" >&2
    return 1
  fi
}
