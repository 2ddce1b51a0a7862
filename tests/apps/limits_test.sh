#!/usr/bin/env bash
# limits_test.sh PAIRSTAT
# Runs pairstat under process limits and against a report whose reader goes
# away: each run ends with a report (exit 0) or with exit 1 and one line on
# standard error, never by a signal; the earlier report stays as it was and
# no temporary file is left behind.
set -u
pairstat=$1
sanitized=0
ldd "$pairstat" 2>/dev/null | grep -q libasan && sanitized=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
{
  printf 'h\r\nh\r\n0\r\n'
  for i in $(seq 1 999); do printf '%d %d\r\n' "$i" $((1000 - i)); done
  printf -- '-1\r\n'
} >big.txt
"$pairstat" moment big.txt expected-moment.txt && "$pairstat" rank big.txt expected-rank.txt ||
  { echo "FAIL: no report without limits"; exit 1; }
passed=0 failed=0
fail() { failed=$((failed + 1)); echo "FAIL $*"; }

# check NAME STATUS STDERR_PATTERN REPORT_AFTER (old|new) PROGRAM -- COMMAND...
check() {
  local name=$1 want=$2 pattern=$3 after=$4 program=$5
  shift 6
  printf 'the earlier report\r\n' >report.txt
  "$@" 2>stderr.txt
  local status=$? message
  message=$(cat stderr.txt)
  local leftovers
  leftovers=$(find . -name '.pairstat-*' | wc -l)
  local report=other
  cmp -s report.txt "expected-$program.txt" && report=new
  [ "$(cat report.txt)" = $'the earlier report\r' ] && report=old
  if [ "$status" -ne "$want" ] || ! [[ "$message" =~ $pattern ]] || [ "$leftovers" -ne 0 ] ||
     [ "$report" != "$after" ]; then
    fail "$name: exit $status (want $want), report $report (want $after), $leftovers temporary files, stderr: $message"
  else
    passed=$((passed + 1))
  fi
}

# The message line, then (but after running out of memory) the detail line.
message_lines='^pairstat: [^'$'\n'']+('$'\n''pairstat: [^'$'\n'']+)?$'
# The file size limit: the write fails with its error instead of SIGXFSZ.
# A small stack: nothing large lives there.
for program in rank moment; do
  check "file_size_limit $program" 1 '^pairstat: I/O ｴﾗｰ \(29\)'$'\n''pairstat: report.txt: ' old $program -- \
    bash -c 'ulimit -f 1; exec "$0" "$1" big.txt report.txt' "$pairstat" $program
  check "small_stack $program" 0 '^$' new $program -- \
    bash -c 'ulimit -s 160; exec "$0" "$1" big.txt report.txt' "$pairstat" $program
done

# A FIFO whose reader leaves after a few bytes: the write fails with its
# error instead of SIGPIPE. The reader makes the pipe's buffer one page, so
# that the report cannot all fit in it before the reader leaves.
mkfifo pipe
python3 - "$pairstat" <<'PYTHON' 2>stderr.txt
import fcntl, os, subprocess, sys
# A descriptor for both ends keeps the FIFO open without blocking.
both = os.open("pipe", os.O_RDWR)
fcntl.fcntl(both, 1031, 4096)  # F_SETPIPE_SZ
run = subprocess.Popen([sys.argv[1], "moment", "big.txt", "pipe"])
os.read(both, 10)  # the report has started
os.close(both)
sys.exit(run.wait())
PYTHON
status=$?
if [ $status -eq 1 ] && [[ "$(cat stderr.txt)" =~ ^pairstat:\ I/O\ ｴﾗｰ\ \(29\)$'\n'pairstat:\ pipe:\  ]]; then
  passed=$((passed + 1))
else
  fail "fifo_reader_leaves: exit $status, stderr: $(cat stderr.txt)"
fi

# Ever less address space: a report, or one line (the loader itself may
# fail first, before pairstat runs: status 127).
if [ $sanitized -eq 1 ]; then
  echo "skipped the address space limits: the sanitizers' run-time reserves address space of its own"
else
  for program in rank moment; do
    for limit in $(seq 2600 40 4800); do
      printf 'the earlier report\r\n' >report.txt
      (ulimit -v "$limit"; exec "$pairstat" "$program" big.txt report.txt) 2>stderr.txt
      status=$?
      message=$(cat stderr.txt)
      leftovers=$(find . -name '.pairstat-*' | wc -l)
      [ $status -eq 127 ] && [[ "$message" == *"error while loading shared libraries"* || \
                                 "$message" == *"cannot allocate"* ]] && continue
      if [ "$leftovers" -eq 0 ] && { [ $status -eq 0 ] ||
         { [ $status -eq 1 ] && [[ "$message" =~ $message_lines ]] && [ "$(cat report.txt)" = $'the earlier report\r' ]; }; }; then
        passed=$((passed + 1))
      else
        fail "$program with $limit KiB of address space: exit $status, $leftovers temporary files, stderr: $message"
      fi
    done
  done
fi
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
