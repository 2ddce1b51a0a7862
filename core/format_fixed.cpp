// FormatFixed's driver: which stage gives the kept digits (the double
// shortcut, else the decimal image of the build's path; core/fixed_image.h
// lists them), and the text of those digits, written without allocating.

#include "core/format_fixed.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "core/fixed_image.h"
#include "core/fixed_shortcut.h"

namespace pairstat {
namespace {

constexpr std::array<std::uint64_t, 20> kExactPowersOfTen = [] {
  std::array<std::uint64_t, 20> table{};
  std::uint64_t power = 1;
  for (std::size_t i = 0; i < table.size(); ++i, power *= 10) table[i] = power;
  return table;
}();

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

// The scientific form into `out`: its length.
std::size_t WriteScientific(char* out, bool negative, const IntegerImage& image, int width) {
  const std::string text = Scientific(negative, DigitsOf(image), width);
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
