#include "core/stored_real.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/extended.h"
#include "core/run_failure.h"
#include "core/x87_extended.h"
#include "tests/support/expect_failure.h"

namespace pairstat {
namespace {

// An Extended holding 1 + a × 2^-40 + b × 2^-63: bits the 40-bit store drops.
Extended OnePlus(int a, int b) { return Extended(1.0) + Extended(std::ldexp(a, -40)) + Extended(std::ldexp(b, -63)); }

struct RoundCase {
  const char* name;
  Extended input;
  double stored;
};

void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.name; }

class StoredReal : public testing::TestWithParam<RoundCase> {};

TEST_P(StoredReal, KeepsFortyBitsTiesAway) {
  const RoundCase& c = GetParam();
  const TStoredReal got(c.input);
  EXPECT_EQ(got.value(), c.stored) << "input " << c.input.ToHex() << "\n  expected " << std::hexfloat << c.stored
                                   << "\n  actual   " << got.value();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredReal,
    testing::Values(
        RoundCase{"exact", Extended(1.5), 0x1.8p0},
        RoundCase{"tie_goes_away", OnePlus(1, 0), 0x1.0000000002p0},
        RoundCase{"negative_tie_goes_away", Extended(0) - OnePlus(1, 0), -0x1.0000000002p0},
        RoundCase{"below_half_truncates", Extended(1.0) + Extended(0x1p-41), 0x1p0},
        // Only the first dropped bit counts: a hair below a half truncates.
        RoundCase{"only_first_dropped_bit", OnePlus(1, -1), 0x1p0},
        RoundCase{"above_half_rounds_up", OnePlus(1, 1), 0x1.0000000002p0},
        RoundCase{"carry_into_exponent", Extended(2.0) - Extended(0x1p-41), 0x1p1},
        RoundCase{"largest", Extended(0x1.fffffffffep126), 0x1.fffffffffep126},
        RoundCase{"smallest", Extended(0x1p-128), 0x1p-128},
        RoundCase{"below_smallest_is_zero", Extended(0x1.fffffffffep-129), 0.0},
        RoundCase{"rounds_up_into_range", Extended(0x1.ffffffffffp-129), 0x1p-128},
        RoundCase{"negative_underflow_is_plain_zero", Extended(-0x1p-140), 0.0},
        RoundCase{"zero", Extended(0), 0.0}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

TEST(StoredReal, UnderflowLeavesNoNegativeZero) {
  EXPECT_FALSE(std::signbit(TStoredReal(Extended(-0x1p-140)).value()));
  EXPECT_FALSE(std::signbit(TStoredReal(Extended(0) * Extended(-1)).value()));
}

TEST(StoredReal, OverflowFailsOnStore) {
  for (const Extended& too_large : {Extended(0x1p127), Extended(0x1.ffffffffffp126), Extended(-0x1p130)}) {
    EXPECT_EQ(testing_support::FailureOf([&] { (void)TStoredReal(too_large); }), FailureKind::kOverflow)
        << too_large.ToHex();
  }
}

TEST(StoredReal, EachStoreRoundsAnew) {
  // 1 + 2^-41 + 2^-41 is 1 + 2^-40 once stored at the end, but a running sum
  // stored after every addition never leaves 1.
  TStoredReal sum = TStoredReal::Round(1.0);
  const TStoredReal tiny = TStoredReal::Round(0x1p-41);
  sum = TStoredReal(sum + tiny);
  sum = TStoredReal(sum + tiny);
  EXPECT_EQ(sum.value(), 1.0);
  EXPECT_EQ(TStoredReal(Extended(1.0) + tiny + tiny).value(), 0x1.0000000002p0);
}

// What a store comes to: the stored value in hex, or the failure's message.
template <class Store>
std::string StoreOutcome(Store&& store) {
  try {
    char text[64];
    std::snprintf(text, sizeof text, "%a", store().value());
    return text;
  } catch (const RunFailure& failure) {
    return failure.message();
  }
}

std::string Hex(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

// RoundBits against Round, which rounds through Extended: halfway points and
// a hair either side of them, carries into the exponent, both ends of the
// range, doubles far outside it, negatives; then random doubles near the
// range whose dropped bits are random or one of the patterns around half.
TEST(StoredReal, RoundBitsRoundsAsRound) {
  const double kHalfBelowSmallest = 0x1p-128 - 0x1p-169;  // halfway to the value below 2^-128
  const double kHalfAboveLargest = 0x1.fffffffffep126 + 0x1p86;
  std::vector<double> values = {0.0,
                                1.5,
                                1 + 0x1p-40,
                                1 + 0x1p-40 - 0x1p-52,
                                1 + 0x1p-40 + 0x1p-52,
                                1 + 0x1p-41,
                                2 - 0x1p-41,
                                2 - 0x1p-40,
                                2 - 0x1p-52,
                                0x1p-128,
                                kHalfBelowSmallest,
                                kHalfBelowSmallest - 0x1p-181,
                                0x1p-129,
                                0x1.fffffffffep-129,
                                0x1.fffffffffep126,
                                kHalfAboveLargest,
                                kHalfAboveLargest - 0x1p74,
                                0x1p127,
                                0x1p200,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                0x1.0000000001p-1040,
                                1e300,
                                1e-300};
  std::mt19937_64 random(20261222);
  const std::uint64_t kDroppedPatterns[] = {0x1000, 0x0FFF, 0x1001, 0x1FFF, 0x0000, 0x0001};
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t exponent = std::uniform_int_distribution<std::uint64_t>(1023 - 131, 1023 + 129)(random);
    std::uint64_t fraction = random() & ((std::uint64_t{1} << 52) - 1);
    if (i % 2 == 0) fraction = (fraction & ~std::uint64_t{0x1FFF}) | kDroppedPatterns[(i / 2) % 6];
    values.push_back(std::bit_cast<double>(exponent << 52 | fraction));
  }
  for (const double magnitude : values) {
    for (const double v : {magnitude, -magnitude}) {
      ASSERT_EQ(StoreOutcome([&] { return TStoredReal::RoundBits(v); }),
                StoreOutcome([&] { return TStoredReal::Round(v); }))
          << "of " << Hex(v);
    }
  }
}

TEST(StoredReal, RoundBitsLeavesNoNegativeZeroAndFailsBeyondTheFinite) {
  for (const double v : {-0.0, -0x1p-129, -std::numeric_limits<double>::denorm_min()}) {
    EXPECT_FALSE(std::signbit(TStoredReal::RoundBits(v).value())) << Hex(v);
  }
  const double kInfinity = std::numeric_limits<double>::infinity();
  for (const std::uint64_t bits :
       {std::bit_cast<std::uint64_t>(kInfinity), std::bit_cast<std::uint64_t>(-kInfinity),
        std::uint64_t{0x7FF8000000000000}, std::uint64_t{0x7FFFFFFFFFFFFFFF}, std::uint64_t{0xFFFFFFFFFFFFFFFF}}) {
    EXPECT_EQ(testing_support::FailureOf([&] { (void)TStoredReal::RoundBits(std::bit_cast<double>(bits)); }),
              FailureKind::kOverflow)
        << std::hex << bits;
  }
}

TEST(StoredReal, IsHalfwayBetweenTwoStoredValues) {
  const struct {
    double value;
    bool halfway;
  } cases[] = {
      {1 + 0x1p-40, true},  {-(1 + 0x1p-40), true}, {0x1.ffffffffffp-130, true},    {1, false},
      {1 + 0x1p-39, false}, {1 + 0x1p-41, false},   {1 + 0x1p-40 + 0x1p-52, false}, {0.0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(TStoredReal::IsHalfway(c.value), c.halfway) << Hex(c.value);
}

#if PAIRSTAT_X87

// ±M × 2^(scale − 63) for a 64-bit M with its top bit set, in both
// arithmetics, built exactly from stored values: M's top 40 bits and its low
// 24 (M × 2^-63 lies in [1, 2)), then two powers of two, each in range.
struct BuiltValue {
  X87Extended x87;
  Extended mpfr;
};

BuiltValue Build(bool negative, std::uint64_t m, int scale) {
  const TStoredReal high = TStoredReal::Round(std::ldexp(static_cast<double>(m >> 24), 24 - 63));
  const TStoredReal low = TStoredReal::Round(std::ldexp(static_cast<double>(m & 0xFFFFFF), -63));
  const TStoredReal p = TStoredReal::Round(std::ldexp(negative ? -1.0 : 1.0, scale / 2));
  const TStoredReal q = TStoredReal::Round(std::ldexp(1.0, scale - scale / 2));
  return BuiltValue{.x87 = (X87Extended(high) + low) * p * q, .mpfr = (Extended(high) + low) * p * q};
}

// The conversion of an x87 value to a stored one against the stored value of
// the same Extended. The low 24 bits of M are those around the halfway point
// of the 40 kept bits: exactly halfway (0x800000), one unit of M's last bit
// either side (whose nearest double is halfway: only M decides), half a unit
// of a double's last bit either side (a tie that the double rounds to the
// halfway point), a little more (a double next to it), and others; the top
// 40 bits make carries into the exponent and powers of two; the scales put
// the values at both ends of the range and beyond them.
TEST(StoredReal, FromX87AsFromExtended) {
  if (!X87RoundsAsExtended()) GTEST_SKIP() << "the x87 unit does not round as Extended";
  std::mt19937_64 random(20261223);
  const std::uint64_t kLow[] = {0x800000, 0x800001, 0x7FFFFF, 0x800400, 0x7FFC00, 0x800401, 0x7FFBFF,
                                0x800800, 0x7FF800, 0x000000, 0x000001, 0xFFFFFF, 0x400000};
  const std::uint64_t kTop[] = {0xFFFFFFFFFF, 0x8000000000, 0x8000000001, 0xFFFFFFFFFE};
  const int kScales[] = {0, -1, 1, -127, -128, -129, -130, 125, 126, 127, 128};
  for (int round = 0; round < 300; ++round) {
    for (const std::uint64_t low : kLow) {
      const std::uint64_t top = round < 4 ? kTop[round] : (random() | 0x8000000000) & 0xFFFFFFFFFF;
      const std::uint64_t m = top << 24 | (round % 8 == 7 ? random() & 0xFFFFFF : low);
      const int scale = round < 100 ? kScales[round % 11] : std::uniform_int_distribution<int>(-140, 140)(random);
      for (const bool negative : {false, true}) {
        const BuiltValue v = Build(negative, m, scale);
        ASSERT_EQ(v.mpfr.Mantissa(), m) << v.mpfr.ToHex();
        ASSERT_EQ(v.mpfr.BinaryExponent(), scale) << v.mpfr.ToHex();
        EXPECT_EQ(StoreOutcome([&] { return TStoredReal(v.x87); }), StoreOutcome([&] { return TStoredReal(v.mpfr); }))
            << "of " << v.mpfr.ToHex();
      }
    }
  }
  // Zero, and the negative zero of 0 × −1: plain zero.
  EXPECT_EQ(StoreOutcome([] { return TStoredReal(X87Extended(0) * -1); }), "0x0p+0");
  EXPECT_EQ(StoreOutcome([] { return TStoredReal(X87Extended(0)); }), "0x0p+0");
}

#else

TEST(StoredReal, FromX87AsFromExtended) { GTEST_SKIP() << "this build has no x87 path (PAIRSTAT_X87 is off)"; }

#endif

}  // namespace
}  // namespace pairstat
