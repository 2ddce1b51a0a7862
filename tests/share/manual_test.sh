#!/usr/bin/env bash
# manual_test.sh PAGE...: each manual page renders without a warning from
# man or groff, and names its program.
set -uo pipefail
failed=0
for page in "$@"; do
  name=$(basename "$page" .1.gz)
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l "$page" 2>&1 >/dev/null)
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
  if [ -n "$warnings" ]; then
    echo "FAIL $name: $warnings"; failed=1
  elif ! grep -q "^NAME" <<<"$text" || ! grep -q "^       $name - " <<<"$text"; then
    echo "FAIL $name: no NAME section for $name"; failed=1
  else
    echo "$name(1): $(wc -l <<<"$text") lines, no warnings"
  fi
done
exit $failed
