# shellcheck shell=bash
# What most scripts need: the number of build jobs, configuring and building
# a tree, raising background work, a tree's CMake cache entries (the
# project's version among them) and the cache folder. Sourced, not run.

# build_jobs: the parallel build jobs, $VELMARRA_JOBS or else the processors.
build_jobs() {
  echo "${VELMARRA_JOBS:-$(nproc 2>/dev/null || echo 2)}"
}

# build_tree [--once] DIR [CONFIGURE_ARG...] [-- TARGET...]: configures DIR
# from the sources in the working folder (the configure step's own output is
# dropped, its errors are not) and builds it, or only the TARGETs, with
# build_jobs jobs. With --once a tree configured before is built as it is,
# with whatever settings it has. $VELMARRA_WERROR, when set (ON or OFF),
# goes to the configure step as the CMake option of that name: ON makes a
# warning of the project's code fail the build.
build_tree() {
  local once=0
  if [[ ${1-} == --once ]]; then once=1; shift; fi
  local tree=$1 configure_args=() build_args=()
  shift
  [[ -n ${VELMARRA_WERROR-} ]] && configure_args+=(-DVELMARRA_WERROR="$VELMARRA_WERROR")
  while [[ $# -gt 0 && $1 != -- ]]; do configure_args+=("$1"); shift; done
  [[ $# -gt 0 ]] && shift
  [[ $# -gt 0 ]] && build_args=(--target "$@")
  if [[ $once -eq 0 || ! -f $tree/CMakeCache.txt ]]; then
    cmake -S . -B "$tree" "${configure_args[@]}" >/dev/null || return
  fi
  cmake --build "$tree" -j "$(build_jobs)" "${build_args[@]}"
}

# hurry PGID...: the process groups PGID run from now on at the caller's own
# priority: work started in the background at a lower one that the caller
# now waits for, which a busy machine would otherwise leave next to nothing.
# Raising a priority may take root; where it is refused, they go on as they
# were.
hurry() {
  local group
  for group; do renice -n "$(nice)" -g "$group" >/dev/null 2>&1 || true; done
}

# cache_entry DIR NAME: the value of NAME in the CMake cache of the
# configured tree DIR.
cache_entry() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

# project_version DIR: the project's version as the configured tree DIR has
# it from CMakeLists.txt, where it is set.
project_version() {
  cache_entry "$1" CMAKE_PROJECT_VERSION
}

# cache_dir NAME: NAME's folder in the user's cache ($XDG_CACHE_HOME or
# ~/.cache).
cache_dir() {
  echo "${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/$1"
}
