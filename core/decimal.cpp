#include "core/decimal.h"

#include <gmp.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "core/run_failure.h"

namespace pairstat {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An mpz_t that frees itself.
class BigInt {
 public:
  BigInt() { mpz_init(z_); }
  ~BigInt() { mpz_clear(z_); }
  BigInt(const BigInt&) = delete;
  BigInt& operator=(const BigInt&) = delete;
  mpz_ptr get() { return z_; }

 private:
  mpz_t z_;
};

// The bits FromTop41 takes: the 40 kept ones and the first dropped one.
constexpr int kTopBits = TStoredReal::kRoundingBits;
// A numerator with at least kTopBits + 2 bits more than its divisor gives a
// quotient of at least kTopBits + 1 bits: more than FromTop41 takes, so the
// floor of the division cannot reach the bits it looks at.
constexpr int kQuotientLead = kTopBits + 2;

// The value of z, below 2^64, whatever the width of the platform's long
// (mpz_get_ui gives only a long's bits: 32 where a long has 32).
std::uint64_t Low64Bits(mpz_srcptr z) {
  std::uint64_t word = 0;
  if (mpz_sizeinbase(z, 2) > 64) throw RunFailure(FailureKind::kRange);
  mpz_export(&word, nullptr, -1, sizeof word, 0, 0, z);
  return word;
}

// digits × 10^scale through GMP's integers, whatever their size: the
// quotient's top kTopBits bits, rounded ties away. `digits` has no leading
// zeros and is not empty, and the value lies within the range decided below.
TStoredReal RoundDecimalWide(bool negative, std::string_view digits, long scale) {
  BigInt num, den, quotient;
  mpz_set_str(num.get(), std::string(digits).c_str(), 10);
  mpz_set_ui(den.get(), 1);
  if (scale >= 0) {
    BigInt power;
    mpz_ui_pow_ui(power.get(), 10, static_cast<unsigned long>(scale));
    mpz_mul(num.get(), num.get(), power.get());
  } else {
    mpz_ui_pow_ui(den.get(), 10, static_cast<unsigned long>(-scale));
  }
  // Scale the numerator so that the quotient has more than kTopBits bits,
  // then keep its top kTopBits: floor of a floor is the floor, so the last of
  // them is exact, and that first dropped bit is all ties-away rounding sees.
  const long shift = std::max(0L, kQuotientLead + static_cast<long>(mpz_sizeinbase(den.get(), 2)) -
                                      static_cast<long>(mpz_sizeinbase(num.get(), 2)));
  mpz_mul_2exp(num.get(), num.get(), static_cast<mp_bitcnt_t>(shift));
  mpz_fdiv_q(quotient.get(), num.get(), den.get());
  const long excess = static_cast<long>(mpz_sizeinbase(quotient.get(), 2)) - kTopBits;
  mpz_fdiv_q_2exp(quotient.get(), quotient.get(), static_cast<mp_bitcnt_t>(excess));
  return TStoredReal::FromTop41(negative, Low64Bits(quotient.get()), static_cast<int>(excess - shift));
}

#if defined(__SIZEOF_INT128__)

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

// The common case in 64- and 128-bit integers: up to 19 digits and a scale
// within ±27, so that 10^|scale| = 5^|scale| × 2^|scale| with 5^27 < 2^63.
// Exact, like the general path below: only the floor of the quotient is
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

// Without 128-bit integers (a 32-bit target): the same value through GMP.
TStoredReal RoundDecimalFast(bool negative, std::uint64_t digits, long scale) {
  return RoundDecimalWide(negative, std::to_string(digits), scale);
}

#endif

// The digits of `mantissa` (digits and at most one ".", which is passed
// over) × 10^scale, rounded once to the nearest stored value, ties away from
// zero. With `wide_only`, every value goes through GMP.
TStoredReal RoundMantissa(bool negative, std::string_view mantissa, long scale, bool wide_only) {
  std::size_t first = 0;  // the first significant digit
  while (first < mantissa.size() && (mantissa[first] == '0' || mantissa[first] == '.')) ++first;
  if (first == mantissa.size()) return TStoredReal();
  const std::string_view significant = mantissa.substr(first);
  // One pass: the number of digits and, when there are at most 19, their value.
  long length = 0;
  std::uint64_t value = 0;  // wraps harmlessly past 19 digits, unused then
  for (char c : significant) {
    if (c == '.') continue;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    ++length;
  }
  // The value lies in [10^(length − 1 + scale), 10^(length + scale)): at 10^39
  // and above it exceeds the largest stored value (about 1.7e38); below
  // 10^-40 it is under half the smallest one (about 2.9e-39). Deciding these
  // here keeps a huge exponent from costing time or memory.
  if (length - 1 + scale >= 39) throw RunFailure(FailureKind::kOverflow);
  if (length + scale <= -40) return TStoredReal();
  if (!wide_only && length <= 19 && scale >= -27 && scale <= 27) return RoundDecimalFast(negative, value, scale);
  std::string digits;
  digits.reserve(significant.size());
  for (char c : significant) {
    if (c != '.') digits += c;
  }
  return RoundDecimalWide(negative, digits, scale);
}

TokenValue Convert(std::string_view token, bool wide_only) {
  std::size_t i = 0;
  const bool negative = !token.empty() && token[0] == '-';
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) ++i;
  const bool sign_alone = i == token.size();

