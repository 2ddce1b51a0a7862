#!/bin/sh
# Runs a Qt Test program on a virtual X server with a session bus and the
# assistive-technology bus, so that the toolkit's bridge is active and its
# accessibility events can be observed.
#
# Usage: with_accessibility_bus.sh PROGRAM [TEST FUNCTIONS...]
# Exits 77 (skipped) when xvfb-run, dbus-run-session or the bus launcher is
# missing.
set -eu

launcher=/usr/libexec/at-spi-bus-launcher
for tool in xvfb-run dbus-run-session "$launcher"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/session.sh" <<EOF2
$launcher --launch-immediately &
bus=\$!
sleep 1
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "\$@"
status=\$?
kill \$bus 2>/dev/null || true
exit \$status
EOF2
dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24" sh "$work/session.sh" "$@"
