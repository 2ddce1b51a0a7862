#!/usr/bin/env bash
# descriptor_limit_test.sh PAIRSTAT
# Runs pairstat with ever fewer free file descriptors: each run either
# writes the report or ends with one message line and exit status 1, and
# never leaves a temporary file behind. A data path that is not ASCII is
# converted to code page 932 by the program's own table, which takes no
# descriptor: it runs wherever the same path in ASCII runs.
set -u
pairstat=$(realpath "$1")
if ldd "$pairstat" 2>/dev/null | grep -q libasan; then
  echo "skipped: the sanitizers' run-time needs descriptors of its own"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'h\r\nh\r\n0\r\n1 2\r\n2 1\r\n-1\r\n' >"$work/data.txt"
cp "$work/data.txt" "$work/データ.txt"
too_many='pairstat: ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます.'
passed=0 failed=0
fail() { failed=$((failed + 1)); echo "FAIL $*"; }

# run LIMIT DATA: pairstat moment DATA report.txt with descriptors 0, 1 and
# 2 open and no descriptor numbered LIMIT or above; sets status, message,
# leftovers.
run() {
  rm -f "$work/report.txt" "$work"/.pairstat-*
  (
    cd "$work" || exit 99
    for fd in /proc/$BASHPID/fd/*; do
      fd=${fd##*/}
      [ "$fd" -gt 2 ] && eval "exec $fd>&-"
    done
    ulimit -n "$1" && exec "$pairstat" moment "$2" report.txt
  ) 2>"$work/stderr.txt"
  status=$?
  message=$(cat "$work/stderr.txt")
  leftovers=$(find "$work" -name '.pairstat-*' | wc -l)
}

# The message line (then the detail line, where and what to change) and
# status 1 without a report, or a report; no temporary file.
well_ended() {
  [ "$leftovers" -eq 0 ] && { { [ $status -eq 0 ] && [ -s "$work/report.txt" ]; } ||
    { [ $status -eq 1 ] && [[ "$message" =~ ^pairstat:\ [^$'\n']+($'\n'pairstat:\ [^$'\n']+)?$ ]] &&
      [ ! -e "$work/report.txt" ]; }; }
}

# With the fewest descriptors the loader cannot even open the libraries.
loader_failed() { [ $status -eq 127 ] && [[ "$message" == *"error while loading shared libraries"* ]]; }

for limit in 3 4 5 6 7 8 9 10 16; do
  run $limit data.txt
  loader_failed && continue
  ascii_status=$status
  if well_ended; then passed=$((passed + 1)); else fail "data.txt with $limit descriptors: exit $status, $leftovers temporary files, stderr: $message"; fi

  run $limit データ.txt
  loader_failed && continue
  if well_ended && [ $status -eq $ascii_status ] && { [ $status -eq 0 ] || [ "${message%%$'\n'*}" = "$too_many" ]; }; then
    passed=$((passed + 1))
  else
    fail "データ.txt with $limit descriptors: exit $status where data.txt ends with $ascii_status, $leftovers temporary files, stderr: $message (expected a report or: $too_many)"
  fi
done
# With plenty of descriptors the run succeeds.
[ -s "$work/report.txt" ] || fail "no report with 16 descriptors"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ] && [ $passed -ge 8 ]
