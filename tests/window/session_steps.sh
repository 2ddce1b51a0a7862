# Sourced by the window tests and by the sessions they run on a virtual X
# server. In a session, `program` holds the process of the program under
# test.

# wait_until SECONDS COMMAND...: a wait on a state, never on a time; the bound
# is only there so that a state that never comes fails the test.
wait_until() {
  wait_tries=$(($1 * 10))
  shift
  while ! "$@" >/dev/null 2>&1; do
    wait_tries=$((wait_tries - 1))
    [ $wait_tries -gt 0 ] || return 1
    sleep 0.1
  done
}

# fail MESSAGE: says MESSAGE and ends the program and the session.
fail() {
  echo "$1"
  [ -z "${program:-}" ] || kill "$program" 2>/dev/null || true
  exit 1
}

# focused WINDOW: the keyboard's input goes to WINDOW.
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# list_shown: a second window of the program is on the screen beside Form1,
# the completion list of a field.
list_shown() { [ "$(xdotool search --onlyvisible --pid "${program:?}" 2>/dev/null | wc -l)" -ge 2 ]; }

# ended: the program has ended.
ended() { ! kill -0 "${program:?}" 2>/dev/null; }
