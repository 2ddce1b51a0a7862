#!/bin/sh
# Runs a Qt Test program on a virtual X server of its own, on the toolkit's
# X platform, with xdotool at hand to type as a keyboard would.
#
# Usage: with_x_display.sh PROGRAM [TEST FUNCTIONS...]
# Exits 77 (skipped) when Xvfb, xauth or xdotool is missing.
set -eu

. "$(dirname "$0")/x_session.sh"
require_tools Xvfb xauth mcookie xdotool
program=$(absolute "$1")
shift
enter_scratch_folder
with_x_server 1024x768x24 env QT_QPA_PLATFORM=xcb "$program" "$@"
