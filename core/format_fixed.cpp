#include "core/format_fixed.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/extended.h"

namespace pairstat {
namespace {

// Magnitudes whose scaling ends with k above this take the scientific form:
// exactly those of 2^120 and more.
constexpr int kLargestFixedScale = 35;

// 10^m rounded to 64 bits, ties to even; exact up to 10^27. Scaling a
// stored value never asks for more than 10^38.
const Extended& PowerOfTen(int m) {
  static const std::array<Extended, 39> powers = [] {
    std::array<Extended, 39> table;
    for (std::size_t i = 0; i < table.size(); ++i) {
      mpfr_ui_pow_ui(table[i].raw(), 10, static_cast<unsigned long>(i), MPFR_RNDN);
    }
    return table;
  }();
  return powers.at(static_cast<std::size_t>(m));
}

// The decimal image of a magnitude: `digits` (of the integer N, "0" for
// zero) with the last one at the 10^(scale − 17) place.
struct DecimalImage {
  std::string digits;
  int scale;
};

DecimalImage ImageOf(const Extended& magnitude) {
  // Step 1: divide by powers of ten until the value is below 16.
  int k = 0;
  Extended s = magnitude;
  while (s >= 16) {
    // 19728 / 65536 is log10(2) rounded down, so 10^m ≤ 2^e ≤ s and s stays ≥ 1.
    const int m = static_cast<int>((s.BinaryExponent() * 19728) >> 16);
    k += m;
    s = s / PowerOfTen(m);  // rounds to 64 bits
  }
  // N: s rounded at its 17th decimal place, at most 19 digits.
  const Extended product = s * PowerOfTen(17);  // rounds to 64 bits
  Extended n;
  mpfr_rint(n.raw(), product.raw(), MPFR_RNDN);  // ties to even; N < 1.6e18 < 2^64
  const std::uint64_t whole = n.IsZero() ? 0 : n.Mantissa() >> (63 - n.BinaryExponent());
  return {std::to_string(whole), k};
}

// The first `keep` digits of `digits` (missing ones are 0), plus one in the
// last kept place when the first dropped digit is 5 or more; a carry out of
// the first digit makes the result one digit longer.
// Examples: ("12345", 4) → "1235"; ("995", 2) → "100"; ("7", 3) → "700".
std::string RoundHalfUp(const std::string& digits, std::size_t keep) {
  std::string kept = digits.substr(0, keep);
  kept.resize(keep, '0');
  if (keep >= digits.size() || digits[keep] < '5') return kept;
  for (std::size_t i = keep; i-- > 0;) {
    if (kept[i] != '9') {
      ++kept[i];
      return kept;
    }
    kept[i] = '0';
  }
  return '1' + kept;
}

// Step 5: " d.dddE+0036" with width − 9 digits after the point (at least
// one), rounded half up at the last one shown.
std::string Scientific(bool negative, const DecimalImage& image, int width) {
  const auto fraction_digits = static_cast<std::size_t>(std::max(width - 9, 1));
  std::string kept = RoundHalfUp(image.digits, 1 + fraction_digits);
  // The power of ten of N's leading digit.
  int power = image.scale - 17 + static_cast<int>(image.digits.size()) - 1;
  if (kept.size() > 1 + fraction_digits) {  // 9.99… became 10.00…
    ++power;
    kept.pop_back();
  }
  std::string text(1, negative ? '-' : ' ');
  text += kept[0];
  text += '.';
  text.append(kept, 1);
  // Magnitudes here run from 2^120 (1.3e36) to 1.7e38: the power is 36..38.
  text += "E+00";
  text += std::to_string(power);
  return text;
}

}  // namespace

std::string FormatFixed(TStoredReal value, int width, int decimals) {
  const DecimalImage image = ImageOf(Abs(Extended(value)));
  if (image.scale > kLargestFixedScale) return Scientific(value.IsNegative(), image, width);

  // Step 2: place the decimal point; `integer_digits` of `digits` stand before it.
  std::string digits = image.digits;
  int integer_digits = static_cast<int>(digits.size()) + image.scale - 17;
  if (integer_digits < 1) {  // below 1: "0" and the zeros after the point
    digits.insert(0, static_cast<std::size_t>(1 - integer_digits), '0');
    integer_digits = 1;
  }
  const auto places = static_cast<std::size_t>(decimals);
  const std::string kept = RoundHalfUp(digits, static_cast<std::size_t>(integer_digits) + places);

  // Step 3: sign, integer digits, point, decimals.
  std::string text = value.IsNegative() ? "-" : "";
  text.append(kept, 0, kept.size() - places);
  text += '.';
  text.append(kept, kept.size() - places);

  // Step 4: right-align; a longer text stays whole.
  const auto field = static_cast<std::size_t>(width);
  if (text.size() < field) text.insert(0, field - text.size(), ' ');
  return text;
}

}  // namespace pairstat
