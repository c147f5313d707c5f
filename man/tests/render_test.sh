#!/usr/bin/env bash
# Renders each man page with mandoc and with man (groff) and fails on any
# message of either: mandoc's warnings and errors (its style hints, such as
# a reference to a page not installed yet, are left out), and every warning
# groff knows.
#
#   render_test.sh PAGE...
set -uo pipefail
failed=0
for page in "$@"; do
  messages=$(mandoc -T lint -W warning "$page" 2>&1)
  status=$?
  messages+=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
  status=$(( status | $? ))
  if (( status != 0 )) || [[ -n $messages ]]; then
    echo "FAIL: $page renders with status $status:"
    echo "$messages"
    failed=1
  else
    echo "$page renders without warnings"
  fi
done
exit $failed
