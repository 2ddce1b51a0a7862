#!/usr/bin/env bash
# manual_test.sh PAGE...: each manual page renders without a warning from
# man or groff, and names its program.
set -uo pipefail
failed=0
# pairstat(1)'s examples each on a line of their own, and text that roff
# would take for a request (a line that starts with ".") as written.
renders_as_written() {
  local example
  for example in "pairstat moment --json measurements.txt | jq .test.p_value" \
    "pairstat moment measurements.txt - | iconv -f CP932 -t UTF-8"; do
    grep -qxF "           $example" <<<"$1" || { echo "FAIL pairstat: the example is not a line: $example"; return 1; }
  done
  grep -qF -- "-9999, -1e5, ..., -1e38," <<<"$(tr -s ' \n' ' ' <<<"$1")" ||
    { echo "FAIL pairstat: \"...\" is not rendered as written"; return 1; }
}
for page in "$@"; do
  name=$(basename "$page" .1.gz)
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l "$page" 2>&1 >/dev/null)
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
  if [ -n "$warnings" ]; then
    echo "FAIL $name: $warnings"; failed=1
  elif ! grep -q "^NAME" <<<"$text" || ! grep -q "^       $name - " <<<"$text"; then
    echo "FAIL $name: no NAME section for $name"; failed=1
  elif grep -qE '^ {7,}[0-9]+\. ' <<<"$text"; then
    # A source line that starts with ". " is a numbered list item to scdoc.
    echo "FAIL $name: a numbered list nobody wrote: $(grep -E '^ {7,}[0-9]+\. ' <<<"$text")"; failed=1
  elif [ "$name" = pairstat ] && ! renders_as_written "$text"; then
    failed=1
  else
    echo "$name(1): $(wc -l <<<"$text") lines, no warnings"
  fi
done
exit $failed
