#!/bin/sh
# Runs the real rankpair on a virtual X server from the keyboard alone, then
# looks at what the run left: Ctrl+R opens the report's window (captioned
# with the report's path), Esc closes it; Ctrl+G opens the plot, Esc closes
# it; Form1 has the focus back on Exit each time, so a last Enter ends the
# program. The report must equal the golden one byte for byte.
#
# Usage: rankpair_result_views.sh RANKPAIR DATA_FOLDER
# Exits 77 (skipped) when xvfb-run or xdotool is missing.
set -eu

. "$(dirname "$0")/x_session.sh"
require_tools xvfb-run xdotool
rankpair=$(absolute "$1")
data=$(cd "$2" && pwd)

enter_scratch_folder
cp "$data/rank_small.dat" .

# Inside the X server: start the program, run it, open and close each view.
cat >session.sh <<'EOF2'
set -eu
QT_QPA_PLATFORM=xcb "$1" &
program=$!
fail() {
  echo "$1"
  kill "$program" 2>/dev/null || true
  exit 1
}
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 0.5
xdotool type --delay 20 rank_small.dat
xdotool key Tab
xdotool type --delay 20 rank_small.out
xdotool key Tab Return
sleep 0.5
# A view is a window captioned with the report's full path.
caption="^$(pwd)/rank_small.out\$"
for key in ctrl+r ctrl+g; do
  xdotool key "$key"
  view=$(timeout 10 xdotool search --sync --onlyvisible --name "$caption" | head -n 1) || fail "$key opened no view"
  for _ in $(seq 50); do
    [ "$(xdotool getwindowfocus 2>/dev/null || echo none)" = "$view" ] && break
    sleep 0.1
  done
  [ "$(xdotool getwindowfocus 2>/dev/null || echo none)" = "$view" ] || fail "the view of $key did not take the keyboard"
  xdotool key Escape
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "$caption" >/dev/null 2>&1 || break
    sleep 0.1
  done
  xdotool search --onlyvisible --name "$caption" >/dev/null 2>&1 && fail "Esc did not close the view of $key"
  for _ in $(seq 50); do
    [ "$(xdotool getwindowfocus 2>/dev/null || echo none)" = "$window" ] && break
    sleep 0.1
  done
  [ "$(xdotool getwindowfocus 2>/dev/null || echo none)" = "$window" ] || fail "Form1 did not get the keyboard back"
  sleep 0.2
done
xdotool key Return
for _ in $(seq 100); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "rankpair did not end after Enter on Exit"
wait "$program"
EOF2
xvfb-run -a -s "-screen 0 1024x768x24" sh session.sh "$rankpair"

if ! cmp rank_small.out "$data/rank_small.golden"; then
  echo "report differs from $data/rank_small.golden:"
  diff "$data/rank_small.golden" rank_small.out || true
  exit 1
fi
echo "both views opened and closed from the keyboard; report matches $data/rank_small.golden"
