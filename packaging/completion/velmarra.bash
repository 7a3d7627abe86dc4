# bash completion for velmarra: its command words, their options, file names
# after --settings and --ca-bundle and for epub's files, folders after
# --download-dir, the values of --encoding.
# Installed as /usr/share/bash-completion/completions/velmarra.

_velmarra() {
  local cur prev words cword
  # Bash splits the line at the characters of COMP_WORDBREAKS as well as at
  # blanks, so "https://x", "--site=https://x", "http://me:pw@host:1" and
  # "C:\books" would each be several words. They are taken whole, as the
  # program gets them.
  if declare -F _init_completion >/dev/null; then
    _init_completion -s -n :@ || return
  else
    _velmarra_words
  fi

  local settings='--site --ca-bundle --proxy --download-dir --parallel --wait --encoding --epub
    --chapter-pattern --settings'
  case $prev in
    --settings | --ca-bundle)
      _velmarra_files -f
      _velmarra_replace "$2"
      return
      ;;
    --download-dir)
      _velmarra_files -d
      _velmarra_replace "$2"
      return
      ;;
    --encoding)
      mapfile -t COMPREPLY < <(compgen -W 'keep utf-8 gb18030' -- "$cur")
      return
      ;;
    --site | --proxy | --parallel | --wait | --page | --file | --chapter-pattern | --title)
      return
      ;;
  esac

  # The command word: the first word that is neither an option nor the
  # value of a settings option.
  local i command=
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --site | --ca-bundle | --proxy | --download-dir | --parallel | --wait | --encoding | \
        --chapter-pattern | --settings)
        ((i++))
        ;;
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
    epub)
      # Its arguments are files on disk.
      if [[ $cur != -* ]]; then
        _velmarra_files -f
        return
      fi
      options="--title --json --help $settings"
      ;;
    *) return ;;
  esac
  if [[ -z $command && $cur != -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W 'home latest rank list search book get check epub' -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  fi
}

# Without bash-completion's helpers: words, cword, cur and prev from bash's
# own words, a piece that no blank parts from the one before joined to it,
# and "--name=value" taken as "--name" and "value".
_velmarra_words() {
  local line=${COMP_LINE:0:COMP_POINT} i
  words=()
  cword=-1
  for ((i = 0; i <= COMP_CWORD; i++)); do
    if [[ $cword -lt 0 || $line == [[:blank:]]* ]]; then
      cword=$((cword + 1))
      words[cword]=
    fi
    line=${line#"${line%%[![:blank:]]*}"}
    if [[ $i -eq $COMP_CWORD ]]; then
      # The word under the cursor, up to the cursor.
      words[cword]+=$line
    else
      words[cword]+=${COMP_WORDS[i]}
      line=${line#"${COMP_WORDS[i]}"}
    fi
  done
  cur=${words[cword]}
  prev=
  [[ $cword -gt 0 ]] && prev=${words[cword - 1]}
  if [[ $cur == --?*=* ]]; then
    prev=${cur%%=*}
    cur=${cur#*=}
  fi
}

# _velmarra_replace WORD: bash puts a reply in place of WORD, its own last
# piece of the word being completed (after a ":" or "=" there); the replies
# lose what comes before that piece in cur.
_velmarra_replace() {
  local before=${cur%"$1"} i
  [[ -n $before && $cur == *"$1" ]] || return 0
  for i in "${!COMPREPLY[@]}"; do
    COMPREPLY[i]=${COMPREPLY[i]#"$before"}
  done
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
