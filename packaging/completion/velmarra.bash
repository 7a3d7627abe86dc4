# bash completion for velmarra: its command words, their options, file names
# after --settings and --ca-bundle, folders after --download-dir.
# Installed as /usr/share/bash-completion/completions/velmarra.

_velmarra() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion -s || return
  else
    # Without bash-completion's helpers: the words as bash split them.
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
  fi

  local settings='--site --ca-bundle --proxy --download-dir --settings'
  case $prev in
    --settings | --ca-bundle)
      _velmarra_files -f
      return
      ;;
    --download-dir)
      _velmarra_files -d
      return
      ;;
    --site | --proxy | --page | --file)
      return
      ;;
  esac

  # The command word: the first word that is neither an option nor the
  # value of a settings option.
  local i command=
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --site | --ca-bundle | --proxy | --download-dir | --settings) ((i++)) ;;
      -*) ;;
      *)
        command=${words[i]}
        break
        ;;
    esac
  done

  local options
  case $command in
    '') options="$settings --help --version" ;;
    list | search) options="--page --json --help $settings" ;;
    get) options="--file --skip-existing --json --help $settings" ;;
    home | latest | rank | book | check) options="--json --help $settings" ;;
    *) return ;;
  esac
  if [[ -z $command && $cur != -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W 'home latest rank list search book get check' -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  fi
}

# File (-f) or folder (-d) names for the word being completed.
_velmarra_files() {
  if declare -F _filedir >/dev/null; then
    if [[ $1 == -d ]]; then _filedir -d; else _filedir; fi
    return
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen "$1" -- "$cur")
}

complete -F _velmarra velmarra
