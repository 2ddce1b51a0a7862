// Digits as text: an image's digits, rounded half up at a place, and the
// scientific form of the largest magnitudes. Taken by FormatFixed for the
// magnitudes of 2^120 and more only, so written for clarity, not speed.

#include <algorithm>
#include <cstddef>
#include <string>

#include "core/fixed_image.h"

namespace pairstat {

DecimalImage DigitsOf(const IntegerImage& image) {
  std::uint64_t whole = image.whole;
  DecimalImage digits{{}, image.scale};
  std::array<char, 20> reversed;
  std::size_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  std::reverse_copy(reversed.begin(), reversed.begin() + static_cast<std::ptrdiff_t>(count), digits.digits.d.begin());
  digits.digits.size = count;
  return digits;
}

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

}  // namespace pairstat
