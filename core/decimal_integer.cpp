// The integer rounding path (core/decimal_stages.h): up to 19 digits and a
// scale within ±27 in 64- and 128-bit integers, where the build has them;
// every plain data value takes it. Without 128-bit integers (32-bit x86) the
// same values go through the wide path, GMP's.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/decimal_stages.h"

namespace pairstat {

#if defined(__SIZEOF_INT128__)

namespace {

__extension__ using u128 = unsigned __int128;  // GCC and Clang have it where the target does

int BitLength(u128 v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  if (high != 0) return 128 - std::countl_zero(high);
  const auto low = static_cast<std::uint64_t>(v);
  return low == 0 ? 0 : 64 - std::countl_zero(low);
}

// The top kTopBits bits of quotient × 2^exp2, which has at least that many.
TStoredReal FromWide(bool negative, u128 quotient, long exp2) {
  const int excess = BitLength(quotient) - kTopBits;
  return TStoredReal::FromTop41(negative, static_cast<std::uint64_t>(quotient >> excess),
                                static_cast<int>(exp2 + excess));
}

// 5^0 .. 5^27; 5^27 < 2^63.
constexpr std::array<std::uint64_t, 28> kPowersOfFive = [] {
  std::array<std::uint64_t, 28> table{};
  std::uint64_t power = 1;
  for (std::size_t i = 0; i < table.size(); ++i, power *= 5) table[i] = power;
  return table;
}();

// floor(2^64 / 5^k) for k = 1..27 (entry 0 is unused).
constexpr std::array<std::uint64_t, 28> kReciprocalsOfFive = [] {
  std::array<std::uint64_t, 28> table{};
  for (std::size_t k = 1; k < table.size(); ++k) {
    table[k] = static_cast<std::uint64_t>((u128{1} << 64) / kPowersOfFive[k]);
  }
  return table;
}();

// floor(n / 5^k) for k = 1..27, without a division: with r = floor(2^64 / 5^k),
// n × r / 2^64 lies within n / 2^64 < 1 below n / 5^k, so its floor is the
// quotient or one less, and the remainder tells which.
std::uint64_t DivideByPowerOfFive(std::uint64_t n, std::size_t k) {
  const std::uint64_t divisor = kPowersOfFive[k];
  std::uint64_t quotient = static_cast<std::uint64_t>((u128{n} * kReciprocalsOfFive[k]) >> 64);
  quotient += static_cast<std::uint64_t>(n - quotient * divisor >= divisor);
  return quotient;
}

}  // namespace

// The common case in 64- and 128-bit integers: up to 19 digits and a scale
// within ±27, so that 10^|scale| = 5^|scale| × 2^|scale| with 5^27 < 2^63.
// Exact, like the wide path: only the floor of the quotient is
// taken, and ties-away rounding looks at nothing beyond its top kTopBits.
TStoredReal RoundDecimalFast(bool negative, std::uint64_t digits, long scale) {
  const std::uint64_t power5 = kPowersOfFive[static_cast<std::size_t>(scale < 0 ? -scale : scale)];
  if (scale >= 0) {
    const u128 value = u128{digits} * power5;  // below 2^64 × 2^63
    const int bits = BitLength(value);
    if (bits >= kTopBits) return FromWide(negative, value, scale);
    return TStoredReal::FromTop41(negative, static_cast<std::uint64_t>(value << (kTopBits - bits)),
                                  static_cast<int>(scale - (kTopBits - bits)));
  }
  const int shift = std::max(0, kQuotientLead + BitLength(power5) - BitLength(digits));
  if (BitLength(digits) + shift <= 64) {  // the usual few decimals: a 64-bit quotient
    return FromWide(negative, DivideByPowerOfFive(digits << shift, static_cast<std::size_t>(-scale)), scale - shift);
  }
  return FromWide(negative, (u128{digits} << shift) / power5, scale - shift);
}

#else

TStoredReal RoundDecimalFast(bool negative, std::uint64_t digits, long scale) {
  return RoundDecimalWide(negative, std::to_string(digits), scale);
}

#endif

}  // namespace pairstat
