#pragma once

#include <bit>
#include <cstdint>

namespace pairstat {

class Extended;

// The one number type of the system: a 6-byte real of 1 sign bit, a 39-bit
// fraction below an implied leading 1 and an 8-bit exponent e with bias 129,
// value = ±1.f × 2^(e − 129). e = 0 is zero; there is no negative zero, no
// infinity and no NaN. Range about 2.9e-39 to 1.7e38.
//
// Every stored value fits exactly in a double (40 significant bits, binary
// exponents −128..126), so the value is held as one: comparing and copying
// stored values is exact and cheap. Arithmetic happens in `Extended`; only
// the explicit conversion back rounds to this format.
class TStoredReal {
 public:
  static constexpr int kMantissaBits = 40;  // the implied 1 and 39 fraction bits
  static constexpr int kExponentBias = 129;
  static constexpr int kMaxExponent = 255;  // e = 0 is reserved for zero
  // The binary exponents of nonzero values, 1.f × 2^(e − kExponentBias) for
  // e in 1..kMaxExponent: −128 to 126.
  static constexpr int kLowestBinaryExponent = 1 - kExponentBias;
  static constexpr int kHighestBinaryExponent = kMaxExponent - kExponentBias;
  // What rounding to this format looks at: the kept bits and the first
  // dropped one, whose value alone decides the ties-away rounding.
  static constexpr int kRoundingBits = kMantissaBits + 1;

  constexpr TStoredReal() = default;

  // Rounds a 64-bit value to 40 bits, adding one unit in the 40th bit when the
  // first dropped bit is 1 (ties away from zero); the exponent is taken after
  // that rounding. Below the range: zero. Above it: the overflow failure.
  // Examples: 1 + 2^-40 stores as 1 + 2^-39; 2^-129 stores as 0.
  explicit TStoredReal(const Extended& value);

  // The stored value nearest to `value` under the same rule (tests, constants).
  static TStoredReal Round(double value);

  // Round(value) worked on the double's bits, inline and without Extended:
  // the same stored value, or the same overflow failure, for every finite
  // double (infinity and NaN: the overflow failure). Example:
  // 1 + 2^-40 stores as 1 + 2^-39, 0x1.ffffffffffp126 fails.
  static TStoredReal RoundBits(double value);

  // Whether the bits of `value` that rounding drops are exactly half a unit
  // of the last kept bit: for a value inside the range, whether it lies
  // halfway between two adjacent stored values. Example: 1 + 2^-40.
  static bool IsHalfway(double value);

  // Rounds the binary number top41 × 2^exp2 (top41 holds exactly 41 bits, the
  // 41st being the first dropped one) to a stored value; `negative` gives the
  // sign. Every conversion to this format ends here.
  static TStoredReal FromTop41(bool negative, std::uint64_t top41, int exp2);

  double value() const { return value_; }
  bool IsZero() const { return value_ == 0; }
  bool IsNegative() const { return value_ < 0; }

  // Each comparison is one comparison of doubles (a derived <=> would cost a
  // chain of them in the sort's inner loop).
  friend bool operator==(TStoredReal a, TStoredReal b) { return a.value_ == b.value_; }
  friend bool operator<(TStoredReal a, TStoredReal b) { return a.value_ < b.value_; }
  friend bool operator>(TStoredReal a, TStoredReal b) { return a.value_ > b.value_; }
  friend bool operator<=(TStoredReal a, TStoredReal b) { return a.value_ <= b.value_; }
  friend bool operator>=(TStoredReal a, TStoredReal b) { return a.value_ >= b.value_; }

 private:
  // The bits of a double's 52-bit fraction that rounding to 40 significant
  // bits drops: 52 − 39.
  static constexpr int kDroppedDoubleBits = 52 - (kMantissaBits - 1);
  static constexpr std::uint64_t kDroppedHalf = std::uint64_t{1} << (kDroppedDoubleBits - 1);
  static constexpr std::uint64_t kDroppedMask = (std::uint64_t{1} << kDroppedDoubleBits) - 1;

  [[noreturn]] static void FailOverflow();

  double value_ = 0;
};

inline TStoredReal TStoredReal::RoundBits(double value) {
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  // The magnitudes of the smallest stored value, 2^-128, and of 2^127, just
  // above the largest, as double bits: the biased exponent (bias 1023)
  // above the 52-bit fraction.
  constexpr std::uint64_t kSmallest = static_cast<std::uint64_t>(1023 + kLowestBinaryExponent) << 52;
  constexpr std::uint64_t kBeyond = static_cast<std::uint64_t>(1023 + kHighestBinaryExponent + 1) << 52;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  // Adding half a unit of the last kept bit to the magnitude, then clearing
  // the dropped bits, rounds ties away from zero; a carry out of the
  // fraction raises the exponent by one and leaves the fraction zero, the
  // value rounded up to the next power of two. The comparisons then read
  // the exponent after rounding, as FromTop41 does: below 2^-128 (a
  // subnormal or zero double too) zero, 2^127 or more (infinity and NaN
  // too, whose carry may even reach the sign bit) the overflow failure.
  const std::uint64_t magnitude = ((bits & ~kSign) + kDroppedHalf) & ~kDroppedMask;
  if (magnitude < kSmallest) return TStoredReal();
  if (magnitude >= kBeyond) FailOverflow();
  // Inside the range the same sum on the signed bits is that magnitude with
  // its sign, two steps fewer on the way from `value` to the result.
  TStoredReal r;
  r.value_ = std::bit_cast<double>((bits + kDroppedHalf) & ~kDroppedMask);
  return r;
}

inline bool TStoredReal::IsHalfway(double value) {
  return (std::bit_cast<std::uint64_t>(value) & kDroppedMask) == kDroppedHalf;
}

}  // namespace pairstat
