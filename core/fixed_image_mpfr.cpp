// The decimal image (core/fixed_image.h) through MPFR's arithmetic, step by
// step as its contract says: the image of every build without 128-bit
// integers (32-bit x86), and on the others the one the integer path is held
// to by the tests. Small, so compiled in on every build; linked into a
// program only where it is the build's image.

#include <array>
#include <cstddef>

#include "core/extended.h"
#include "core/fixed_image.h"

namespace pairstat {
namespace {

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

}  // namespace

IntegerImage MpfrIntegerImageOf(TStoredReal value) {
  // Divide by powers of ten until the value is below 16, that is until its
  // binary exponent is below 4.
  int k = 0;
  Extended s = Abs(Extended(value));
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
  return {n.IsZero() ? 0 : n.Mantissa() >> (63 - n.BinaryExponent()), k};
}

#if !defined(__SIZEOF_INT128__)

IntegerImage IntegerImageOf(TStoredReal value) { return MpfrIntegerImageOf(value); }

#endif

}  // namespace pairstat
