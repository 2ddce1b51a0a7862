// ConvertToken on arbitrary bytes, of any length: it never crashes or hangs,
// it accepts exactly the tokens of the grammar, written out again below, and
// every value is its decimal rounded once to the nearest stored value, ties
// away from zero, as MPFR's correctly rounded reading finds it; the integer
// path and GMP's give the same outcome, and a plain token converts from its
// digits' value as from its bytes. Then the number's text: FormatFixed
// and its MPFR computation write the same bytes in every width the reports
// use, for the converted value and for the first six bytes taken as a stored
// value's sign, exponent and fraction.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/decimal.h"
#include "core/format_fixed.h"
#include "core/run_failure.h"
#include "core/stored_real.h"
#include "reference/decimal_reference.h"
#include "reference/format_fixed_reference.h"

namespace pairstat::fuzzing {
namespace {

[[noreturn]] void Fail(const char* what, std::string_view token) {
  std::fprintf(stderr, "fuzz check failed: %s for the token \"%.*s\"\n", what, static_cast<int>(token.size()),
               token.data());
  std::abort();
}

void Require(bool holds, const char* what, std::string_view token) {
  if (!holds) Fail(what, token);
}

// Tokens longer than this are converted and must not crash, but are not
// judged: the reader never hands out more than 64 bytes.
constexpr std::size_t kJudgedLength = 1024;

// The token as the grammar reads it: sign, the mantissa's digits without
// the point, the number of digits after the point, the exponent.
struct Reading {
  bool is_number;
  bool negative;
  char digits[kJudgedLength];
  std::size_t digit_count;
  long fraction_digits;
  long exponent;  // saturated far beyond any stored value
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// [+-]? (digits with at most one ".") ([Ee] [+-]? digit+)?, the whole token,
// and not a sign alone. A token that fails is worth the integer of the
// mantissa's digits read before the byte that broke the mantissa.
void ReadToken(std::string_view t, Reading& r) {
  std::size_t i = 0;
  r.negative = !t.empty() && t[0] == '-';
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) ++i;
  const bool sign_alone = i > 0 && i == t.size();
  r.digit_count = 0;
  r.fraction_digits = 0;
  r.exponent = 0;
  bool point = false;
  for (; i < t.size() && (IsDigit(t[i]) || (t[i] == '.' && !point)); ++i) {
    if (t[i] == '.') {
      point = true;
    } else {
      r.digits[r.digit_count++] = t[i];
      r.fraction_digits += point ? 1 : 0;
    }
  }
  bool exponent_ok = true;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) exponent_negative = t[i++] == '-';
    const std::size_t first = i;
    for (; i < t.size() && IsDigit(t[i]); ++i) r.exponent = std::min(r.exponent * 10 + (t[i] - '0'), 100'000'000L);
    exponent_ok = i > first;
    if (exponent_negative) r.exponent = -r.exponent;
  }
  r.is_number = !sign_alone && exponent_ok && i == t.size();
}

// What the conversion must give: the overflow failure, or a value.
struct Expected {
  bool overflow;
  double value;
};

// digits × 10^scale rounded to 40 bits, ties away from zero. The value lies
// in [10^m, 10^(m + 1)) for m = (significant digits − 1) + scale: from 10^39
// on it is beyond the largest stored value (2^127 − 2^87, about 1.7e38);
// below 10^-40 it is under the smallest (2^-128, about 2.9e-39) by more than
// any rounding lifts it. In between MPFR reads it exactly to 41 bits,
// truncated: the 41st bit is the first dropped one, and rounding away when
// it is set is rounding to nearest with ties away.
Expected Round(bool negative, const char* digits, std::size_t count, long scale) {
  std::size_t first = 0;
  while (first < count && digits[first] == '0') ++first;
  if (first == count) return {false, 0};
  const long significant = static_cast<long>(count - first);
  const long magnitude = significant - 1 + scale;
  if (magnitude >= 39) return {true, 0};
  if (magnitude <= -41) return {false, 0};

  static char text[kJudgedLength + 32];
  std::snprintf(text, sizeof text, "%.*se%ld", static_cast<int>(significant), digits + first, scale);
  static mpfr_t top41, stored;
  static const bool ready = (mpfr_init2(top41, 41), mpfr_init2(stored, 40), true);
  (void)ready;
  mpfr_strtofr(top41, text, nullptr, 10, MPFR_RNDZ);
  if (mpfr_set(stored, top41, MPFR_RNDZ) != 0) mpfr_nextabove(stored);
  const long binary_exponent = mpfr_get_exp(stored) - 1;  // MPFR: 0.5 ≤ mantissa < 1
  const double magnitude_value = mpfr_get_d(stored, MPFR_RNDN);
  if (binary_exponent > TStoredReal::kHighestBinaryExponent) return {true, 0};
  if (binary_exponent < TStoredReal::kLowestBinaryExponent) return {false, 0};
  return {false, negative ? -magnitude_value : magnitude_value};
}

// The outcome of one conversion.
struct Outcome {
  bool overflow;
  bool is_number;
  double value;
};

Outcome Convert(std::string_view token, TokenValue (*convert)(std::string_view) = ConvertToken) {
  try {
    const TokenValue got = convert(token);
    return {false, got.is_number, got.value.value()};
  } catch (const RunFailure& failure) {
    Require(failure.kind() == FailureKind::kOverflow, "a failure other than the overflow", token);
    return {true, false, 0};
  }
}

