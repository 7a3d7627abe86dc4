# shellcheck shell=bash
# A private apt configuration for source packages, so that the system's stays
# untouched. Sourced, not run.
#
# deb_src_apt DIR [SUITE]: writes into DIR (made anew) deb-src entries for the
# Debian archive this machine already uses, from its "deb" entries for the
# distribution's own suites, and reads their indexes (apt-get update). With no
# SUITE, every suite of the distribution (codename, codename-updates,
# codename-security, ...) is kept as it is; with SUITE (e.g. sid), only the
# entries for the codename itself are kept, turned into SUITE's main
# component. Sets apt_opts, the options that make apt-get and apt-cache use
# it, and codename, the distribution's. Fails with a line on standard error when the machine has no such entry.
deb_src_apt() {
  local dir=$1 suite=${2:-} f
  rm -rf "$dir"
  mkdir -p "$dir/sources.list.d" "$dir/lists/partial" "$dir/cache"
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [[ -z $codename ]]; then
    echo "${0##*/}: no VERSION_CODENAME in /etc/os-release" >&2
    return 1
  fi
  # A suite matches the codename alone or, with no SUITE, any of the
  # distribution's suites.
  local match="^$codename\$"
  [[ -z $suite ]] && match="^$codename(-|\$)"
  shopt -s nullglob
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] || continue
    awk -v m="$match" -v s="$suite" '$1 == "deb" {
        i = 2; opts = ""
        if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts $i " "; i++ } opts = opts $i " "; i++ }
        if ($(i + 1) !~ m) next
        if (s == "") { $1 = "deb-src"; print }
        else print "deb-src " opts $i " " s " main" }' "$f"
  done | sort -u >"$dir/sources.list"
  for f in /etc/apt/sources.list.d/*.sources; do
    awk -v m="$match" -v s="$suite" 'BEGIN { RS = ""; FS = "\n" }
      { types = ""; suites = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/) types = $i
          if ($i ~ /^Suites:/) suites = $i }
        if (types !~ /[ \t]deb([ \t]|$)/) next
        keep = 0; n = split(suites, w, /[ \t]+/)
        for (j = 2; j <= n; j++) if (w[j] ~ m) keep = 1
        if (!keep) next
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/) print "Types: deb-src"
          else if (s == "") print $i
          else if ($i ~ /^Suites:/) print "Suites: " s
          else if ($i ~ /^Components:/) print "Components: main"
          else if ($i !~ /^#/) print $i }
        print "" }' "$f" >"$dir/sources.list.d/$(basename "$f")"
  done
  shopt -u nullglob
  if ! grep -qs '' "$dir/sources.list" "$dir/sources.list.d/"*.sources; then
    echo "${0##*/}: no Debian '$codename' entries found in the apt sources" >&2
    return 1
  fi

  apt_opts=(-o "Dir::Etc::SourceList=$dir/sources.list"
            -o "Dir::Etc::SourceParts=$dir/sources.list.d"
            -o "Dir::State::Lists=$dir/lists"
            -o "Dir::Cache=$dir/cache"
            -o "APT::Sandbox::User=root")
  apt-get "${apt_opts[@]}" -qq update
}
