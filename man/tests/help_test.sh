#!/usr/bin/env bash
# The man page PAGE against the --help of each PROGRAM it documents, so that
# neither changes without the other:
#   the usage line of every --help is a line of the SYNOPSIS, choices
#   included;
#   the options --help lists (with the name of their value) are those of
#   the page's OPTIONS section, or, for a tool of commands, the commands of
#   its --help are the subsections of COMMANDS and the options of each
#   command's --help those of its subsection, and the keys of a command
#   that lists its keys the keys of its subsection;
#   every environment variable --help names is an .Ev of the page.
#
#   help_test.sh PAGE PROGRAM...
set -uo pipefail
source "$(dirname "$0")/pages.sh"
page=$1
shift
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

synopsis=$(page_synopsis "$page")
[[ -n $synopsis ]] || fail "$page: no SYNOPSIS"

# The usage of a --help text as one line: "kestrl4 list DIR [--format ...]".
usage_of() {
  sed -n '/^Usage:/,/^$/p' <<<"$1" | tr -s ' \n' '  ' | sed 's/^Usage: //; s/ $//'
}

# The options of a --help text, each line "  --name VALUE  what it does".
options_of() {
  sed -n 's/^  \(--[a-z0-9-]*\)\( [A-Z][A-Z0-9_]*\)\{0,1\}\(  .*\)\{0,1\}$/\1\2/p' <<<"$1" | sort
}

# The keys of a --help text's "Keys:" lines, "  Enter or A  what it does"
# or "  Up, Down    ...", one key a line.
keys_of() {
  sed -n '/^Keys:$/,/^$/s/^  \([^ ].*\)$/\1/p' <<<"$1" | sed 's/  .*//; s/ or /\n/g; s/, /\n/g'
}

# Whether two lists, one item a line, hold the same items; else says which
# of them only one holds.
same_items() {
  local what=$1 from_help from_page
  from_help=$(sort <<<"$2" | sed '/^$/d')
  from_page=$(sort <<<"$3" | sed '/^$/d')
  if [[ $from_help != "$from_page" ]]; then
    local help_only page_only
    help_only=$(comm -23 <(echo "$from_help") <(echo "$from_page") | paste -sd' ')
    page_only=$(comm -13 <(echo "$from_help") <(echo "$from_page") | paste -sd' ')
    fail "$what:${help_only:+ only in --help: $help_only;}${page_only:+ only in $page: $page_only}"
  fi
}

check_usage() {
  local what=$1 usage
  usage=$(usage_of "$2")
  if [[ -z $usage ]]; then
    fail "$what: --help has no usage line"
  elif ! grep -qxF -- "$usage" <<<"$synopsis"; then
    fail "$what: the usage '$usage' is no line of the SYNOPSIS of $page:"$'\n'"$synopsis"
  fi
}

# Variables such as KESTRL4_MOUSE or NAME=value; a family KESTRL4_DRIVE_A ..
# KESTRL4_DRIVE_Z is found by its first member.
check_environment() {
  local what=$1 name
  for name in $(grep -oE '\b[A-Z][A-Z0-9]*(_[A-Z0-9]+)+\b|\b[A-Z][A-Z0-9_]{2,}=' <<<"$2" | tr -d = | sort -u); do
    if [[ $name =~ ^(.*_)[A-Z]$ ]]; then name=${BASH_REMATCH[1]}A; fi
    grep -qE "^\.It Ev $name( |$)" "$page" || fail "$what: --help names $name, which the ENVIRONMENT of $page does not"
  done
}

for program in "$@"; do
  name=${program##*/}
  help=$("$program" --help) || fail "$name --help ends with status $?"
  check_environment "$name" "$help"
  # A tool of commands has a usage for each command instead of its own.
  if grep -q '^Commands:$' <<<"$help"; then
    commands=$(sed -n '/^Commands:$/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p' <<<"$help")
    [[ -n $commands ]] || fail "$name --help lists no command"
    same_items "$name: the commands" "$commands" "$(page_subsections "$page" COMMANDS)"
    for command in $commands; do
      command_help=$("$program" "$command" --help) || fail "$name $command --help ends with status $?"
      check_usage "$name $command" "$command_help"
      same_items "$name $command: the options" "$(options_of "$command_help")" \
                 "$(page_options "$page" COMMANDS "$command")"
      if grep -q '^Keys:$' <<<"$command_help"; then
        same_items "$name $command: the keys" "$(keys_of "$command_help")" "$(page_keys "$page" COMMANDS "$command")"
      fi
    done
  else
    check_usage "$name" "$help"
    same_items "$name: the options" "$(options_of "$help")" "$(page_options "$page" OPTIONS)"
  fi
done
if (( failed == 0 )); then echo "$page matches the --help of: ${*##*/}"; fi
exit $failed
