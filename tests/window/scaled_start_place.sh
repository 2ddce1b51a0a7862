#!/bin/sh
# Starts the real rankpair at scale factor 2 on a 1280 × 800 virtual screen,
# where its place (200, 106) with its 435 × 300 would reach 6 pixels past the
# bottom: the window must start moved up just that far, at (200, 100), its
# size kept (in the screen's pixels: 400, 200 and 870 × 600). Without a
# window manager there is no frame, so the window's own rectangle is the one.
#
# Usage: scaled_start_place.sh RANKPAIR
# Exits 77 (skipped) when xvfb-run or xdotool is missing.
set -eu

. "$(dirname "$0")/x_session.sh"
require_tools xvfb-run xdotool
rankpair=$(absolute "$1")

enter_scratch_folder
cat >session.sh <<'EOF2'
set -eu
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 "$1" &
program=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
sleep 0.5
xdotool getwindowgeometry --shell "$window" >geometry.txt
kill "$program"
wait "$program" 2>/dev/null || true
EOF2
xvfb-run -a -s "-screen 0 1280x800x24" sh session.sh "$rankpair"
. ./geometry.txt
if [ "$X,$Y ${WIDTH}x$HEIGHT" != "400,200 870x600" ]; then
  echo "window at $X,$Y ${WIDTH}x$HEIGHT, not at 400,200 870x600"
  exit 1
fi
echo "window moved to fit: $X,$Y ${WIDTH}x$HEIGHT"
