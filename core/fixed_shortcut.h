#pragma once

// The double shortcut of FormatFixed (core/fixed_image.h lists the stages):
// the kept digits from one double product, |value| × 10^decimals, where
// that product tells them, which is nearly always for the texts a report
// writes; inline, so that the call in core/format_fixed.cpp folds the width
// and the decimals in. Where it does not tell them, the decimal image does.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/stored_real.h"

namespace pairstat {

// 10^0 .. 10^17, each exact as a double.
inline constexpr std::array<double, 18> kExactDoublePowersOfTen = [] {
  std::array<double, 18> table{};
  double power = 1;
  for (std::size_t i = 0; i < table.size(); ++i, power *= 10) table[i] = power;
  return table;
}();

// The same digits as KeptFromImage, where the double product
// t = |value| × 10^decimals tells them: at most 17 decimals and t below 2^52,
// so that the image has a digit at every place kept (no zeros follow) and
// t's fraction is exact, and that fraction farther from one half than
// t × 2^-50 + 10^decimals × 2^-55. t is within t × 2^-53 of the exact product; the image
// is within t × 2^-60 of it (each rounding to 64 bits within 2^-64) but for
// N's own rounding, half a unit at the 10^(scale − 17) place, where
// 10^scale ≤ max(|value|, 1): at most (t + 10^decimals) × 10^-17 / 2. So the
// image lies on the side of the half that t does, and rounds half up to what
// t does. nullopt elsewhere.
inline std::optional<std::uint64_t> KeptFromProduct(TStoredReal value, int decimals) {
  if (decimals < 0 || decimals >= static_cast<int>(kExactDoublePowersOfTen.size())) return std::nullopt;
  const double t = std::fabs(value.value()) * kExactDoublePowersOfTen[static_cast<std::size_t>(decimals)];
  if (!(t < 0x1p52)) return std::nullopt;
  // Through a signed integer, which t's range allows: one conversion each
  // way. The distance from one half is taken without a branch, since which
  // side it is on is a coin toss from value to value.
  const auto whole = static_cast<std::int64_t>(t);
  const double fraction = t - static_cast<double>(whole);
  if (std::fabs(fraction - 0.5) <=
      t * 0x1p-50 + kExactDoublePowersOfTen[static_cast<std::size_t>(decimals)] * 0x1p-55) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(whole) + static_cast<std::uint64_t>(fraction > 0.5);
}

}  // namespace pairstat
