#include "core/stored_real.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/extended.h"
#include "core/run_failure.h"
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

}  // namespace
}  // namespace pairstat
