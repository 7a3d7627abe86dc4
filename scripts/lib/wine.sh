# shellcheck shell=bash
# Wine as the Windows checks run it. Sourced by shell scripts, which then run
# use_wine. Run by the Python ones (bash scripts/lib/wine.sh), it does the same
# and prints what it set, each entry ended by a NUL: the paths of wine and
# wineserver, then NAME=VALUE for each variable set and a bare NAME for each
# variable unset.

# shellcheck source=scripts/lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# wine_settings: the environment of every Wine run, one entry a line as above:
# a prefix of the checks' own; no Mono or Gecko, which nothing here needs and
# which cannot be fetched; no display, as the programs run in a terminal; a
# UTF-8 locale, as Wine's console reads the terminal in the locale's encoding.
wine_settings() {
  printf '%s\n' "WINEPREFIX=${VELMARRA_WINEPREFIX:-$(cache_dir velmarra-wine)}" WINEDEBUG=-all \
    "WINEDLLOVERRIDES=mscoree,mshtml=" DISPLAY LANG=C.UTF-8 LC_ALL=C.UTF-8
}

# use_wine: sets the environment of wine_settings in this shell and makes the
# Wine prefix if there is none yet.
use_wine() {
  local entry settings
  settings=$(wine_settings)
  while IFS= read -r entry; do
    if [[ $entry == *=* ]]; then
      export "${entry%%=*}=${entry#*=}"
    else
      unset "$entry"
    fi
  done <<<"$settings"
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "${0##*/}: creating the Wine prefix $WINEPREFIX" >&2
    "$wine" wineboot --init >/dev/null 2>&1
    "$wineserver" -w
  fi
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -euo pipefail
  use_wine
  settings=$(wine_settings)
  mapfile -t entries <<<"$settings"
  printf '%s\0' "$wine" "$wineserver" "${entries[@]}"
fi
