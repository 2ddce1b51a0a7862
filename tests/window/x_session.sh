# Sourced by the tests that drive a real window program on a virtual X
# server; sets LSAN_OPTIONS for a sanitizer build and offers:
#   require_tools TOOL...  exits 77 (skipped), naming the first one missing
#   absolute PATH          PATH made absolute
#   enter_scratch_folder   a new folder as the current one, removed on exit
#   with_x_server SCREEN COMMAND...
#                          COMMAND on a virtual X server of its own
#   wait_until SECONDS COMMAND...
#                          COMMAND retried every tenth of a second until it
#                          succeeds; fails after SECONDS
here=$(cd "$(dirname "$0")" && pwd)

require_tools() {
  for tool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "skipped: $tool is not installed"
      exit 77
    fi
  done
}

absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }

enter_scratch_folder() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work"
}

# with_x_server SCREEN COMMAND...: runs COMMAND with DISPLAY on a new Xvfb
# of SCREEN (such as 1024x768x24), which only holders of its cookie may use,
# and stops the server after it. The server picks a free display itself
# (-displayfd) and says which once it accepts clients, so tests that start
# servers at the same moment never share one.
with_x_server() {
  x_screen=$1
  shift
  x_dir=$(mktemp -d)
  x_cookie=$(mcookie)
  xauth -q -f "$x_dir/server" add :0 MIT-MAGIC-COOKIE-1 "$x_cookie"
  Xvfb -displayfd 3 -screen 0 "$x_screen" -nolisten tcp -auth "$x_dir/server" \
    3>"$x_dir/display" >"$x_dir/log" 2>&1 &
  x_server=$!
  if ! wait_until 60 test -s "$x_dir/display"; then
    echo "the virtual X server did not start:"
    cat "$x_dir/log"
    kill "$x_server" 2>/dev/null || true
    rm -rf "$x_dir"
    return 1
  fi
  x_display=:$(head -n 1 "$x_dir/display")
  xauth -q -f "$x_dir/client" add "$x_display" MIT-MAGIC-COOKIE-1 "$x_cookie"
  x_status=0
  DISPLAY=$x_display XAUTHORITY=$x_dir/client "$@" || x_status=$?
  kill "$x_server" 2>/dev/null || true
  wait "$x_server" 2>/dev/null || true
  rm -rf "$x_dir"
  return $x_status
}

. "$here/session_steps.sh"

# The toolkit's own allocations that live as long as the process; only a
# sanitizer build reads this.
export LSAN_OPTIONS="suppressions=$here/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
