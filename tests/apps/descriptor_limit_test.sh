#!/usr/bin/env bash
# descriptor_limit_test.sh PAIRSTAT
# Runs pairstat with ever fewer free file descriptors: each run either
# writes the report or ends with one message line and exit status 1, and
# never leaves a temporary file behind.
set -u
pairstat=$1
if ldd "$pairstat" 2>/dev/null | grep -q libasan; then
  echo "skipped: the sanitizers' run-time needs descriptors of its own"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'h\r\nh\r\n0\r\n1 2\r\n2 1\r\n-1\r\n' >"$work/data.txt"
passed=0 failed=0
for limit in 4 5 6 7 8 9 10 16; do
  rm -f "$work/report.txt" "$work"/.pairstat-*
  (cd "$work" && ulimit -n $limit && exec "$pairstat" moment data.txt report.txt) 2>"$work/stderr.txt"
  status=$?
  leftovers=$(find "$work" -name '.pairstat-*' | wc -l)
  message=$(cat "$work/stderr.txt")
  # With the fewest descriptors the loader cannot even open the libraries
  # (how many are taken already depends on who started the test).
  [ $status -eq 127 ] && [[ "$message" == *"error while loading shared libraries"* ]] && continue
  if [ "$leftovers" -eq 0 ] && { { [ $status -eq 0 ] && [ -s "$work/report.txt" ]; } ||
     { [ $status -eq 1 ] && [[ "$message" =~ ^pairstat:\ [^$'\n']+$ ]] && [ ! -e "$work/report.txt" ]; }; }; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL with $limit descriptors: exit $status, $leftovers temporary files, stderr: $message"
  fi
done
# With plenty of descriptors the run succeeds.
[ -s "$work/report.txt" ] || { failed=$((failed + 1)); echo "FAIL: no report with 16 descriptors"; }
echo "$passed passed, $failed failed"
[ $failed -eq 0 ] && [ $passed -ge 4 ]
