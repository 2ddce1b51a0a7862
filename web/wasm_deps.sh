#!/usr/bin/env bash
# MPFR over mini-gmp for WebAssembly, built once into build/wasm-deps/prefix.
#
# The sources are Debian's own source packages (gmp, which carries mini-gmp,
# and mpfr4), fetched by apt from the archives this machine already uses,
# with their deb-src entries in a list of apt's own under build/: apt checks
# the archive's signature and every file's hash, and nothing of the system's
# apt set-up changes. mini-gmp's limbs are 64 bits, as core/extended.cpp
# needs (one limb holds an 80-bit value's significand); wasm32's long is 32.
#
# Usage: web/wasm_deps.sh BUILD_DIR   (prints the prefix when done)
set -euo pipefail
here=$(cd "${0%/*}" && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$out/prefix
src=$out/src
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

say() { printf 'wasm_deps: %s\n' "$*" >&2; }

# A stamp names the script and the source packages the prefix was built from;
# with both unchanged nothing is fetched or built.
stamp_text() { printf '%s\n' "$(sha256sum "$here/wasm_deps.sh" | cut -d' ' -f1)" "$(ls "$src"/*.dsc 2>/dev/null)"; }
if [ -f "$prefix/.stamp" ] && [ -f "$prefix/lib/libmpfr.a" ] && [ "$(cat "$prefix/.stamp")" = "$(stamp_text)" ]; then
  echo "$prefix"
  exit 0
fi

fetch() {
  local apt=$out/apt
  rm -rf "$apt" "$src"
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$src"
  : >"$apt/sources.list"
  # The system's own entries, as source entries.
  local f n=0
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources.list.d/$((n += 1)).sources"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >>"$apt/sources.list"
  done
  local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
  say "fetching Debian's gmp and mpfr4 source packages"
  apt-get -qq "${options[@]}" update
  (cd "$src" && apt-get -qq "${options[@]}" source --download-only gmp mpfr4 >/dev/null)
  (cd "$src" && for dsc in gmp_*.dsc mpfr4_*.dsc; do dpkg-source --no-check -x "$dsc" >/dev/null; done)
}

build() {
  local gmp mpfr
  gmp=$(find "$src" -maxdepth 2 -type d -name mini-gmp | head -1)
  mpfr=$(find "$src" -maxdepth 1 -type d -name 'mpfr4-*' | head -1)
  [ -n "$gmp" ] && [ -n "$mpfr" ] || { say "the unpacked sources are not in $src"; exit 1; }
  rm -rf "$prefix" "$out/mpfr-build"
  mkdir -p "$out/mpfr-build" "$prefix/include"
  say "building MPFR over mini-gmp with emscripten (about a minute)"
  # The limb type through a header: emcc would split "long long" in a -D.
  echo '#define MINI_GMP_LIMB_TYPE long long' >"$out/limbs.h"
  (cd "$out/mpfr-build" &&
    emconfigure "$mpfr/configure" --host=wasm32-unknown-emscripten --prefix="$prefix" --with-mini-gmp="$gmp" \
      --disable-shared --enable-static --disable-thread-safe \
      CFLAGS="-O2 -include $out/limbs.h" >configure.log 2>&1 &&
    emmake make -C src -j"${JOBS:-6}" >make.log 2>&1 && emmake make -C src install >>make.log 2>&1) ||
    { say "the MPFR build failed; its logs are in $out/mpfr-build"; exit 1; }
  cp "$gmp/mini-gmp.h" "$prefix/include/"
  # The header-only libraries the core uses, the system's own, seen here
  # alone: the rest of /usr/include is not for WebAssembly.
  ln -s /usr/include/boost /usr/include/nlohmann "$prefix/include/"
  # The <gmp.h> the core includes: mini-gmp with the same 64-bit limbs, and
  # what mpfr.h asks of a program that uses it over mini-gmp.
  cat >"$prefix/include/gmp.h" <<'EOF'
#pragma once
#define MINI_GMP_LIMB_TYPE long long
#define MPFR_USE_MINI_GMP 1
#include <mini-gmp.h>
#define GMP_NUMB_BITS 64
#define GMP_NAIL_BITS 0
typedef long int gmp_randstate_t[1];
// GMP's, which mini-gmp lacks (web/wasm/wasm_shims.cpp).
#ifdef __cplusplus
extern "C"
#endif
double mpz_get_d_2exp(signed long* exponent, mpz_srcptr value);
EOF
}

ls "$src"/gmp_*.dsc "$src"/mpfr4_*.dsc >/dev/null 2>&1 || fetch
build
stamp_text >"$prefix/.stamp"
echo "$prefix"
