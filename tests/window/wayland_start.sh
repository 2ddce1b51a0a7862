#!/bin/sh
# Starts each window program on a headless Wayland compositor (weston's
# headless back end) through the toolkit's Wayland plugin, and follows the
# program's side of the protocol: its toplevel is titled "Form1", the
# compositor's first configure is acknowledged and a buffer is attached and
# committed to the window's surface, so the window is mapped. The program is
# then ended and must still have been running (no crash after mapping).
# A headless compositor has no input devices to press Exit or a close box
# with, so the test ends the program with SIGTERM.
#
# Usage: wayland_start.sh PROGRAM...
# Exits 77 (skipped) when weston or the toolkit's Wayland plugin is missing.
set -eu

. "$(dirname "$0")/x_session.sh"
require_tools weston
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
if ! ls "$plugins"/platforms/libqwayland-*.so >/dev/null 2>&1; then
  echo "skipped: the toolkit's Wayland plugin (qt6-wayland) is not installed"
  exit 77
fi
enter_scratch_folder
runtime=$work/runtime
mkdir -m 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
socket=pairstat-wayland

weston --backend=headless-backend.so --socket="$socket" --idle-time=0 >weston.log 2>&1 &
compositor=$!
trap 'kill "$compositor" 2>/dev/null; wait "$compositor" 2>/dev/null; rm -rf "$work"' EXIT
# Bounded waits on states, generous for a loaded machine.
if ! wait_until 60 test -S "$runtime/$socket"; then
  echo "weston did not start:"
  cat weston.log
  exit 1
fi

# mapped LOG: whether the client's protocol log shows Form1's surface
# configured and given a buffer after that.
mapped() {
  awk '
    /-> xdg_toplevel@[0-9]+\.set_title\("Form1"\)/ { titled = 1 }
    titled && /-> xdg_surface@[0-9]+\.ack_configure\(/ { configured = 1 }
    configured && /-> wl_surface@[0-9]+\.attach\(wl_buffer@/ { attached = 1 }
    attached && /-> wl_surface@[0-9]+\.commit\(\)/ { found = 1; exit }
    END { exit !found }' "$1"
}

mapped_or_ended() { mapped "$1" || ! kill -0 "$2" 2>/dev/null; }

failed=0
for program; do
  name=$(basename "$program")
  QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=$socket WAYLAND_DEBUG=client "$program" 2>"$name.log" &
  pid=$!
  # Until it has mapped its window, or has ended without.
  wait_until 60 mapped_or_ended "$name.log" "$pid" || true
  if ! mapped "$name.log"; then
    echo "FAIL $name mapped no window on Wayland:"
    grep -v '^\[' "$name.log" | tail -20
    kill "$pid" 2>/dev/null || true
    failed=1
    continue
  fi
  if ! kill -TERM "$pid" 2>/dev/null; then
    echo "FAIL $name ended by itself after mapping its window"
    failed=1
    continue
  fi
  status=0
  wait "$pid" || status=$?
  if [ "$status" -ne 143 ]; then
    echo "FAIL $name ended with status $status, not by the signal"
    failed=1
    continue
  fi
  echo "$name mapped its window on Wayland"
done
exit $failed
