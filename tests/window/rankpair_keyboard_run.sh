#!/bin/sh
# Runs the real rankpair on a virtual X server as a person would with the
# keyboard alone: types the data file's name into the focused input field,
# Tab, the report's name, Tab to OK, Enter; after the run the focus is on
# Exit, so a second Enter ends the program. The report must then equal the
# golden one byte for byte.
#
# Usage: rankpair_keyboard_run.sh RANKPAIR DATA_FOLDER
# Exits 77 (skipped) when xvfb-run or xdotool is missing.
set -eu

. "$(dirname "$0")/x_session.sh"
require_tools xvfb-run xdotool
rankpair=$(absolute "$1")
data=$(cd "$2" && pwd)

enter_scratch_folder
cp "$data/rank_small.dat" .

# Inside the X server: start the program, wait for its window, then type.
cat >session.sh <<'EOF'
set -eu
QT_QPA_PLATFORM=xcb "$1" &
program=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 0.5
xdotool type --delay 20 rank_small.dat
xdotool key Tab
xdotool type --delay 20 rank_small.out
xdotool key Tab Return
sleep 0.5
xdotool key Return
for _ in $(seq 100); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$program" 2>/dev/null; then
  echo "rankpair did not end after Enter on Exit"
  kill "$program"
  exit 1
fi
wait "$program"
EOF
xvfb-run -a -s "-screen 0 1024x768x24" sh session.sh "$rankpair"

if ! cmp rank_small.out "$data/rank_small.golden"; then
  echo "report differs from $data/rank_small.golden:"
  diff "$data/rank_small.golden" rank_small.out || true
  exit 1
fi
echo "report matches $data/rank_small.golden"
