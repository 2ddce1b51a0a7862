#!/usr/bin/env bash
# dev_test.sh: ./dev's usage, its exit codes and the rule that a program
# runs in the caller's working folder. Uses the release build that is there.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dev=$root/dev
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

check() {  # check NAME WANT_STATUS STDERR_PATTERN -- ARGS...
  local name=$1 want=$2 pattern=$3
  shift 4
  local err status
  err=$(cd "$work" && "$dev" "$@" 2>&1 >/dev/null); status=$?
  if [ $status -ne "$want" ] || ! [[ "$err" =~ $pattern ]]; then
    echo "FAIL $name: status $status (want $want)"; echo "  stderr: $err"; failed=1
  fi
}
usage='^usage:'
check no_verb 2 "$usage" --
check unknown_verb 2 "$usage" -- frobnicate
check run_without_program 2 "^dev: which program\?.*"$'\n'"usage:" -- run
check run_unknown_program 2 "^dev: no program 'wordpad'" -- run wordpad
check test_with_argument 2 "$usage" -- test now
check cross_with_extra 2 "$usage" -- test --cross now
check loaded_with_bad_count 2 "$usage" -- test --loaded often
check loaded_with_extra 2 "$usage" -- test --loaded 2 more
check package_with_argument 2 "$usage" -- package now
check pairstat_usage 2 "^pairstat: unknown mode 'median'" -- run pairstat median a b
# A display that does not open is told in one line, before Qt starts.
DISPLAY=:4711 WAYLAND_DISPLAY='' check unopenable_display 1 "^dev: cannot open display ':4711' to show rankpair[^"$'\n'"]*$" -- run rankpair
DISPLAY='' WAYLAND_DISPLAY='' check no_display 1 "^dev: no display to show momentpair on[^"$'\n'"]*$" -- run momentpair

# Relative names are the caller's: the data is found where the caller
# stands and the report lands there, not in the repository.
cp "$root/examples/sample.txt" "$work/mine.txt"
if ! (cd "$work" && "$dev" run pairstat rank mine.txt r.txt); then
  echo "FAIL working_folder: ./dev run pairstat rank mine.txt r.txt failed in $work"; failed=1
elif ! cmp -s <(tail -n +2 "$work/r.txt") <(tail -n +2 "$root/examples/sample-rank-report.txt"); then
  echo "FAIL working_folder: the report in $work differs from examples/sample-rank-report.txt"; failed=1
elif [ -e "$root/r.txt" ]; then
  echo "FAIL working_folder: the report landed in the repository"; failed=1
fi

# Started through a symbolic link, ./dev still finds the repository.
ln -s "$dev" "$work/dev-link"
if ! version=$(cd "$work" && ./dev-link run pairstat --version) || [[ ! "$version" =~ ^pairstat\  ]]; then
  echo "FAIL symbolic_link: ./dev-link run pairstat --version gave '$version'"; failed=1
fi

[ $failed -eq 0 ] && echo "./dev: usage, exit codes and the working folder as they should be"
exit $failed
