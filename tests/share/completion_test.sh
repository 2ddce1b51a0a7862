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
check '--json ' rank --
check 'sample.txt ' rank --json sample.t
check 'sample.txt ' moment --json a sample.t
check '' rank --json a b ''
check '' --help ''
# import's option and its value, before or between the files
check '--columns ' import --c
check '--columns ' import sample.txt -
check '' import --columns ''
check 'sample.txt ' import --columns 1,2 sample.t
check 'sample.txt ' import --columns 1,2 a.csv sample.t
check '' import --columns 1,2 a.csv b.txt ''
check 'sample.txt ' import --columns=1,2 a.csv sample.t
check '' import --columns 1,2 --c
check '' import a.csv --columns ''
check '' rank --json --j
check 'sample.txt ' rank -- sample.t
check '' median ''
[ $failed -eq 0 ] && echo "completion offers modes, then files"
exit $failed
