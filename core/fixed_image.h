#pragma once

// The stages FormatFixed (core/format_fixed.h) is built from, one file each:
// - core/fixed_shortcut.h: the double shortcut, the kept digits from one
//   double product where it tells them;
// - core/fixed_image_integer.cpp: the value's decimal image in 64- and
//   128-bit integers (every build with 128-bit integers);
// - core/fixed_image_mpfr.cpp: the same image through MPFR's arithmetic (the
//   build's image where there are no 128-bit integers, as on 32-bit x86);
// - core/fixed_digits.cpp: digits as text, rounding half up, and the
//   scientific form;
// - core/format_fixed.cpp: which stage runs when, and the text of the kept
//   digits.
// The image is the same on every path, bit for bit: each rounding to 64
// bits on the way happens exactly as it does in MPFR's arithmetic.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/stored_real.h"

namespace pairstat {

// Magnitudes whose scaling ends with k above this take the scientific form:
// exactly those of 2^120 and more.
inline constexpr int kLargestFixedScale = 35;

// The decimal image of a stored value's magnitude: the integer N, below
// 1.6e18, and the scale k, so that the image is N × 10^(k − 17). The
// magnitude is divided by powers of ten until it is below 16 (k counts
// them), then multiplied by 10^17 and rounded to an integer, ties to even;
// each step rounds to 64 bits, ties to even.
struct IntegerImage {
  std::uint64_t whole;
  int scale;
};

// The image of the build's path: in integers where the build has 128-bit
// ones, through MPFR elsewhere.
IntegerImage IntegerImageOf(TStoredReal value);

// The image through MPFR's arithmetic, step by step, on every build.
IntegerImage MpfrIntegerImageOf(TStoredReal value);

// Decimal digits, most significant first, in a buffer wide enough for every
// text this writes (37 integer digits and the decimals at most).
struct Digits {
  std::array<char, 64> d;
  std::size_t size = 0;
};

// An image as its digits ("0" for zero), the last one at the
// 10^(scale − 17) place.
struct DecimalImage {
  Digits digits;
  int scale;
};

// The digits of N.
DecimalImage DigitsOf(const IntegerImage& image);

// The first `keep` digits (missing ones are 0), plus one in the last kept
// place when the first dropped digit is 5 or more; a carry out of the first
// digit makes the result one digit longer.
// Examples: ("12345", 4) → "1235"; ("995", 2) → "100"; ("7", 3) → "700".
Digits RoundHalfUp(const Digits& digits, std::size_t keep);

// The scientific form of a magnitude of 2^120 and more (image scale above
// kLargestFixedScale): " d.dddE+0036" with width − 9 digits after the point
// (at least one), rounded half up at the last one shown, "-" in place of the
// leading blank when negative.
std::string Scientific(bool negative, const DecimalImage& image, int width);

}  // namespace pairstat
