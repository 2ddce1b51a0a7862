#!/usr/bin/env bash
# golden_test.sh PAIRSTAT GOLDEN_DIR
# Each case NAME.KIND.dat (KIND: rank or moment) is run as
# `pairstat KIND NAME.KIND.dat report.txt` in a scratch folder. NAME.KIND.report
# holds the report it must write, byte for byte, and NAME.KIND.warning the
# warning it must then print (else it prints nothing); NAME.KIND.err the
# message line it must print first on a failure, after which no report may
# exist, and NAME.KIND.detail the line that must follow it: where in the data
# file and what to change.
set -u
pairstat=$1
golden=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
for data in "$golden"/*.dat; do
  base=$(basename "$data" .dat)
  kind=${base##*.}
  cp "$data" "$work/$base.dat"
  rm -f "$work/report.txt"
  (cd "$work" && "$pairstat" "$kind" "$base.dat" report.txt 2>stderr.txt)
  status=$?
  if [ -f "$golden/$base.report" ]; then
    warning=/dev/null
    [ -f "$golden/$base.warning" ] && warning=$golden/$base.warning
    if [ $status -eq 0 ] && cmp -s "$warning" "$work/stderr.txt" && cmp -s "$golden/$base.report" "$work/report.txt"; then
      passed=$((passed + 1)); continue
    fi
    echo "FAIL $base: exit $status, stderr: $(cat "$work/stderr.txt")"
    [ -f "$work/report.txt" ] && diff <(iconv -f CP932 -t UTF-8 "$golden/$base.report") \
      <(iconv -f CP932 -t UTF-8 "$work/report.txt") | head -20
  else
    if [ $status -eq 1 ] && cmp -s <(cat "$golden/$base.err" "$golden/$base.detail") "$work/stderr.txt" &&
      [ ! -e "$work/report.txt" ]; then
      passed=$((passed + 1)); continue
    fi
    echo "FAIL $base: exit $status"
    echo "  expected: $(cat "$golden/$base.err" "$golden/$base.detail")"
    echo "  actual:   $(cat "$work/stderr.txt")"
    [ -e "$work/report.txt" ] && echo "  a report was left behind"
  fi
  failed=$((failed + 1))
done
echo "$passed passed, $failed failed"
[ $failed -eq 0 ] && [ $passed -gt 0 ]
