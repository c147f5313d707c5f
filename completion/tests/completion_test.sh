#!/usr/bin/env bash
# The bash completion of kestrl4, run as bash runs it, against the man page:
# the commands of COMMANDS, each command's options, the choices its
# SYNOPSIS gives an option (after "--option ", "--option=" and as one word),
# directories for DIR, the backup folders of DIR for restore, file names for
# the other arguments and for a FILE, nothing for a number; an option's
# value is never taken for an argument.
#
#   completion_test.sh COMPLETION TOOL PAGE
set -uo pipefail
source "$(dirname "$0")/../../man/tests/pages.sh"
completion=$(realpath "$1")
tool=$(realpath "$2")
page=$(realpath "$3")
# shellcheck source=/dev/null
source "$completion"
passed=0
failed=0

# What the completion offers, sorted, when the words after the tool are the
# arguments, the last one the word under the cursor.
offers() {
  COMP_WORDS=("$tool" "$@")
  COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _kestrl4 2>/dev/null
  if (( ${#COMPREPLY[@]} > 0 )); then printf '%s\n' "${COMPREPLY[@]}" | sort; fi
}

# expect WHAT EXPECTED WORD...: the completion of the words offers exactly
# the lines of EXPECTED.
expect() {
  local what=$1 expected got
  expected=$(sed '/^$/d' <<<"$2" | sort)
  shift 2
  got=$(offers "$@")
  if [[ $got == "$expected" ]]; then
    passed=$(( passed + 1 ))
  else
    failed=$(( failed + 1 ))
    echo "FAIL: $what: 'kestrl4 $*' offers [$(paste -sd' ' <<<"$got")], not [$(paste -sd' ' <<<"$expected")]"
  fi
}

if complete -p kestrl4 2>/dev/null | grep -q -- '-F _kestrl4 '; then
  passed=$(( passed + 1 ))
else
  failed=$(( failed + 1 ))
  echo "FAIL: $completion registers no completion for kestrl4"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
"$tool" demo db >/dev/null && "$tool" backup db >/dev/null && "$tool" backup db >/dev/null || exit 1
mkdir db/misc other
touch notes.csv
backups=$(cd db && ls -d kestrl4-backup-*)
(( $(wc -l <<<"$backups") == 2 )) || { echo "FAIL: two backups should be in db: $backups"; exit 1; }

commands=$(page_subsections "$page" COMMANDS)
[[ -n $commands ]] || { echo "FAIL: $page has no commands"; exit 1; }
expect "the commands" "$commands"$'\n--help\n--version' ""
expect "the commands starting with r" "$(grep '^r' <<<"$commands")" r

for command in $commands; do
  options=$(page_options "$page" COMMANDS "$command")
  expect "the options of $command" "$(cut -d' ' -f1 <<<"$options")" "$command" --
  first=$(sed -n 's/^-\(-.\).*/\1/p' <<<"$options" | head -1)
  expect "the options of $command starting with $first" "$(grep -- "^$first" <<<"$options" | cut -d' ' -f1)" \
         "$command" "$first"
  expect "DIR of $command" $'db\nother' "$command" ""

  while read -r option value; do
    [[ -n ${value-} ]] || continue
    choices=$(page_choices "$page" "$option" "$command")
    if [[ -n $choices ]]; then
      expect "$command $option" "$choices" "$command" db "$option" ""
      expect "$command $option=" "$choices" "$command" db "$option" = ""
      letter=${choices:0:1}
      expect "$command $option=$letter" "$(grep "^$letter" <<<"$choices")" "$command" db "$option" = "$letter"
      expect "$command $option=$letter as one word" "$(grep "^$letter" <<<"$choices" | sed "s/^/$option=/")" \
             "$command" db "$option=$letter"
    elif [[ $value == FILE ]]; then
      expect "$command $option $value" $'db\nnotes.csv\nother' "$command" db "$option" ""
    else
      expect "$command $option $value" "" "$command" db "$option" ""
    fi
  done <<<"$options"
done

expect "the backups of DIR" "$backups" restore db ""
expect "the backups of DIR after options" "$backups" restore --help db ""
expect "the backups of DIR starting with kestrl4-" "$backups" restore db kestrl4-
expect "a backup by its path" "$(printf 'db/%s\n' $backups misc)" restore db db/
expect "no backups in a folder without any" "" restore other kestrl4-
expect "nothing after BACKUP" "" restore db "${backups%%$'\n'*}" ""
expect "nothing after DIR of backup" "" backup db ""
expect "EDITS after DIR" $'db\nnotes.csv\nother' apply db ""
expect "EDITS after DIR starting with n" "notes.csv" apply db n
expect "EDITS after DIR and an option's value" "notes.csv" apply --variant b db n
expect "EDITS after DIR and an option's value after =" "notes.csv" apply --variant = b db n
expect "EDITS after DIR after --" "notes.csv" apply -- db n
expect "DIR of review after a flag" $'db\nother' review --new ""
expect "nothing after DIR of review" "" review db ""
expect "nothing after DIR of review and a FILE option's value" "" review --edits notes.csv db ""
expect "nothing for an unknown command" "" frobnicate ""

echo "completion: $passed passed, $failed failed"
(( failed == 0 ))
