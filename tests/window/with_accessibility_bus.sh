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
. "$(dirname "$0")/x_session.sh"
require_tools xvfb-run dbus-run-session "$launcher"
program=$(absolute "$1")
shift
enter_scratch_folder
cat >session.sh <<EOF2
$launcher --launch-immediately &
bus=\$!
sleep 1
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "\$@"
status=\$?
kill \$bus 2>/dev/null || true
exit \$status
EOF2
dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24" sh session.sh "$program" "$@"
