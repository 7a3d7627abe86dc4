# shellcheck shell=bash
# What most scripts need: the number of build jobs, configuring and building
# a tree, the project's version and the cache folder. Sourced, not run.

# build_jobs: the parallel build jobs, $VELMARRA_JOBS or else the processors.
build_jobs() {
  echo "${VELMARRA_JOBS:-$(nproc 2>/dev/null || echo 2)}"
}

# build_tree [--once] DIR [CONFIGURE_ARG...] [-- TARGET...]: configures DIR
# from the sources in the working folder (the configure step's own output is
# dropped, its errors are not) and builds it, or only the TARGETs, with
# build_jobs jobs. With --once a tree configured before is built as it is,
# with whatever settings it has.
build_tree() {
  local once=0
  if [[ ${1-} == --once ]]; then once=1; shift; fi
  local tree=$1 configure_args=() build_args=()
  shift
  while [[ $# -gt 0 && $1 != -- ]]; do configure_args+=("$1"); shift; done
  [[ $# -gt 0 ]] && shift
  [[ $# -gt 0 ]] && build_args=(--target "$@")
  if [[ $once -eq 0 || ! -f $tree/CMakeCache.txt ]]; then
    cmake -S . -B "$tree" "${configure_args[@]}" >/dev/null || return
  fi
  cmake --build "$tree" -j "$(build_jobs)" "${build_args[@]}"
}

# project_version DIR: the project's version as the configured tree DIR has
# it from CMakeLists.txt, where it is set.
project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

# cache_dir NAME: NAME's folder in the user's cache ($XDG_CACHE_HOME or
# ~/.cache).
cache_dir() {
  echo "${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/$1"
}
