#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "core/stored_real.h"

namespace pairstat {

// A stored value as text with `decimals` (≥ 1) places, right-aligned in
// `width` characters; a longer text is written whole.
//
// The digits are the value's 64-bit decimal image: the magnitude is scaled
// into [1, 16) by powers of ten and multiplied by 10^17, rounded to an
// integer with ties to even; every place further right counts as 0. That
// image is then rounded half up at the last decimal kept. A negative value
// keeps its "-" even when every kept digit is 0. Magnitudes of 2^120 and more
// take the scientific form " d.ddddddE+0036" (width − 9 digits after the
// point, at least one).
//
// Examples: (3, 15, 2) → "           3.00"; (0.125, 15, 2) → "           0.13";
// (-0.004, 9, 2) → "    -0.00"; (123456789, 9, 2) → "123456789.00";
// stored 0.000005 (just below it) with (18, 5) → "           0.00001";
// (2^120, 15, 5) → " 1.329228E+0036"; (2^120, 9, 2) → " 1.3E+0036".
//
// Computed from one double product where it tells the digits, else from the
// image in 64- and 128-bit integers (through MPFR where the build has no
// 128-bit integers): each rounding to 64 bits on the way happens exactly as
// it would in MPFR's arithmetic. The stages: core/fixed_image.h.
std::string FormatFixed(TStoredReal value, int width, int decimals);

// Room for any text FormatFixed(·, width, decimals) gives: a sign, at most 38
// integer digits, the point and the decimals, or the field's width.
constexpr std::size_t FixedTextRoom(int width, int decimals) {
  return static_cast<std::size_t>(std::max({width, 10, 40 + decimals}));
}

// The same text written to `out`, which has FixedTextRoom(width, decimals)
// characters of room; returns its length. No allocation.
std::size_t WriteFixed(char* out, TStoredReal value, int width, int decimals);

// WriteFixed(out, value, kWidth, kDecimals) with the width and the decimals
// folded in when compiled: made for the listing's (9, 2), which WriteFixed
// itself passes on to it.
template <int kWidth, int kDecimals>
std::size_t WriteFixedOf(char* out, TStoredReal value);
extern template std::size_t WriteFixedOf<9, 2>(char* out, TStoredReal value);

}  // namespace pairstat
