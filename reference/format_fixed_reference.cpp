// The reference of FormatFixed, for the tests, fuzz targets and benchmarks
// only: no program links it.

#include "reference/format_fixed_reference.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "core/fixed_image.h"

namespace pairstat {

std::string FormatFixedThroughMpfr(TStoredReal value, int width, int decimals) {
  // Step 1: the decimal image, through MPFR.
  const DecimalImage image = DigitsOf(MpfrIntegerImageOf(value));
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
