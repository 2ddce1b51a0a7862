#!/usr/bin/env bash
# completion_test.sh COMPLETION EXAMPLES_DIR: pairstat's bash completion
# offers the modes first, then file names, and nothing after a mode's two
# files or after --help.
set -uo pipefail
source "$1"
cd "$2"
failed=0
check() {  # check WANT WORD...: completes the last word of "pairstat WORD..."
  local want=$1
  shift
  COMP_WORDS=(pairstat "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _pairstat
  local got
  got=""
  [ ${#COMPREPLY[@]} -eq 0 ] || got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
  if [ "$got" != "$want" ]; then
    echo "FAIL pairstat $*: got '$got', want '$want'"; failed=1
  fi
}
check 'import moment rank ' ''
check 'sample.txt ' import sample.
check 'rank ' r
check '--help --version ' --
check 'sample-moment-report.txt sample-rank-report.txt sample.txt ' rank sam
check 'sample.txt ' moment sample.txt sample.
check '' rank a b ''
check '' --help ''
check '' median ''
[ $failed -eq 0 ] && echo "completion offers modes, then files"
exit $failed
