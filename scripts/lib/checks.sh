# shellcheck shell=bash
# The report of the checking scripts: one line a check, "ok:   WHAT" or
# "FAIL: WHAT", and one last line with the outcome, which is also the exit
# status. Sourced, not run.

checks_failed=0
pass() { echo "ok:   $*"; }
fail() {
  echo "FAIL: $*"
  checks_failed=1
}
# expect WHAT COMMAND...: passes when COMMAND succeeds.
expect() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
# checks_end NAME KIND: "NAME: all KIND checks passed" and exit status 0, or
# "NAME: some KIND checks failed" on standard error and exit status 1.
checks_end() {
  if [[ $checks_failed -ne 0 ]]; then
    echo "$1: some $2 checks failed" >&2
    exit 1
  fi
  echo "$1: all $2 checks passed"
}
