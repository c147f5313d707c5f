# bash completion for kestrl4.
#
# The commands, each command's options and the values an option takes are
# read from the tool's own --help at each completion, so they are always
# those of the kestrl4 being completed:
#   kestrl4 --help          the commands, one a line under "Commands:"
#   kestrl4 COMMAND --help  the usage line ("kestrl4 list DIR [--format
#                           text|csv|json] ..."): the arguments in order
#                           and the values of each option; the lines under
#                           "Options:" ("  --format F  ..."): every option,
#                           with the name of its value when it takes one.
# An argument named DIR completes directories, BACKUP the backup folders in
# DIR (or directories, once it holds a slash), any other one file names.

# The tool as typed when it can be run, else the kestrl4 on the PATH.
_kestrl4_tool() {
  local tool=$1
  [[ $tool == "~/"* ]] && tool=$HOME/${tool#"~/"}
  if [[ $tool == */* && -x $tool ]] || type -P -- "$tool" >/dev/null 2>&1; then
    printf '%s\n' "$tool"
  else
    printf 'kestrl4\n'
  fi
}

# The commands of "kestrl4 --help".
_kestrl4_commands() {
  "$1" --help 2>/dev/null | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p'
}

# The usage of "kestrl4 COMMAND --help" as one line, brackets and bars
# apart as words: "kestrl4 list DIR [ --format text | csv | json ] ...".
_kestrl4_usage() {
  printf '%s\n' "$1" | sed -n '/^Usage:/,/^$/p' | tr '\n' ' ' |
    sed 's/^Usage://; s/\[/ [ /g; s/\]/ ] /g; s/|/ | /g'
}

# "--option VALUE" or "--option", one a line, from the lines under Options:.
_kestrl4_options() {
  printf '%s\n' "$1" | sed -n '/^Options:/,/^$/s/^  \(--[a-z0-9-]*\)\( [A-Z][A-Z0-9_]*\)\{0,1\}\( .*\)\{0,1\}$/\1\2/p'
}

# Completes the directories (-d) or files (-f) that start with $2, quoted
# and marked as the shell marks file names.
_kestrl4_files() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen "$1" -- "$2")
}

# Completes the backup folders of the database directory $1 that start
# with $2.
_kestrl4_backups() {
  local dir=$1 cur=$2 folder
  [[ $dir == "~/"* ]] && dir=$HOME/${dir#"~/"}
  for folder in "${dir:-.}"/kestrl4-backup-*/; do
    [[ -d $folder ]] || continue
    folder=${folder%/}
    folder=${folder##*/}
    [[ $folder == "$cur"* ]] && COMPREPLY+=("$folder")
  done
}

_kestrl4() {
  COMPREPLY=()
  local cword=$COMP_CWORD
  local -a words=("${COMP_WORDS[@]}")
  local cur=${words[cword]} option=""
  # "--option=value": with = among the word breaks it arrives as three
  # words, and only the value after = is completed.
  if [[ $cur == "=" && ${words[cword - 1]} == --* ]]; then
    option=${words[cword - 1]}
    cur=""
  elif (( cword >= 2 )) && [[ ${words[cword - 1]} == "=" && ${words[cword - 2]} == --* ]]; then
    option=${words[cword - 2]}
  fi
  # The same as one word, when = is not a word break: the value is
  # completed with the option in front.
  local prefix=""
  if [[ -z $option && $cur == --*=* ]]; then
    option=${cur%%=*}
    prefix=$option=
    cur=${cur#*=}
  fi

  local tool
  tool=$(_kestrl4_tool "${words[0]}")
  if (( cword == 1 )); then
    local commands
    commands=$(_kestrl4_commands "$tool")
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi

  local command=${words[1]} help
  [[ $command == -* ]] && return
  help=$("$tool" "$command" --help 2>/dev/null) || return
  local -a usage
  read -r -a usage <<<"$(_kestrl4_usage "$help")"

  # Each option, in the order of the help, with the name of its value (""
  # for a flag).
  local -a options=()
  local -A value_of=()
  local line name
  while IFS= read -r line; do
    name=${line%% *}
    options+=("$name")
    if [[ $line == *" "* ]]; then value_of[$name]=${line#* }; else value_of[$name]=""; fi
  done < <(_kestrl4_options "$help")

  # The words before the cursor: the arguments given so far, and the option
  # whose value the cursor is on.
  local -a given=()
  local i=2 word
  while (( i < cword )); do
    word=${words[i]}
    if [[ $word == "--" ]]; then
      given+=("${words[@]:i + 1:cword - i - 1}")
      break
    elif [[ $word == --* && ${words[i + 1]} == "=" ]]; then
      i=$(( i + 3 ))  # --option = value
      continue
    elif [[ $word == --* && -n ${value_of[$word]+set} && -n ${value_of[$word]} ]]; then
      if (( i + 1 == cword )); then option=$word; fi
      i=$(( i + 2 ))
      continue
    elif [[ $word != -* ]]; then
      given+=("$word")
    fi
    i=$(( i + 1 ))
  done

  if [[ -n $option ]]; then
    # The values the usage line gives as "--option a | b | c", else file
    # names for a FILE and directories for a DIR.
    local -a values=()
    for (( i = 0; i < ${#usage[@]}; ++i )); do
      if [[ ${usage[i]} == "$option" && ${usage[i + 2]} == "|" ]]; then
        local k
        for (( k = i + 1; k < ${#usage[@]}; k += 2 )); do
          values+=("${usage[k]}")
          [[ ${usage[k + 1]} == "|" ]] || break
        done
        break
      fi
    done
    if (( ${#values[@]} > 0 )); then
      mapfile -t COMPREPLY < <(compgen -P "$prefix" -W "${values[*]}" -- "$cur")
    elif [[ ${value_of[$option]-} == FILE && -z $prefix ]]; then
      _kestrl4_files -f "$cur"
    elif [[ ${value_of[$option]-} == DIR && -z $prefix ]]; then
      _kestrl4_files -d "$cur"
    fi
    return
  fi

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$cur")
    return
  fi

  # The arguments the usage line names after the command, outside brackets
  # or, as one that may be left out ([BACKUP | --latest]), just inside them;
  # the value of an option is none.
  local -a arguments=()
  local depth=0 previous=""
  for word in "${usage[@]:2}"; do
    case $word in
      "[") depth=$(( depth + 1 )) ;;
      "]") depth=$(( depth - 1 )) ;;
      *) if (( depth <= 1 )) && [[ $word =~ ^[A-Z][A-Z0-9_]*$ && $previous != -* ]]; then arguments+=("$word"); fi ;;
    esac
    previous=$word
  done
  local argument=${arguments[${#given[@]}]-}
  case $argument in
    "") ;;
    DIR) _kestrl4_files -d "$cur" ;;
    BACKUP)
      # A folder of DIR by its name, or any folder by its path.
      [[ $cur == */* ]] || _kestrl4_backups "${given[0]-}" "$cur"
      (( ${#COMPREPLY[@]} > 0 )) || _kestrl4_files -d "$cur"
      ;;
    *) _kestrl4_files -f "$cur" ;;
  esac
}

complete -F _kestrl4 kestrl4
