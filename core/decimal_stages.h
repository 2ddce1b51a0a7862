#pragma once

// The stages ConvertToken (core/decimal.h) is built from, one file each:
// - core/decimal.cpp: the token's grammar, the significant digits and the
//   range, which path rounds; the plain decimal's double shortcut;
// - core/decimal_integer.cpp: up to 19 digits and a scale within ±27 in 64-
//   and 128-bit integers (through GMP where the build has no 128-bit
//   integers);
// - core/decimal_gmp.cpp: any number of digits and any scale in range,
//   through GMP's integers.
// Both rounding paths are exact: only the floor of a quotient is taken, and
// ties-away rounding looks at nothing beyond its top 41 bits.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/stored_real.h"

namespace pairstat {

// A token read by its grammar: the sign, the mantissa (digits with at most
// one ".") and the power of ten it is scaled by. A token that is no number
// keeps the mantissa read before the offending byte, scale 0.
struct TokenParts {
  bool is_number;
  bool negative;
  std::string_view mantissa;
  long scale;
};
TokenParts ParseToken(std::string_view token);

// A mantissa's significant digits, from the first one that is not 0.
struct Significand {
  std::string_view text;  // from the first significant digit on, a "." kept
  long length;            // the digits in `text`; 0 for a value of zero
  std::uint64_t value;    // their value, when there are at most 19
};
Significand SignificandOf(std::string_view mantissa);

// Whether the significand × 10^scale is zero or below half the smallest
// stored value, where it is stored as zero. Above the largest stored value
// it throws the overflow failure. Decided from the digits' count, so that a
// huge exponent costs no time or memory.
bool StoredAsZero(const Significand& significand, long scale);

// The significand's digits alone, without the point.
std::string DigitsWithoutPoint(const Significand& significand);

// digits × 10^scale rounded once to the nearest stored value, ties away from
// zero, for 1 ≤ digits < 10^19 and −27 ≤ scale ≤ 27, within the range.
TStoredReal RoundDecimalFast(bool negative, std::uint64_t digits, long scale);

// The same for a string of digits of any length, without leading zeros and
// not empty, and any scale within the range.
TStoredReal RoundDecimalWide(bool negative, std::string_view digits, long scale);

// The bits TStoredReal::FromTop41 takes: the 40 kept ones and the first
// dropped one.
inline constexpr int kTopBits = TStoredReal::kRoundingBits;
// A numerator with at least kTopBits + 2 bits more than its divisor gives a
// quotient of at least kTopBits + 1 bits: more than FromTop41 takes, so the
// floor of the division cannot reach the bits it looks at.
inline constexpr int kQuotientLead = kTopBits + 2;

}  // namespace pairstat
