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

// Decimal digits, most significant first, in a buffer wide enough for every
// text this writes (37 integer digits and the decimals at most).
struct Digits {
  std::array<char, 64> d;
  std::size_t size = 0;
};

// The decimal image of a magnitude: the digits of the integer N ("0" for
// zero), the last one at the 10^(scale − 17) place.
struct DecimalImage {
  Digits digits;
  int scale;
};

DecimalImage ImageOf(const Extended& magnitude) {
  // Step 1: divide by powers of ten until the value is below 16, that is
  // until its binary exponent is below 4.
  int k = 0;
  Extended s = magnitude;
  while (!s.IsZero() && s.BinaryExponent() >= 4) {
    // 19728 / 65536 is log10(2) rounded down, so 10^m ≤ 2^e ≤ s and s stays ≥ 1.
    const int m = static_cast<int>((s.BinaryExponent() * 19728) >> 16);
    k += m;
    s = s / PowerOfTen(m);  // rounds to 64 bits
  }
  // N: s rounded at its 17th decimal place, at most 19 digits.
  const Extended product = s * PowerOfTen(17);  // rounds to 64 bits
  Extended n;
  mpfr_rint(n.raw(), product.raw(), MPFR_RNDN);  // ties to even; N < 1.6e18 < 2^64
  std::uint64_t whole = n.IsZero() ? 0 : n.Mantissa() >> (63 - n.BinaryExponent());
  DecimalImage image{{}, k};
  std::array<char, 20> reversed;
  std::size_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  std::reverse_copy(reversed.begin(), reversed.begin() + static_cast<std::ptrdiff_t>(count), image.digits.d.begin());
  image.digits.size = count;
  return image;
}

// The first `keep` digits (missing ones are 0), plus one in the last kept
// place when the first dropped digit is 5 or more; a carry out of the first
// digit makes the result one digit longer.
// Examples: ("12345", 4) → "1235"; ("995", 2) → "100"; ("7", 3) → "700".
Digits RoundHalfUp(const Digits& digits, std::size_t keep) {
  Digits kept;
  kept.size = keep;
  const std::size_t copied = std::min(keep, digits.size);
  std::copy_n(digits.d.begin(), copied, kept.d.begin());
  std::fill(kept.d.begin() + static_cast<std::ptrdiff_t>(copied), kept.d.begin() + static_cast<std::ptrdiff_t>(keep),
            '0');
  if (keep >= digits.size || digits.d[keep] < '5') return kept;
  for (std::size_t i = keep; i-- > 0;) {
    if (kept.d[i] != '9') {
      ++kept.d[i];
      return kept;
    }
    kept.d[i] = '0';
  }
  std::copy_backward(kept.d.begin(), kept.d.begin() + static_cast<std::ptrdiff_t>(keep),
                     kept.d.begin() + static_cast<std::ptrdiff_t>(keep) + 1);
  kept.d[0] = '1';
  ++kept.size;
  return kept;
}

// Step 5: " d.dddE+0036" with width − 9 digits after the point (at least
// one), rounded half up at the last one shown.
std::string Scientific(bool negative, const DecimalImage& image, int width) {
  const auto fraction_digits = static_cast<std::size_t>(std::max(width - 9, 1));
  const Digits kept = RoundHalfUp(image.digits, 1 + fraction_digits);
  // The power of ten of N's leading digit; one more when 9.99… became 10.00….
  int power = image.scale - 17 + static_cast<int>(image.digits.size) - 1;
  if (kept.size > 1 + fraction_digits) ++power;
  std::string text(1, negative ? '-' : ' ');
  text += kept.d[0];
  text += '.';
  text.append(kept.d.data() + 1, fraction_digits);
  // Magnitudes here run from 2^120 (1.3e36) to 1.7e38: the power is 36..38.
  text += "E+00";
  text += static_cast<char>('0' + power / 10);
  text += static_cast<char>('0' + power % 10);
  return text;
}

}  // namespace

std::string FormatFixed(TStoredReal value, int width, int decimals) {
  const DecimalImage image = ImageOf(Abs(Extended(value)));
  if (image.scale > kLargestFixedScale) return Scientific(value.IsNegative(), image, width);

  // Step 2: place the decimal point; `integer_digits` of the digits stand
  // before it. Below 1 the digits are led by zeros: "0" and those after the point.
  Digits digits = image.digits;
  const int integer_digits = static_cast<int>(digits.size) + image.scale - 17;
  if (integer_digits < 1) {
    const auto zeros = static_cast<std::size_t>(1 - integer_digits);
    const std::size_t moved = std::min(digits.size, digits.d.size() - zeros);
    std::copy_backward(digits.d.begin(), digits.d.begin() + static_cast<std::ptrdiff_t>(moved),
                       digits.d.begin() + static_cast<std::ptrdiff_t>(moved + zeros));
    std::fill_n(digits.d.begin(), zeros, '0');
    digits.size = moved + zeros;
  }
  const auto places = static_cast<std::size_t>(decimals);
  const Digits kept = RoundHalfUp(digits, static_cast<std::size_t>(std::max(integer_digits, 1)) + places);

  // Steps 3 and 4: sign, integer digits, point, decimals, right-aligned; a
  // longer text stays whole.
  const std::size_t length = (value.IsNegative() ? 1 : 0) + kept.size + 1;
  std::string text(std::max(length, static_cast<std::size_t>(width)), ' ');
  auto put = text.begin() + static_cast<std::ptrdiff_t>(text.size() - length);
  if (value.IsNegative()) *put++ = '-';
  put = std::copy_n(kept.d.begin(), kept.size - places, put);
  *put++ = '.';
  std::copy_n(kept.d.begin() + static_cast<std::ptrdiff_t>(kept.size - places), places, put);
  return text;
}

}  // namespace pairstat
