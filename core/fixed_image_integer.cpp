// The decimal image (core/fixed_image.h) in 64- and 128-bit integers: the
// image of every build whose compiler has 128-bit integers. A 64-bit value
// of the evaluation precision is mantissa × 2^exponent with the mantissa's
// top bit set; each step below rounds to 64 bits with ties to even exactly
// where MPFR's arithmetic does, so the image is MpfrIntegerImageOf's, bit for
// bit, for every stored value (held to it by the tests and the token fuzzer).
// Without 128-bit integers this file is empty and core/fixed_image_mpfr.cpp
// gives the image.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/fixed_image.h"

#if defined(__SIZEOF_INT128__)

namespace pairstat {
namespace {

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

}  // namespace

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

}  // namespace pairstat

#endif
