#!/bin/sh
# Starts the real rankpair at scale factor 2 on a 1280 × 800 virtual screen,
# where its place (200, 106) with its 435 × 300 would reach 6 pixels past the
# bottom: the window must start moved up just that far, at (200, 100), its
# size kept (in the screen's pixels: 400, 200 and 870 × 600). Without a
# window manager there is no frame, so the window's own rectangle is the one.
#
# Usage: scaled_start_place.sh RANKPAIR
# Exits 77 (skipped) when Xvfb, xauth or xdotool is missing.
set -eu

. "$(dirname "$0")/x_session.sh"
require_tools Xvfb xauth mcookie xdotool
rankpair=$(absolute "$1")

enter_scratch_folder
cat >session.sh <<'EOF2'
set -eu
. "$2"
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 "$1" &
program=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
# The place the window settles at: the fitted one, or after a bounded wait
# whatever it shows then.
fitted() {
  xdotool getwindowgeometry --shell "$window" >geometry.txt
  grep -qx 'X=400' geometry.txt && grep -qx 'Y=200' geometry.txt
}
wait_until 30 fitted || true
kill "$program"
wait "$program" 2>/dev/null || true
EOF2
with_x_server 1280x800x24 sh session.sh "$rankpair" "$here/session_steps.sh"
. ./geometry.txt
if [ "$X,$Y ${WIDTH}x$HEIGHT" != "400,200 870x600" ]; then
  echo "window at $X,$Y ${WIDTH}x$HEIGHT, not at 400,200 870x600"
  exit 1
fi
echo "window moved to fit: $X,$Y ${WIDTH}x$HEIGHT"
