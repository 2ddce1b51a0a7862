#!/bin/sh
# Runs the real rankpair on a virtual X server from the keyboard alone, then
# looks at what the run left: Ctrl+R opens the report's window (captioned
# with the report's path), Esc closes it; Ctrl+G opens the plot, Esc closes
# it; Form1 has the focus back on Exit each time, so a last Enter ends the
# program. The report must equal the golden one byte for byte.
#
# Usage: rankpair_result_views.sh RANKPAIR DATA_FOLDER
# Exits 77 (skipped) when Xvfb, xauth or xdotool is missing.
set -eu

. "$(dirname "$0")/x_session.sh"
require_tools Xvfb xauth mcookie xdotool
rankpair=$(absolute "$1")
data=$(cd "$2" && pwd)

enter_scratch_folder
cp "$data/rank_small.dat" .

# Inside the X server: start the program, run it, open and close each view.
# Every wait is on a state the program shows, bounded only to fail.
cat >session.sh <<'EOF2'
set -eu
. "$2"
QT_QPA_PLATFORM=xcb "$1" &
program=$!
shown() { xdotool search --onlyvisible --name "$1"; }
hidden() { ! xdotool search --onlyvisible --name "$1"; }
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
# The report offers its views once it is written.
wait_until 60 cmp -s rank_small.out "$3" || fail "the run left no report equal to $3"
# A view is a window captioned with the report's full path.
caption="^$(pwd)/rank_small.out\$"
for key in ctrl+r ctrl+g; do
  xdotool key "$key"
  wait_until 60 shown "$caption" || fail "$key opened no view"
  view=$(shown "$caption" | head -n 1)
  wait_until 60 focused "$view" || fail "the view of $key did not take the keyboard"
  xdotool key Escape
  wait_until 60 hidden "$caption" || fail "Esc did not close the view of $key"
  wait_until 60 focused "$window" || fail "Form1 did not get the keyboard back"
done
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
echo "both views opened and closed from the keyboard; report matches $data/rank_small.golden"
