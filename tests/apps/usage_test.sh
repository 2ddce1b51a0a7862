#!/usr/bin/env bash
# usage_test.sh PAIRSTAT: exit codes and output of the command line itself.
set -u
pairstat=$1
passed=0 failed=0
check() {  # check NAME EXPECTED_STATUS STDOUT_PATTERN STDERR_PATTERN -- ARGS...
  local name=$1 want=$2 out_pattern=$3 err_pattern=$4
  shift 5
  local out err status
  out=$("$pairstat" "$@" 2>/tmp/usage-err.$$); status=$?
  err=$(cat /tmp/usage-err.$$); rm -f /tmp/usage-err.$$
  if [ $status -eq "$want" ] && [[ "$out" =~ $out_pattern ]] && [[ "$err" =~ $err_pattern ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $name: status $status (want $want)"; echo "  stdout: $out"; echo "  stderr: $err"
  fi
}
u=$'\nusage: pairstat rank\|moment DATA REPORT$'  # the usage line closes every usage error
check help 0 '^usage: pairstat rank\|moment DATA REPORT' '^$' -- --help
check version 0 '^pairstat [0-9]+\.[0-9]+\.[0-9]+$' '^$' -- --version
check no_arguments 2 '^$' "^pairstat: no mode given: rank or moment$u" --
check unknown_mode 2 '^$' "^pairstat: unknown mode 'median': rank or moment$u" -- median a b
check unknown_option 2 '^$' "^pairstat: unrecognised option '--verbose'$u" -- --verbose
check too_few 2 '^$' "^pairstat: moment takes two file names, DATA and REPORT, not 1$u" -- moment a
check too_many 2 '^$' "^pairstat: rank takes two file names, DATA and REPORT, not 3$u" -- rank a b c
check help_with_more 2 '^$' "^pairstat: unrecognised option '--help'$u" -- --help x
check missing_folder 1 '^$' '^pairstat: 不正なﾌｧｲﾙ名です\.$' -- moment /nonexistent/folder-is-there-not/x.txt /tmp/r.txt
check missing_file 1 '^$' '^pairstat: ﾌｧｲﾙが見つかりません\.$' -- rank /tmp/pairstat-no-such-file-$$.txt /tmp/r.txt
# --json: DATA and an optional REPORT; a failure prints nothing on standard output.
sample=${0%/*}/inference/three.dat
check json_no_data 2 '^$' "^pairstat: rank --json takes DATA and, if a report is wanted, REPORT, not 0 file names$u" -- rank --json
check json_too_many 2 '^$' "^pairstat: moment --json takes DATA and, if a report is wanted, REPORT, not 3 file names$u" -- moment --json a b c
check json_object 0 '^\{.*"program": "momentpair",.*"notes": \[' '^$' -- moment --json "$sample"
check json_failure 1 '^$' '^pairstat: ﾌｧｲﾙが見つかりません\.$' -- rank --json /tmp/pairstat-no-such-file-$$.txt
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
