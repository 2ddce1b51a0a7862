#!/usr/bin/env bash
# lintian_test.sh PACKAGE_DIR: lintian finds neither an error nor a warning
# in the Debian package that ./dev package (and ./dev test) left there.
# Exits 77 (skipped) when there is no package yet.
set -euo pipefail
shopt -s nullglob
packages=("$1"/*.deb)
if [ ${#packages[@]} -eq 0 ]; then
  echo "skipped: no package in $1 (./dev package builds it)"
  exit 77
fi
lintian --fail-on error,warning --display-level '>=warning' "${packages[@]}" 2>&1 |
  grep -v '^running with root privileges is not recommended!$' || true
lintian --fail-on error,warning "${packages[@]}" >/dev/null 2>&1
echo "lintian: no errors, no warnings in ${packages[*]##*/}"
