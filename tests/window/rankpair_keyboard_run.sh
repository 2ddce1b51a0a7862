#!/bin/sh
# Runs the real rankpair on a virtual X server as a person would with the
# keyboard alone: types the data file's name into the focused input field,
# Tab, the report's name, Tab to OK, Enter; after the run the focus is on
# Exit, so a second Enter ends the program. The report must then equal the
# golden one byte for byte.
#
# Usage: rankpair_keyboard_run.sh RANKPAIR DATA_FOLDER
# Exits 77 (skipped) when Xvfb, xauth or xdotool is missing.
set -eu

. "$(dirname "$0")/x_session.sh"
require_tools Xvfb xauth mcookie xdotool
rankpair=$(absolute "$1")
data=$(cd "$2" && pwd)

enter_scratch_folder
cp "$data/rank_small.dat" .

# Inside the X server: start the program, wait for its window, then type.
# Every wait is on a state the program shows, bounded only to fail.
cat >session.sh <<'EOF2'
set -eu
. "$2"
QT_QPA_PLATFORM=xcb "$1" &
program=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
xdotool windowfocus --sync "$window"
wait_until 60 focused "$window" || fail "Form1 did not get the keyboard"
xdotool type --delay 20 rank_small.dat
# The name has a completion, so Tab is pressed with its list shown, however
# soon the folder is listed; the report's name typed after it must still
# reach 出力ファイル.
wait_until 60 list_shown || fail "no completion list came up for rank_small.dat"
xdotool key Tab
xdotool type --delay 20 rank_small.out
xdotool key Tab Return
# The run writes the report and moves the focus to Exit before it takes
# another key, so once the report is there the next Return reaches Exit.
wait_until 60 cmp -s rank_small.out "$3" || fail "the run left no report equal to $3"
xdotool key Return
wait_until 60 ended || fail "rankpair did not end after Enter on Exit"
wait "$program"
EOF2
with_x_server 1024x768x24 sh session.sh "$rankpair" "$here/session_steps.sh" "$data/rank_small.golden"

if ! cmp rank_small.out "$data/rank_small.golden"; then
  echo "report differs from $data/rank_small.golden:"
  diff "$data/rank_small.golden" rank_small.out || true
  exit 1
fi
echo "report matches $data/rank_small.golden"
