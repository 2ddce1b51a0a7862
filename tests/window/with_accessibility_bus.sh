#!/bin/sh
# Runs a Qt Test program on a virtual X server with a session bus and the
# assistive-technology bus, so that the toolkit's bridge is active and its
# accessibility events can be observed.
#
# Usage: with_accessibility_bus.sh PROGRAM [TEST FUNCTIONS...]
# Exits 77 (skipped) when Xvfb, xauth, dbus-run-session, dbus-send or the
# bus launcher is missing.
set -eu

launcher=/usr/libexec/at-spi-bus-launcher
. "$(dirname "$0")/x_session.sh"
require_tools Xvfb xauth mcookie dbus-run-session dbus-send "$launcher"
program=$(absolute "$1")
shift
enter_scratch_folder
cat >session.sh <<EOF2
. "$here/session_steps.sh"
$launcher --launch-immediately &
bus=\$!
# The toolkit's bridge asks the session bus for this one's address at start.
bus_ready() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress
}
wait_until 60 bus_ready || { echo "the assistive-technology bus did not start"; exit 1; }
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "\$@"
status=\$?
kill \$bus 2>/dev/null || true
exit \$status
EOF2
with_x_server 1024x768x24 dbus-run-session -- sh session.sh "$program" "$@"
