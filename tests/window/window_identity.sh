#!/bin/sh
# window_identity.sh DESKTOP_DIR PROGRAM...: on a virtual X server, each
# window program's window carries the class that its desktop entry's
# StartupWMClass names, the program's title as its icon text and a 32 × 32
# icon, while its caption stays "Form1".
# Exits 77 (skipped) when Xvfb, xauth, xdotool or xprop is missing.
set -eu
. "$(dirname "$0")/x_session.sh"
require_tools Xvfb xauth mcookie xdotool xprop
desktop=$1
shift
cat >"${TMPDIR:-/tmp}/window_identity.$$" <<'EOF2'
set -eu
desktop=$1
shift
failed=0
for program in "$@"; do
  name=$(basename "$program")
  wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop/$name.desktop")
  QT_QPA_PLATFORM=xcb "$program" &
  pid=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^Form1$' | head -n 1)
  props=$(xprop -id "$window" WM_CLASS WM_NAME _NET_WM_ICON_NAME)
  icon=$(xprop -id "$window" _NET_WM_ICON | head -n 1)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  want="WM_CLASS(STRING) = \"$name\", \"$wm_class\"
WM_NAME(STRING) = \"Form1\"
_NET_WM_ICON_NAME(UTF8_STRING) = \"$name\""
  if [ "$props" != "$want" ]; then
    printf 'FAIL %s: the window shows\n%s\nnot\n%s\n' "$name" "$props" "$want"
    failed=1
  fi
  case $icon in
    *"Icon (32 x 32)"*) ;;
    *) echo "FAIL $name: no 32 x 32 icon: $icon"; failed=1 ;;
  esac
done
exit $failed
EOF2
status=0
with_x_server 1024x768x24 sh "${TMPDIR:-/tmp}/window_identity.$$" "$desktop" "$@" || status=$?
rm -f "${TMPDIR:-/tmp}/window_identity.$$"
[ $status -eq 0 ] && echo "both windows name their program and carry its icon"
exit $status
