/*
 * Exercises the arithmetic and conversions of Extended, whose results carry 64 significant bits.
 * Stored values and ints go in and must come back unchanged, then sums and quotients are compared
 * with results worked out by hand. Invalid operations run inside FailureOf, which turns the
 * failure into a value that can be compared. Tests share no state.
 */
#include "core/extended.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/run_failure.h"
#include "core/stored_real.h"
#include "tests/support/expect_failure.h"

namespace pairstat {
namespace {

using testing_support::FailureOf;
using testing_support::kNoFailure;

TEST(ExtendedArithmetic, HoldsEveryStoredValueExactly) {
  // Each literal is already a stored value, so Round leaves it alone and any difference comes from
  // Extended.
  for (double v : {1.0, -1.5, 0x1p-128, -0x1p-128, 0x1.fffffffffep126, -0x1.fffffffffep126, 0x1.0000000002p0,
                   0x1.999999999ap-4, 0.0}) {
    const TStoredReal stored = TStoredReal::Round(v);
    const Extended held(stored);
    EXPECT_EQ(held, Extended(v)) << std::hexfloat << v << " held as " << held.ToHex();
    EXPECT_EQ(TStoredReal(held), stored) << std::hexfloat << v;
    const Extended copy = held;  // NOLINT(performance-unnecessary-copy-initialization): the copy is under test
    Extended assigned;
    assigned = copy;
    EXPECT_EQ(assigned + Extended(0), Extended(v)) << std::hexfloat << v;
  }
}

TEST(ExtendedArithmetic, HoldsEveryIntExactly) {
  for (int n : {0, 1, -1, 3, 999, -1000, 1 << 30, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
    EXPECT_EQ(Extended(n), Extended(static_cast<double>(n))) << n;
    EXPECT_EQ(Extended(n).ToLong(), n);
  }
}

TEST(ExtendedArithmetic, RoundsEveryOperationToSixtyFourBitsTiesToEven) {
  // 1 + 2^-64 is a tie between 1 and 1 + 2^-63: even wins.
  EXPECT_EQ(Extended(1.0) + Extended(0x1p-64), Extended(1.0));
  // One and a half units of 2^-63 is again a tie, but here the even neighbour is the upper one, 1
  // + 2^-62.
  EXPECT_EQ(Extended(1.0) + Extended(0x1.8p-63), Extended(1.0) + Extended(0x1p-62));
  // 1/3 keeps 64 bits, more than a double has.
  const Extended third = Extended(1) / Extended(3);
  // The leading 5 holds three bits, the fifteen that follow sixty, and the final 8 is the 64th
  // bit, rounded up.
  EXPECT_EQ(third.ToHex(), "0x5.5555555555555558p-4");
}

TEST(ExtendedArithmetic, DivisionFailures) {
  const auto quotient = [](const Extended& a, const Extended& b) { return FailureOf([&] { (void)(a / b); }); };
  EXPECT_EQ(quotient(0, 0), FailureKind::kInvalidOperation);
  // However small, a nonzero dividend gives division by zero; only 0 / 0 is invalid.
  EXPECT_EQ(quotient(Extended(1e-25), 0), FailureKind::kDivisionByZero);
  EXPECT_EQ(quotient(-3, 0), FailureKind::kDivisionByZero);
  EXPECT_EQ(quotient(1, 3), kNoFailure);
}

TEST(ExtendedArithmetic, SquareRootOfNegativeIsInvalid) {
  EXPECT_EQ(FailureOf([] { (void)Sqrt(Extended(-1)); }), FailureKind::kInvalidOperation);
  EXPECT_EQ(Sqrt(Extended(0) * Extended(-1)), Extended(0));
}

// The stages' tolerances are written as quotients of whole numbers: each
// must be the value its decimal literal reads as.
TEST(ExtendedArithmetic, QuotientsByPowersOfTenAreTheNearestValuesOfTheirLiterals) {
  Extended power = 1;
  for (int k = 1; k <= 19; ++k) {
    power = power * Extended(10);  // exact up to 10^27
    const std::string literal = "1e-" + std::to_string(k);
    // With an exact power the quotient is rounded once, as the literal is.
    EXPECT_EQ(Extended(1) / power, Extended::FromDecimal(literal.c_str())) << literal;
  }
  EXPECT_EQ(Extended(1) / Extended(1000000), Extended::FromDecimal("0.000001"));
}

}  // namespace
}  // namespace pairstat