  // The mantissa: digits with at most one ".".
  const std::size_t mantissa_begin = i;
  long fraction_digits = 0;
  bool seen_point = false;
  for (; i < token.size(); ++i) {
    if (IsDigit(token[i])) {
      if (seen_point) ++fraction_digits;
    } else if (token[i] == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  const std::string_view mantissa = token.substr(mantissa_begin, i - mantissa_begin);
  // A failed token is worth the integer of the digits read so far.
  const auto no_number = [&] { return TokenValue{false, RoundMantissa(negative, mantissa, 0, wide_only)}; };
  if (sign_alone) return no_number();

  long exponent = 0;
  if (i < token.size() && (token[i] == 'E' || token[i] == 'e')) {
    ++i;
    bool exponent_negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) exponent_negative = token[i++] == '-';
    if (i == token.size() || !IsDigit(token[i])) return no_number();
    for (; i < token.size() && IsDigit(token[i]); ++i) {
      // Far beyond any stored value either way; saturate rather than overflow.
      if (exponent < 1'000'000) exponent = exponent * 10 + (token[i] - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (i != token.size()) return no_number();
  return TokenValue{true, RoundMantissa(negative, mantissa, exponent - fraction_digits, wide_only)};
}

// 10^0 .. 10^19, each exact as a double.
constexpr std::array<double, 20> kExactPowersOfTen = [] {
  std::array<double, 20> table{};
  double power = 1;
  for (std::size_t i = 0; i < table.size(); ++i, power *= 10) table[i] = power;
  return table;
}();

}  // namespace

TStoredReal ConvertPlainDecimal(bool negative, std::uint64_t digits, int fraction_digits) {
  if (digits == 0) return TStoredReal();
  if (digits <= (std::uint64_t{1} << 53)) {
    // Both operands are exact doubles, so the quotient is the value rounded
    // once to 53 bits; no stored value nor point halfway between two lies
    // strictly between the two (each has at most 41 bits), so unless the
    // quotient is such a halfway point both round to the same stored value.
    const double quotient = static_cast<double>(digits) / kExactPowersOfTen[static_cast<std::size_t>(fraction_digits)];
    if (!TStoredReal::IsHalfway(quotient)) return TStoredReal::RoundBits(negative ? -quotient : quotient);
  }
  return RoundDecimalFast(negative, digits, -fraction_digits);
}

TokenValue ConvertToken(std::string_view token) { return Convert(token, false); }

TokenValue ConvertTokenThroughGmp(std::string_view token) { return Convert(token, true); }

}  // namespace pairstat
