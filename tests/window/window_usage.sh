#!/bin/sh
# A window program handed more than two files, or an option, shows no
# window: it prints its usage on standard error and exits with 2.
#
# Usage: window_usage.sh PROGRAM...
set -eu
err=$(mktemp)
trap 'rm -f "$err"' EXIT
failed=0
for program; do
  name=$(basename "$program")
  for arguments in "a b c" "--help" "a.txt -x"; do
    status=0
    # shellcheck disable=SC2086 # the arguments are split on purpose
    "$program" $arguments 2>"$err" >/dev/null || status=$?
    # (the toolkit may add a notice of its own, such as a missing XDG_RUNTIME_DIR)
    if [ "$status" -ne 2 ] || ! grep -qxF "usage: $name [DATA [REPORT]]" "$err"; then
      echo "FAIL $name $arguments: status $status, said: $(cat "$err")"
      failed=1
    fi
  done
done
[ $failed -eq 0 ] && echo "wrong arguments end each program with its usage"
exit $failed
