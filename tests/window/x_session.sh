# Sourced by the tests that drive a real window program on a virtual X
# server; sets LSAN_OPTIONS for a sanitizer build and offers:
#   require_tools TOOL...  exits 77 (skipped), naming the first one missing
#   absolute PATH          PATH made absolute
#   enter_scratch_folder   a new folder as the current one, removed on exit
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

# The toolkit's own allocations that live as long as the process; only a
# sanitizer build reads this.
export LSAN_OPTIONS="suppressions=$here/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
