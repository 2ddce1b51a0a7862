# Sourced by the window tests and by the sessions they run on a virtual X
# server.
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
