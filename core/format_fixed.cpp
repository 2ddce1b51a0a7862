#include "core/format_fixed.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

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

// The image of a stored value's magnitude as N and the scale k: N × 10^(k − 17).
struct IntegerImage {
  std::uint64_t whole;
  int scale;
};

IntegerImage MpfrIntegerImageOf(const Extended& magnitude) {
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
  return {n.IsZero() ? 0 : n.Mantissa() >> (63 - n.BinaryExponent()), k};
}

DecimalImage MpfrImageOf(const Extended& magnitude) {
  const IntegerImage integer = MpfrIntegerImageOf(magnitude);
  std::uint64_t whole = integer.whole;
  DecimalImage image{{}, integer.scale};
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

#if defined(__SIZEOF_INT128__)

// The same image in integers. A 64-bit value of the evaluation precision is
// mantissa × 2^exponent with the mantissa's top bit set; each step below
// rounds to 64 bits with ties to even exactly where MPFR's does, so the
// image is the one above, bit for bit, for every stored value.
__extension__ using u128 = unsigned __int128;  // GCC and Clang have it where the target does

struct Binary64 {
  std::uint64_t mantissa;
  int exponent;
};

constexpr int BitLength(u128 v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  if (high != 0) return 128 - std::countl_zero(high);
  return 64 - std::countl_zero(static_cast<std::uint64_t>(v));
}

// One more unit in the last place of `kept` (a 64-bit mantissa of
// kept × 2^exponent) when the dropped part is above half of it, or half of
// it and `kept` is odd; a carry out of the top bit moves the exponent.
constexpr Binary64 RoundUpIf(bool up, std::uint64_t kept, int exponent) {
  // No branch on `up`: it is a coin toss from value to value.
  const std::uint64_t sum = kept + static_cast<std::uint64_t>(up);
  const bool carry = sum == 0;  // kept was all ones
  return {carry ? std::uint64_t{1} << 63 : sum, exponent + static_cast<int>(carry)};
}

// v × 2^exponent (v not 0) rounded to 64 bits, ties to even.
constexpr Binary64 Round64(u128 v, int exponent) {
  const int bits = BitLength(v);
  if (bits <= 64) return {static_cast<std::uint64_t>(v) << (64 - bits), exponent - (64 - bits)};
  const int drop = bits - 64;
  const auto kept = static_cast<std::uint64_t>(v >> drop);
  const u128 rest = v & ((u128{1} << drop) - 1);
  const u128 half = u128{1} << (drop - 1);
  return RoundUpIf((rest > half) | ((rest == half) & ((kept & 1) != 0)), kept, exponent + drop);
}

// (high × 2^64) / divisor for high < divisor: the quotient fits 64 bits,
// so one hardware division does where the processor has it.
struct QuotientAndRemainder {
  std::uint64_t quotient;
  std::uint64_t remainder;
};

QuotientAndRemainder DivideShifted(std::uint64_t high, std::uint64_t divisor) {
#if defined(__x86_64__)
  std::uint64_t quotient;
  std::uint64_t remainder;
  asm("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(std::uint64_t{0}), "d"(high), "rm"(divisor) : "cc");
  return {quotient, remainder};
#else
  const u128 numerator = u128{high} << 64;
  return {static_cast<std::uint64_t>(numerator / divisor), static_cast<std::uint64_t>(numerator % divisor)};
#endif
}

// a / b rounded to 64 bits, ties to even: the long division of a's mantissa
// by b's gives the 64 kept bits, the first dropped one and whether anything
// follows it.
Binary64 Divide(Binary64 a, Binary64 b) {
  const int exponent = a.exponent - b.exponent - 64;
  if (a.mantissa >= b.mantissa) {
    // The quotient has 65 bits, the first of them 1 (a < 2b); its last is
    // the first dropped one.
    const QuotientAndRemainder q = DivideShifted(a.mantissa - b.mantissa, b.mantissa);
    const std::uint64_t kept = (std::uint64_t{1} << 63) | (q.quotient >> 1);
    const bool round = (q.quotient & 1) != 0;
    return RoundUpIf(round & ((q.remainder != 0) | ((kept & 1) != 0)), kept, exponent + 1);
  }
  // 64 bits: one more step of the division gives the first dropped bit.
  const QuotientAndRemainder q = DivideShifted(a.mantissa, b.mantissa);
  const u128 twice = u128{q.remainder} << 1;
  const bool round = twice >= b.mantissa;
  const bool sticky = twice != (round ? u128{b.mantissa} : u128{0});
  return RoundUpIf(round & (sticky | ((q.quotient & 1) != 0)), q.quotient, exponent);
}

// 10^m rounded to 64 bits, ties to even, for m = 0..38 (10^38 < 2^127).
constexpr std::array<Binary64, 39> kPowersOfTen = [] {
  std::array<Binary64, 39> table{};
  u128 power = 1;
  for (std::size_t m = 0; m < table.size(); ++m, power *= 10) table[m] = Round64(power, 0);
  return table;
}();

constexpr std::uint64_t kTenTo17 = 100'000'000'000'000'000;

// The nearest integer to x, ties to even; x is below 2^63.
std::uint64_t NearestInteger(Binary64 x) {
  if (x.exponent >= 0) return x.mantissa << x.exponent;
  const int shift = -x.exponent;
  if (shift > 64) return 0;                                               // below 1/4
  if (shift == 64) return x.mantissa > (std::uint64_t{1} << 63) ? 1 : 0;  // in [1/2, 1)
  const std::uint64_t whole = x.mantissa >> shift;
  const std::uint64_t rest = x.mantissa & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  return whole + static_cast<std::uint64_t>((rest > half) | ((rest == half) & ((whole & 1) != 0)));
}

IntegerImage IntegerImageOf(TStoredReal value) {
  if (value.IsZero()) return {0, 0};
  // A stored value is a normal double: its significand, moved to the top.
  const auto bits = std::bit_cast<std::uint64_t>(value.value());
  Binary64 s{((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52)) << 11,
             static_cast<int>((bits >> 52) & 0x7FF) - 1023 - 63};
  int k = 0;
  for (int e = s.exponent + 63; e >= 4; e = s.exponent + 63) {
    const int m = (e * 19728) >> 16;
    k += m;
    s = Divide(s, kPowersOfTen[static_cast<std::size_t>(m)]);
  }
  return {NearestInteger(Round64(u128{s.mantissa} * kTenTo17, s.exponent)), k};
}

#else

// Without 128-bit integers (a 32-bit target): the same image through MPFR.
IntegerImage IntegerImageOf(TStoredReal value) { return MpfrIntegerImageOf(Abs(Extended(value))); }

#endif

constexpr std::array<std::uint64_t, 20> kExactPowersOfTen = [] {
  std::array<std::uint64_t, 20> table{};
  std::uint64_t power = 1;
  for (std::size_t i = 0; i < table.size(); ++i, power *= 10) table[i] = power;
  return table;
}();

// The decimal digits of v ("0" for 0) at the end of `end`; returns their count.
int PutDigits(std::uint64_t v, char* end) {
  char* p = end;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return static_cast<int>(end - p);
}

// The image's digits down to the last decimal kept, 10^-decimals, rounded
// half up; `zeros` gets the number of zeros that follow them where the image
// ends before that place. N's last digit stands at the 10^(scale − 17)
// place, and the first dropped digit decides the rounding.
std::uint64_t KeptFromImage(const IntegerImage& image, int decimals, int& zeros) {
  const int drop = 17 - image.scale - decimals;
  zeros = 0;
  if (drop >= 20) return 0;  // half of 10^20 is already above N, which is below 1.6e18
  if (drop <= 0) {
    zeros = -drop;
    return image.whole;
  }
  const std::uint64_t power = kExactPowersOfTen[static_cast<std::size_t>(drop)];
  return image.whole / power + static_cast<std::uint64_t>(image.whole % power >= power / 2);
}

// 10^0 .. 10^17, each exact as a double.
constexpr std::array<double, 18> kExactDoublePowersOfTen = [] {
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
std::optional<std::uint64_t> KeptFromProduct(TStoredReal value, int decimals) {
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

// The eight decimal digits of v < 10^8, leading zeros included, as the bytes
// of a word whose lowest byte holds the leading digit (the first in memory on
// a little-endian machine). Split into lanes of 32, 16 and 8 bits, each
// quotient taken by a multiply and shift that is exact over its lane:
// x × 10486 >> 20 is x / 100 for x < 10^4, y × 103 >> 10 is y / 10 for y < 100.
constexpr std::uint64_t EightDigits(std::uint64_t v) {
  const std::uint64_t high = v / 10000;
  std::uint64_t lanes = high | ((v - high * 10000) << 32);
  const std::uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007F0000007F;
  lanes = hundreds | ((lanes - hundreds * 100) << 16);
  const std::uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000F;
  return tens | ((lanes - tens * 10) << 8);
}
static_assert(EightDigits(12345678) == 0x0807060504030201);
static_assert(EightDigits(90000005) == 0x0500000000000009);

constexpr std::uint64_t kEachByte = 0x0101010101010101;

// The text of `kept` (< 10^8, < 10^7 when negative) with 1..6 decimals as
// its last nine characters: 8 − decimals integer places with the leading
// zeros but the units' turned to spaces and the sign in the last of those,
// the point, the decimals. Nine stores, no branch on the value: where the
// digits end is a count of trailing zero bits.
// Example: (-1234, 2) → "   -12.34".
[[gnu::always_inline]] inline void WriteNine(char* out, bool negative, std::uint64_t kept, int decimals) {
  const int integer_places = 8 - decimals;
  const std::uint64_t digits = EightDigits(kept);
  // Leading zero digits, at most up to the units place.
  const int blanks = std::countr_zero(digits | (std::uint64_t{1} << (8 * (integer_places - 1)))) >> 3;
  const std::uint64_t blank = (std::uint64_t{1} << (8 * blanks)) - 1;
  std::uint64_t text = ((digits + '0' * kEachByte) & ~blank) | (' ' * kEachByte & blank);
  // '-' is ' ' ^ 0x0D; a negative value that fits leaves at least one blank.
  text ^= ((std::uint64_t{negative} * 0x0D) << (8 * blanks)) >> 8;
  // The point after the integer places: the decimals move up one byte and
  // the last of them out of the word.
  const std::uint64_t integer_part = (std::uint64_t{1} << (8 * integer_places)) - 1;
  std::uint64_t first_eight =
      (text & integer_part) | (std::uint64_t{'.'} << (8 * integer_places)) | ((text & ~integer_part) << 8);
  if constexpr (std::endian::native == std::endian::big) first_eight = __builtin_bswap64(first_eight);
  std::memcpy(out, &first_eight, sizeof first_eight);
  out[8] = static_cast<char>(text >> 56);
}

// Step 5's text into `out`: its length.
std::size_t WriteScientific(char* out, bool negative, const IntegerImage& image, int width) {
  DecimalImage digits{{}, image.scale};
  char* end = digits.digits.d.data() + 20;
  const int count = PutDigits(image.whole, end);
  std::copy_n(end - count, count, digits.digits.d.begin());
  digits.digits.size = static_cast<std::size_t>(count);
  const std::string text = Scientific(negative, digits, width);
  std::copy(text.begin(), text.end(), out);
  return text.size();
}

// The text of kept's digits followed by `zeros` zeros, the point before the
// last `decimals` of them, in `width` or as many characters as it takes.
// Out of line, as WriteFromImage: the call for a text of nine characters
// saves no registers for them.
[[gnu::noinline]] std::size_t WriteKept(char* out, bool negative, std::uint64_t kept, int zeros, int width,
                                        int decimals) {
  // kept's digits, "0" for 0 (kept | 1 has as many): 1233 / 4096 is log10(2)
  // rounded up, so the bit length times it is the count or the count less one.
  const std::uint64_t odd = kept | 1;
  const int guess = ((64 - std::countl_zero(odd)) * 1233) >> 12;
  const int count = guess + 1 - static_cast<int>(odd < kExactPowersOfTen[static_cast<std::size_t>(guess)]);
  // At least one digit before the point: leading zeros fill up to decimals + 1.
  const int total = std::max(count + zeros, decimals + 1);
  const int length = (negative ? 1 : 0) + total + 1;
  const int field = std::max(length, width);
  std::fill_n(out, field - length, ' ');
  // From the right: `zeros` zeros, kept's digits, leading zeros, the point
  // after the first `decimals` of them.
  char* put = out + field;
  for (int i = 0; i < total; ++i) {
    if (i == decimals) *--put = '.';
    if (i < zeros || i >= zeros + count) {
      *--put = '0';
    } else {
      *--put = static_cast<char>('0' + kept % 10);
      kept /= 10;
    }
  }
  if (negative) *--put = '-';
  return static_cast<std::size_t>(field);
}

// The text where the double product does not tell the digits: from the
// image, fixed or scientific.
[[gnu::noinline]] std::size_t WriteFromImage(char* out, TStoredReal value, int width, int decimals) {
  const IntegerImage image = IntegerImageOf(value);
  if (image.scale > kLargestFixedScale) return WriteScientific(out, value.IsNegative(), image, width);
  int zeros = 0;
  const std::uint64_t kept = KeptFromImage(image, decimals, zeros);
  return WriteKept(out, value.IsNegative(), kept, zeros, width, decimals);
}

}  // namespace

std::string FormatFixedThroughMpfr(TStoredReal value, int width, int decimals) {
  const DecimalImage image = MpfrImageOf(Abs(Extended(value)));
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

namespace {

// WriteFixed's steps, inlined into each caller so that a width and decimals
// known there are folded in.
[[gnu::always_inline]] inline std::size_t WriteFixedInline(char* out, TStoredReal value, int width, int decimals) {
  const bool negative = value.IsNegative();
  const std::optional<std::uint64_t> kept = KeptFromProduct(value, decimals);
  if (!kept) return WriteFromImage(out, value, width, decimals);
  // A text of at most nine characters in a field at least that wide: with
  // two decimals every magnitude below 10^5, and below 10^6 when positive.
  if (decimals >= 1 && decimals <= 6 && width >= 9 && *kept < kExactPowersOfTen[negative ? 7 : 8]) {
    std::fill_n(out, width - 9, ' ');
    WriteNine(out + width - 9, negative, *kept, decimals);
    return static_cast<std::size_t>(width);
  }
  return WriteKept(out, negative, *kept, 0, width, decimals);
}

}  // namespace

template <int kWidth, int kDecimals>
std::size_t WriteFixedOf(char* out, TStoredReal value) {
  return WriteFixedInline(out, value, kWidth, kDecimals);
}
template std::size_t WriteFixedOf<9, 2>(char* out, TStoredReal value);

std::size_t WriteFixed(char* out, TStoredReal value, int width, int decimals) {
  if (width == 9 && decimals == 2) return WriteFixedOf<9, 2>(out, value);
  return WriteFixedInline(out, value, width, decimals);
}

std::string FormatFixed(TStoredReal value, int width, int decimals) {
  std::string text(FixedTextRoom(width, decimals), ' ');
  text.resize(WriteFixed(text.data(), value, width, decimals));
  return text;
}

}  // namespace pairstat
