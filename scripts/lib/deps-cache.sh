# shellcheck shell=bash
# The cache of the libraries built from Debian's sources: a folder in the
# user's cache holding one prefix a key, prefix-KEY, where KEY is a digest of
# what goes into the build (the builder script, its helpers, the compiler,
# the source versions). A prefix is finished once it holds .complete, which
# each use touches; prefixes of other keys stay for the checkouts that may
# still use them, until none has for 14 days. Sourced, not run.

# deps_cache_lock DIR: makes DIR and holds its lock for the rest of the
# script: one builder at a time; a second caller waits, and then finds what
# the first built.
deps_cache_lock() {
  mkdir -p "$1"
  exec 9>"$1/lock"
  flock 9
}

# deps_cache_key: the key of what standard input holds, 16 hex digits.
deps_cache_key() {
  sha256sum | cut -c1-16
}

# deps_cache_ready PREFIX: whether PREFIX was built to its end; if so, it is
# marked as used now.
deps_cache_ready() {
  [[ -f $1/.complete ]] && touch "$1/.complete"
}

# deps_cache_finish PREFIX: marks PREFIX as built to its end.
deps_cache_finish() {
  touch "$1/.complete"
}

# deps_cache_prune DIR: removes every unfinished prefix in DIR (none is being
# built while the lock is held) and every finished one unused for 14 days.
deps_cache_prune() {
  local old
  for old in "$1"/prefix-*; do
    [[ -d $old ]] || continue
    if [[ ! -f $old/.complete ]] || [[ -n $(find "$old/.complete" -mtime +14) ]]; then
      rm -rf "$old"
    fi
  done
}

# deps_cache_moved BUILD PREFIX: whether the configured tree BUILD found
# something in another prefix of PREFIX's cache. A rebuilt prefix has a new
# path, and whatever CMake found in an old one must then be looked up again
# (cmake --fresh).
deps_cache_moved() {
  local stale
  [[ -f $1/CMakeCache.txt ]] || return 1
  stale=$(grep -o "${2%-*}-[0-9a-f]*" "$1/CMakeCache.txt" | grep -vxF "$2" || true)
  [[ -n $stale ]]
}
