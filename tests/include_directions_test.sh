#!/usr/bin/env bash
# include_directions_test.sh SOURCE_DIR
# Dependencies point down: apps → window → stages → core; the references
# (reference/) sit beside the programs, above what they check, and only the
# tests, fuzz targets and benchmarks include them; the libm replacement
# (extended_math/) includes nothing of the project. Fails, naming the line,
# when a source includes against that direction.
set -u
cd "$1" || exit 2
status=0
# refuse FILES PATTERN WHY: no FILE may have an include line matching PATTERN.
refuse() {
  local files=$1 pattern=$2 why=$3
  local found
  # shellcheck disable=SC2086  # FILES is a list of globs
  found=$(grep -HnE "^#include [<\"]($pattern)" $files 2>/dev/null)
  if [ -n "$found" ]; then
    echo "$why:"
    echo "$found" | sed 's/^/  /'
    status=1
  fi
}
refuse "core/*.h core/*.cpp" "Q[A-Za-z]|rank/|moment/|window/|apps/" "core includes only itself and the standard library"
refuse "core/file_access.h core/file_access.cpp" "core/report_writer.h" "file access knows bytes, not the report"
refuse "core/run_driver.h" "rank/|moment/" "the driver knows no stage"
refuse "rank/*.h rank/*.cpp moment/*.h moment/*.cpp" "core/run_driver.h|core/file_system.h|core/file_access.h|core/memory_files.h|window/|apps/|Q[A-Za-z]" "a stage knows its statistics and its report layout, never the driver or the files"
refuse "rank/*.h rank/*.cpp" "moment/" "the two stages stay apart"
refuse "moment/*.h moment/*.cpp" "rank/" "the two stages stay apart"
refuse "window/*.h window/*.cpp" "rank/|moment/|apps/" "the window takes its run from apps, never a stage"
refuse "core/*.h core/*.cpp rank/*.h rank/*.cpp moment/*.h moment/*.cpp window/*.h window/*.cpp apps/*.h apps/*.cpp extended_math/*.h extended_math/*.cpp" "reference/" "no program code includes the references: they are the tests' own"
refuse "reference/*.h reference/*.cpp" "window/|apps/|extended_math/|Q[A-Za-z]" "a reference knows the code it checks, never the window or the programs"
refuse "extended_math/*.h extended_math/*.cpp" "core/|rank/|moment/|window/|apps/|reference/|Q[A-Za-z]" "the libm replacement stands alone on the standard library"
refuse "core/*.h core/*.cpp rank/*.h rank/*.cpp moment/*.h moment/*.cpp window/*.h window/*.cpp apps/*.h apps/*.cpp" "extended_math/" "the libm replacement is reached through the link alone"
[ $status -eq 0 ] && echo "every include points down"
exit $status
