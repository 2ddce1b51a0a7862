#!/usr/bin/env bash
# usage_test.sh PAIRSTAT: exit codes and output of the command line itself.
set -u
pairstat=$(realpath "$1")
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
# the usage lines close every usage error
u=$'\nusage: pairstat rank\|moment \[--\] DATA REPORT\n       pairstat rank\|moment --json \[--\] DATA \[REPORT\]\n       pairstat import \[--columns A,B\] \[--\] CSV DATA$'
check help 0 '^usage: pairstat rank\|moment \[--\] DATA REPORT' '^$' -- --help
check version 0 '^pairstat [0-9]+\.[0-9]+\.[0-9]+$' '^$' -- --version
check no_arguments 2 '^$' "^pairstat: no mode given: rank, moment or import$u" --
check unknown_mode 2 '^$' "^pairstat: unknown mode 'median': rank, moment or import$u" -- median a b
check unknown_option 2 '^$' "^pairstat: unrecognised option '--verbose'$u" -- --verbose
check too_few 2 '^$' "^pairstat: moment takes two file names, DATA and REPORT, not 1$u" -- moment a
check too_many 2 '^$' "^pairstat: rank takes two file names, DATA and REPORT, not 3$u" -- rank a b c
check help_with_more 2 '^$' "^pairstat: unrecognised option '--help'$u" -- --help x
check short_help 0 '^usage: pairstat rank\|moment \[--\] DATA REPORT' '^$' -- -h
check missing_folder 1 '^$' $'^pairstat: 不正なﾌｧｲﾙ名です\\.\npairstat: /nonexistent/folder-is-there-not/x.txt: パスの途中のフォルダがありません。フォルダ名を確かめてください$' -- moment /nonexistent/folder-is-there-not/x.txt /tmp/r.txt
check missing_file 1 '^$' $'^pairstat: ﾌｧｲﾙが見つかりません\\.\npairstat: /tmp/pairstat-no-such-file-[0-9]+.txt: このファイルはありません。名前を確かめてください$' -- rank /tmp/pairstat-no-such-file-$$.txt /tmp/r.txt

# Options come after the mode; "--" ends them, so a name may start with "-",
# and "-" alone as REPORT is standard output.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'h\r\nh\r\n-99\r\n1 2\r\n2 1\r\n3 3\r\n-99\r\n' > "$work/-data.txt"
cd "$work" || exit 1
check option_after_mode 2 '^$' "^pairstat: unrecognised option '-data.txt'$u" -- rank -data.txt -
cd - >/dev/null || exit 1
check option_of_another_mode 2 '^$' "^pairstat: unrecognised option '--columns'$u" -- rank --columns 1,2 a b
check option_without_value 2 '^$' "^pairstat: option '--columns' needs a value$u" -- import a b --columns
check columns_not_two 2 '^$' "^pairstat: --columns takes two columns, A,B, not '1'$u" -- import --columns 1 a b
check columns_joined 2 '^$' "^pairstat: --columns takes two columns, A,B, not '1'$u" -- import --columns=1 a b
check flag_with_value 2 '^$' "^pairstat: option '--json' takes no value$u" -- rank --json=yes a
check double_dash_twice 2 '^$' "^pairstat: rank takes two file names, DATA and REPORT, not 3$u" -- rank -- a -- b
check import_too_few 2 '^$' "^pairstat: import takes two file names, CSV and DATA, not 1$u" -- import a
(cd "$work" && "$pairstat" rank -- -data.txt report.txt) && [ -s "$work/report.txt" ] &&
  passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAIL double_dash: no report"; }
(cd "$work" && "$pairstat" rank -- -data.txt - > stdout.txt) && cmp -s "$work/report.txt" "$work/stdout.txt" &&
  [ ! -e "$work/-" ] && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAIL stdout: not the same report"; }
# A failed run writes nothing to standard output.
check stdout_failure 1 '^$' '^pairstat: ﾌｧｲﾙが見つかりません' -- rank "$work/none.txt" -
# A full standard output is the disk-full error, the detail naming "-".
if [ -w /dev/full ]; then
  "$pairstat" rank "$work/-data.txt" - >/dev/full 2>"$work/full.txt"
  status=$?
  if [ $status -eq 1 ] && [ "$(cat "$work/full.txt")" = "pairstat: I/O ｴﾗｰ (112)
pairstat: -: ディスクがいっぱいです。空きを作るか、別の場所に書いてください" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); echo "FAIL stdout_full: status $status, stderr: $(cat "$work/full.txt")"
  fi
fi
# Whatever goes to standard output is checked as it is written: help, the
# version, the JSON object.
if [ -w /dev/full ]; then
  for args in "--help" "--version" "moment --json ${0%/*}/inference/three.dat"; do
    # shellcheck disable=SC2086 # the arguments are words
    "$pairstat" $args >/dev/full 2>"$work/full.txt"
    status=$?
    if [ $status -eq 1 ] && [ "$(cat "$work/full.txt")" = "pairstat: I/O ｴﾗｰ (112)
pairstat: 標準出力: ディスクがいっぱいです。空きを作るか、別の場所に書いてください" ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1)); echo "FAIL $args >/dev/full: status $status, stderr: $(cat "$work/full.txt")"
    fi
  done
fi
# Input without end is refused within its bounds: /dev/zero as the data
# file (the timeout only guards against a hang).
timeout 60 "$pairstat" rank /dev/zero "$work/zero-report.txt" 2>"$work/zero.txt"; status=$?
if [ $status -eq 1 ] && [ "$(cat "$work/zero.txt")" = "pairstat: 範囲ﾁｪｯｸｴﾗｰ.
pairstat: /dev/zero:1: 見出しの行が 1 MB を超えています。行が改行で終わるデータファイルか確かめてください" ] &&
  [ ! -e "$work/zero-report.txt" ]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)); echo "FAIL dev_zero: status $status, stderr: $(cat "$work/zero.txt")"
fi
# --json: DATA and an optional REPORT (not standard output, which takes the
# object); a failure prints nothing on standard output.
sample=${0%/*}/inference/three.dat
check json_no_data 2 '^$' "^pairstat: rank --json takes DATA and, if a report is wanted, REPORT, not 0 file names$u" -- rank --json
check json_too_many 2 '^$' "^pairstat: moment --json takes DATA and, if a report is wanted, REPORT, not 3 file names$u" -- moment --json a b c
check json_report_on_stdout 2 '^$' "^pairstat: --json prints on standard output: REPORT cannot be -$u" -- rank --json "$sample" -
check json_of_import 2 '^$' "^pairstat: unrecognised option '--json'$u" -- import --json a b
check json_object 0 '^\{.*"program": "momentpair",.*"notes": \[' '^$' -- moment --json "$sample"
check json_after_files 0 '^\{.*"program": "rankpair",' '^$' -- rank "$sample" --json
check json_failure 1 '^$' '^pairstat: ﾌｧｲﾙが見つかりません' -- rank --json /tmp/pairstat-no-such-file-$$.txt
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
