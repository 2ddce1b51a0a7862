#!/usr/bin/env bash
# loads_only_libc_test.sh PAIRSTAT: pairstat needs no shared library but the
# C library (and its loader): not libm, not the C++ library, not MPFR.
set -u
pairstat=$1
needed=$(readelf -d "$pairstat" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if echo "$needed" | grep -q '^libasan'; then
  echo "skipped: the sanitizers' run-time is a shared library of its own"
  exit 77
fi
others=$(echo "$needed" | grep -v -e '^libc\.so\.' -e '^ld-linux')
if [ -n "$others" ]; then
  echo "FAIL: pairstat needs" $others
  exit 1
fi
echo "pairstat needs only" $needed
