// ConvertToken's grammar and the choice of its rounding path (the stages:
// core/decimal_stages.h), and ConvertPlainDecimal's double shortcut.

#include "core/decimal.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/decimal_stages.h"
#include "core/run_failure.h"

namespace pairstat {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits of `mantissa` (digits and at most one ".") × 10^scale, rounded
// once to the nearest stored value, ties away from zero: in integers where
// they fit, through GMP otherwise.
TStoredReal RoundMantissa(bool negative, std::string_view mantissa, long scale) {
  const Significand significand = SignificandOf(mantissa);
  if (StoredAsZero(significand, scale)) return TStoredReal();
  if (significand.length <= 19 && scale >= -27 && scale <= 27) {
    return RoundDecimalFast(negative, significand.value, scale);
  }
  return RoundDecimalWide(negative, DigitsWithoutPoint(significand), scale);
}

}  // namespace

TokenParts ParseToken(std::string_view token) {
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
  const TokenParts no_number{false, negative, mantissa, 0};
  if (sign_alone) return no_number;

  long exponent = 0;
  if (i < token.size() && (token[i] == 'E' || token[i] == 'e')) {
    ++i;
    bool exponent_negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) exponent_negative = token[i++] == '-';
    if (i == token.size() || !IsDigit(token[i])) return no_number;
    for (; i < token.size() && IsDigit(token[i]); ++i) {
      // Far beyond any stored value either way; saturate rather than overflow.
      if (exponent < 1'000'000) exponent = exponent * 10 + (token[i] - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (i != token.size()) return no_number;
  return TokenParts{true, negative, mantissa, exponent - fraction_digits};
}

Significand SignificandOf(std::string_view mantissa) {
  std::size_t first = 0;  // the first significant digit
  while (first < mantissa.size() && (mantissa[first] == '0' || mantissa[first] == '.')) ++first;
  Significand significand{mantissa.substr(first), 0, 0};
  // One pass: the number of digits and, when there are at most 19, their value.
  for (char c : significand.text) {
    if (c == '.') continue;
    significand.value =
        significand.value * 10 + static_cast<std::uint64_t>(c - '0');  // wraps past 19 digits, unused then
    ++significand.length;
  }
  return significand;
}

bool StoredAsZero(const Significand& significand, long scale) {
  if (significand.length == 0) return true;
  // The value lies in [10^(length − 1 + scale), 10^(length + scale)): at 10^39
  // and above it exceeds the largest stored value (about 1.7e38); below
  // 10^-40 it is under half the smallest one (about 2.9e-39).
  if (significand.length - 1 + scale >= 39) throw RunFailure(FailureKind::kOverflow);
  return significand.length + scale <= -40;
}

std::string DigitsWithoutPoint(const Significand& significand) {
  std::string digits;
  digits.reserve(significand.text.size());
  for (char c : significand.text) {
    if (c != '.') digits += c;
  }
  return digits;
}

namespace {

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

TokenValue ConvertToken(std::string_view token) {
  const TokenParts parts = ParseToken(token);
  return TokenValue{parts.is_number, RoundMantissa(parts.negative, parts.mantissa, parts.scale)};
}

}  // namespace pairstat
