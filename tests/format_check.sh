#!/usr/bin/env bash
# format_check.sh [--fix] [SOURCE_DIR]
# Every C and C++ source reads as clang-format lays it out with the
# repository's .clang-format. Fails, naming each file that differs and how
# many of its lines would change; --fix rewrites those files in place.
set -euo pipefail
fix=no
if [ "${1:-}" = --fix ]; then
  fix=yes
  shift
fi
cd "${1:-$(dirname "$0")/..}"
[ -f .clang-format ] || { echo "format_check: no .clang-format in $PWD" >&2; exit 2; }
command -v clang-format >/dev/null || { echo "format_check: clang-format is not installed" >&2; exit 2; }
status=0
while IFS= read -r -d '' file; do
  changed=$(clang-format --style=file "$file" | diff "$file" - | grep -c '^[<>]' || true)
  [ "$changed" -eq 0 ] && continue
  if [ "$fix" = yes ]; then
    clang-format --style=file -i "$file"
    echo "formatted $file ($changed lines)"
  else
    echo "$file: not formatted, $changed lines differ (clang-format -i $file)"
    status=1
  fi
done < <(find core rank moment window apps web tests bench fuzz share \
  -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print0 | sort -z)
exit $status
