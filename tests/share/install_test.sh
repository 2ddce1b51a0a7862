#!/usr/bin/env bash
# install_test.sh BUILD_DIR: installs the build into a scratch DESTDIR under
# /usr and checks what lands there, file by file.
set -euo pipefail
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
cd "$dest"

failed=0
fail() { echo "FAIL $*"; failed=1; }

# The whole tree: nothing missing, nothing else.
expected='usr/bin/momentpair
usr/bin/pairstat
usr/bin/rankpair
usr/share/applications/momentpair.desktop
usr/share/applications/rankpair.desktop
usr/share/bash-completion/completions/pairstat
usr/share/doc/pairstat/changelog.gz
usr/share/doc/pairstat/copyright
usr/share/icons/hicolor/32x32/apps/momentpair.png
usr/share/icons/hicolor/32x32/apps/rankpair.png
usr/share/icons/hicolor/scalable/apps/momentpair.svg
usr/share/icons/hicolor/scalable/apps/rankpair.svg
usr/share/man/man1/momentpair.1.gz
usr/share/man/man1/pairstat.1.gz
usr/share/man/man1/rankpair.1.gz
usr/share/metainfo/local.pairstat.momentpair.metainfo.xml
usr/share/metainfo/local.pairstat.rankpair.metainfo.xml'
actual=$(find . -type f -printf '%P\n' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  fail "installed files differ from the expected list:"
  diff <(echo "$expected") <(echo "$actual") || true
fi

# Each file what it should be.
for program in rankpair momentpair pairstat; do
  [ -x "usr/bin/$program" ] || fail "usr/bin/$program is not executable"
  file -b "usr/bin/$program" | grep -q '^ELF 64-bit LSB pie executable' ||
    fail "usr/bin/$program is not an executable: $(file -b "usr/bin/$program")"
  gzip -t "usr/share/man/man1/$program.1.gz" || fail "$program.1.gz is not gzip"
done
"$dest/usr/bin/pairstat" --version | grep -qx 'pairstat [0-9]*\.[0-9]*\.[0-9]*' ||
  fail "pairstat --version: $("$dest/usr/bin/pairstat" --version)"
for program in rankpair momentpair; do
  entry=usr/share/applications/$program.desktop
  for line in "Exec=$program %f" "Icon=$program" "StartupWMClass=$program" "Type=Application" \
    "MimeType=text/plain;text/csv;text/tab-separated-values;"; do
    grep -qx "$line" "$entry" || fail "$entry lacks $line"
  done
  png=usr/share/icons/hicolor/32x32/apps/$program.png
  file -b "$png" | grep -q '^PNG image data, 32 x 32' || fail "$png: $(file -b "$png")"
  grep -q '<svg' "usr/share/icons/hicolor/scalable/apps/$program.svg" || fail "$program.svg is no SVG"
  grep -q "<launchable type=\"desktop-id\">$program.desktop</launchable>" \
    "usr/share/metainfo/local.pairstat.$program.metainfo.xml" || fail "$program's metainfo launches no $program.desktop"
done
cmp -s usr/share/icons/hicolor/32x32/apps/rankpair.png usr/share/icons/hicolor/32x32/apps/momentpair.png &&
  fail "the two programs have the same icon"
version=$("$dest/usr/bin/pairstat" --version | cut -d' ' -f2)
grep -q "<release version=\"$version\"" usr/share/metainfo/local.pairstat.rankpair.metainfo.xml ||
  fail "the metainfo's release is not $version"
zcat usr/share/doc/pairstat/changelog.gz | head -1 | grep -q "^pairstat ($version)" ||
  fail "the changelog's first entry is not $version"

[ $failed -eq 0 ] && echo "the installed tree is complete"
exit $failed
