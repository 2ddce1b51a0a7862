#!/usr/bin/env bash
# loads_only_libc_test.sh PAIRSTAT [LIBRARY...]: pairstat needs no shared
# library but the C library (and its loader) and the LIBRARY names given
# (libm in a build that takes libm's functions): not the C++ library, not MPFR.
set -u
pairstat=$1
shift
allowed=(-e '^ld-linux')
for library in "${@:-libc}"; do allowed+=(-e "^$library\\.so\\."); done
needed=$(readelf -d "$pairstat" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if echo "$needed" | grep -q '^libasan'; then
  echo "skipped: the sanitizers' run-time is a shared library of its own"
  exit 77
fi
others=$(echo "$needed" | grep -v "${allowed[@]}")
if [ -n "$others" ]; then
  echo "FAIL: pairstat needs" $others
  exit 1
fi
echo "pairstat needs only" $needed
