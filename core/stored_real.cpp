#include "core/stored_real.h"

#include <bit>
#include <cstdint>

#include "core/extended.h"
#include "core/run_failure.h"

namespace pairstat {

static_assert(TStoredReal::kRoundingBits == 41, "FromTop41 takes the 40 kept bits and the first dropped one");

TStoredReal::TStoredReal(const Extended& value) {
  if (value.IsZero()) return;
  // |value| = M × 2^(E − 63) for the 64-bit M; its top kRoundingBits bits
  // are each worth 2^(E − (kRoundingBits − 1)).
  constexpr int kDropped = Extended::kPrecision - kRoundingBits;
  *this = FromTop41(value.IsNegative(), value.Mantissa() >> kDropped,
                    static_cast<int>(value.BinaryExponent() - (kRoundingBits - 1)));
}

TStoredReal TStoredReal::Round(double value) { return TStoredReal(Extended(value)); }

void TStoredReal::FailOverflow() { throw RunFailure(FailureKind::kOverflow); }

TStoredReal TStoredReal::FromTop41(bool negative, std::uint64_t top41, int exp2) {
  constexpr std::uint64_t kCarry = std::uint64_t{1} << kMantissaBits;
  // Step 1: drop the 41st bit, adding one unit in the 40th when it was 1.
  std::uint64_t mantissa = (top41 >> 1) + (top41 & 1);
  int scale = exp2 + 1;  // value = mantissa × 2^scale
  if (mantissa == kCarry) {
    mantissa >>= 1;
    ++scale;
  }
  // Step 2: the exponent after rounding; mantissa × 2^scale = 1.f × 2^(scale + 39).
  const int exponent = scale + (kMantissaBits - 1) + kExponentBias;
  if (exponent < 1) return TStoredReal();
  if (exponent > kMaxExponent) FailOverflow();
  TStoredReal r;
  // 2^scale is a normal double (scale lies in −167..87), built from its
  // bits: the product is exact, as ldexp's would be, without a call.
  const double power = std::bit_cast<double>(static_cast<std::uint64_t>(1023 + scale) << 52);
  const double magnitude = static_cast<double>(mantissa) * power;
  r.value_ = negative ? -magnitude : magnitude;
  return r;
}

}  // namespace pairstat