// The listing's width, rankpair's two, momentpair's, and 17 decimals, which
// show every digit of the value's image.
void RequireSameText(TStoredReal value, std::string_view token) {
  static constexpr struct {
    int width;
    int decimals;
  } kWidths[] = {{9, 2}, {15, 2}, {18, 5}, {15, 5}, {0, 17}};
  for (const auto& w : kWidths) {
    if (FormatFixed(value, w.width, w.decimals) != FormatFixedThroughMpfr(value, w.width, w.decimals)) {
      std::fprintf(stderr, "value %a, width %d, decimals %d: \"%s\" against MPFR's \"%s\"\n", value.value(), w.width,
                   w.decimals, FormatFixed(value, w.width, w.decimals).c_str(),
                   FormatFixedThroughMpfr(value, w.width, w.decimals).c_str());
      Fail("FormatFixed differs from its MPFR computation", token);
    }
  }
}

// Six bytes as a stored value: the first byte's top bit the sign, the second
// the biased exponent (0 is zero), the rest and the first byte's low bits the
// fraction's 39 bits.
TStoredReal StoredFromBytes(const std::uint8_t* b) {
  const int biased = b[1];
  if (biased == 0) return TStoredReal();
  std::uint64_t fraction = b[0] & 0x7F;
  for (int i = 2; i < 6; ++i) fraction = (fraction << 8) | b[i];
  const std::uint64_t mantissa = (std::uint64_t{1} << 39) | fraction;  // 40 bits
  const double magnitude = std::ldexp(static_cast<double>(mantissa), biased - TStoredReal::kExponentBias - 39);
  return TStoredReal::Round((b[0] & 0x80) != 0 ? -magnitude : magnitude);
}

bool SameOutcome(const Outcome& a, const Outcome& b, double factor) {
  return a.overflow == b.overflow && (a.overflow || (a.is_number == b.is_number && a.value == factor * b.value));
}

// A token of the reader's plainest spelling, "-" or nothing and 1 to 19
// digits with at most one "." among them, converts from its digits' value
// and its count of decimals as from its bytes.
void RequirePlainSame(std::string_view token, const Outcome& got) {
  std::size_t i = !token.empty() && token[0] == '-' ? 1 : 0;
  const bool negative = i == 1;
  std::uint64_t digits = 0;
  int count = 0;
  int point = -1;
  for (; i < token.size(); ++i) {
    if (IsDigit(token[i])) {
      digits = digits * 10 + static_cast<std::uint64_t>(token[i] - '0');
      ++count;
    } else if (token[i] == '.' && point < 0) {
      point = count;
    } else {
      return;
    }
  }
  if (count == 0 || count > 19) return;
  const double plain = ConvertPlainDecimal(negative, digits, point < 0 ? 0 : count - point).value();
  Require(!got.overflow && got.is_number && plain == got.value, "the plain token's digits convert otherwise", token);
}

}  // namespace
}  // namespace pairstat::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pairstat::fuzzing;
  const std::string_view token(reinterpret_cast<const char*>(data), size);
  const Outcome got = Convert(token);
  RequirePlainSame(token, got);
  if (size >= 6) RequireSameText(StoredFromBytes(data), token);
  if (!got.overflow) RequireSameText(pairstat::TStoredReal::Round(got.value), token);
  if (size <= kJudgedLength) {
    const Outcome wide = Convert(token, pairstat::ConvertTokenThroughGmp);
    Require(SameOutcome(got, wide, 1), "the integer path and GMP's differ", token);
  }
  if (size == 0 || size > kJudgedLength - 1) return 0;  // the reader never hands out an empty token

  static Reading reading;
  ReadToken(token, reading);
  // The grammar decides; the value of a bad token is its mantissa's integer.
  const Expected expected = reading.is_number ? Round(reading.negative, reading.digits, reading.digit_count,
                                                      reading.exponent - reading.fraction_digits)
                                              : Round(reading.negative, reading.digits, reading.digit_count, 0);
  if (expected.overflow) {
    Require(got.overflow, "a value too large to store was stored", token);
  } else {
    Require(!got.overflow, "a value that can be stored overflowed", token);
    Require(got.is_number == reading.is_number,
            got.is_number ? "a token outside the grammar was read as a number" : "a token of the grammar was refused",
            token);
    Require(got.value == expected.value, "a value other than the nearest stored one", token);
    Require(got.value != 0 || !std::signbit(got.value), "a negative zero", token);
  }

  // The same token with its sign flipped (or a "-" put in front) converts
  // to the negated value with the same outcome; a zero put after the sign
  // changes nothing unless the sign stood alone.
  static char other[kJudgedLength + 1];
  const bool signed_token = token[0] == '+' || token[0] == '-';
  std::memcpy(other + (signed_token ? 0 : 1), token.data(), size);
  other[0] = token[0] == '-' ? '+' : '-';
  const std::string_view flipped(other, signed_token ? size : size + 1);
  Require(SameOutcome(Convert(flipped), got, -1), "the flipped sign changed more than the sign", token);
  if (!signed_token || size > 1) {
    const std::size_t at = signed_token ? 1 : 0;
    std::memcpy(other, token.data(), at);
    other[at] = '0';
    std::memcpy(other + at + 1, token.data() + at, size - at);
    Require(SameOutcome(Convert({other, size + 1}), got, 1), "a leading zero changed the outcome", token);
  }
  return 0;
}
