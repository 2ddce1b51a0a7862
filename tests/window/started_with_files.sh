#!/bin/sh
# Starts the real rankpair on a virtual X server as a file manager does,
# from its menu entry's Exec line with %f replaced by a data file whose name
# holds a blank and Japanese, and as `rankpair DATA REPORT` from a shell.
# The fields then hold the files: after the first start only the report's
# name is typed, after the second nothing; Tab to OK and Enter run it, and
# the report must equal the golden one byte for byte after its first line,
# which names the data file as the field held it.
#
# Usage: started_with_files.sh RANKPAIR DESKTOP_ENTRY DATA_FOLDER
# Exits 77 (skipped) when Xvfb, xauth or xdotool is missing.
set -eu

. "$(dirname "$0")/x_session.sh"
require_tools Xvfb xauth mcookie xdotool
rankpair=$(absolute "$1")
entry=$(absolute "$2")
data=$(cd "$3" && pwd)

enter_scratch_folder
mkdir "データ 1"
cp "$data/rank_small.dat" "データ 1/rank small.dat"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
case "$exec_line" in
  *" %f") ;;
  *) echo "FAIL the menu entry's Exec line hands no file: $exec_line"; exit 1 ;;
esac

tail -n +2 "$data/rank_small.golden" >golden-body
printf '%s\r\n' "データファイル = $PWD/データ 1/rank small.dat" | iconv -f UTF-8 -t CP932 >first-line-menu
printf '%s\r\n' "データファイル = データ 1/rank small.dat" | iconv -f UTF-8 -t CP932 >first-line-shell

cat >session.sh <<'EOF2'
set -eu
. "$2"
# same_report REPORT FIRST_LINE: the report is there, with that first line
# and the golden body.
same_report() {
  [ -f "$1" ] && head -n 1 "$1" | cmp -s - "$2" && tail -n +2 "$1" | cmp -s - golden-body
}
# start_and_run REPORT FIRST_LINE TYPED PROGRAM ARGUMENTS...: waits for
# Form1, types TYPED into the report field when it is not empty, presses OK
# from the keyboard and waits for REPORT, then ends the program with Enter
# on Exit.
start_and_run() {
  report=$1 first=$2 typed=$3
  shift 3
  QT_QPA_PLATFORM=xcb "$@" &
  program=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
  xdotool windowfocus --sync "$window"
  wait_until 60 focused "$window" || fail "Form1 did not get the keyboard"
  xdotool key Tab
  [ -z "$typed" ] || xdotool type --delay 20 "$typed"
  xdotool key Tab Return
  wait_until 60 same_report "$report" "$first" || fail "the run left no report $report equal to the golden one"
  xdotool key Return
  wait_until 60 ended || fail "rankpair did not end after Enter on Exit"
  wait "$program"
}
data="$PWD/データ 1/rank small.dat"
# As the desktop starts it: the Exec line's program, %f the file's path.
start_and_run from-menu.out first-line-menu from-menu.out "$1" "$data"
start_and_run "データ 1/from shell.out" first-line-shell "" "$1" "データ 1/rank small.dat" "データ 1/from shell.out"
EOF2
with_x_server 1024x768x24 sh session.sh "$rankpair" "$here/session_steps.sh"
echo "the fields took the files the program was started with"
