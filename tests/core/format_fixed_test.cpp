#include "core/format_fixed.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "reference/format_fixed_reference.h"

namespace pairstat {
namespace {

// Values are written as the double whose nearest stored value is meant; a
// hexadecimal literal is a stored value exactly.
struct Case {
  double value;
  int width;
  int decimals;
  const char* expected;
};

// Both ways of computing the text must give what the table says.
void ExpectFormats(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const TStoredReal stored = TStoredReal::Round(c.value);
    char described[80];
    std::snprintf(described, sizeof described, "(%a, %d, %d)", stored.value(), c.width, c.decimals);
    EXPECT_EQ(FormatFixed(stored, c.width, c.decimals), c.expected) << "FormatFixed" << described;
    EXPECT_EQ(FormatFixedThroughMpfr(stored, c.width, c.decimals), c.expected) << "FormatFixedThroughMpfr" << described;
  }
}

TEST(FormatFixed, RightAlignsWithExactlyTheDecimalsAsked) {
  ExpectFormats({
      {3, 15, 2, "           3.00"},
      {-2.5, 15, 2, "          -2.50"},
      {1, 18, 5, "           1.00000"},
      {0, 9, 2, "     0.00"},
      {1.5, 9, 2, "     1.50"},
      {20, 9, 2, "    20.00"},
      {16300, 9, 2, " 16300.00"},  // scaled by 10^3, then again by 10
  });
}

TEST(FormatFixed, RoundsHalfUpAtTheLastDecimalWithCarry) {
  ExpectFormats({
      {0.125, 15, 2, "           0.13"},
      {0.625, 9, 2, "     0.63"},
      {0.99609375, 9, 2, "     1.00"},
      {9.99609375, 9, 2, "    10.00"},
      {99.99609375, 9, 2, "   100.00"},
      {-9.99609375, 9, 2, "   -10.00"},
      {999999.996, 9, 2, "1000000.00"},
      {0.999995, 15, 5, "        1.00000"},
  });
}

TEST(FormatFixed, NegativeValuesKeepTheSignWhenEveryDigitIsZero) {
  ExpectFormats({
      {-0.004, 9, 2, "    -0.00"},
      {-0x1p-128, 15, 2, "          -0.00"},  // the smallest magnitude stored
      {-0.00000001, 15, 5, "       -0.00000"},
  });
}

// Where a text grows from nine characters to ten: below 10^6 when positive,
// below 10^5 when negative (the sign takes a place), the last decimal's
// rounding carrying into a new digit or not; the same in the wider fields.
TEST(FormatFixed, TextsOfNineCharactersAndOfTen) {
  ExpectFormats({
      {999999.99, 9, 2, "999999.99"},
      {999999.996, 9, 2, "1000000.00"},
      {-999999.99, 9, 2, "-999999.99"},
      {99999.99, 9, 2, " 99999.99"},
      {-99999.99, 9, 2, "-99999.99"},
      {-99999.996, 9, 2, "-100000.00"},
      {99999.995, 9, 2, "100000.00"},
      {-99999.995, 9, 2, "-100000.00"},
      {12345678.9, 15, 2, "    12345678.90"},
      {-1234567.89, 15, 2, "    -1234567.89"},
      {-999.99999, 15, 5, "     -999.99999"},
      {-99.999996, 15, 5, "     -100.00000"},
      {999.999995, 18, 5, "         999.99999"},
  });
}

// The last decimal's half-up rounding on a single digit, and the sign before
// a zero that rounding left.
TEST(FormatFixed, OneDigitBeforeThePoint) {
  ExpectFormats({
      {7, 9, 2, "     7.00"},
      {-7, 9, 2, "    -7.00"},
      {0.005, 9, 2, "     0.01"},
      {-0.005, 9, 2, "    -0.01"},
      {0.015, 9, 2, "     0.02"},
      {-0.0049, 9, 2, "    -0.00"},
  });
}

TEST(FormatFixed, TooWideTextIsWrittenWhole) {
  ExpectFormats({
      {123456789, 9, 2, "123456789.00"},
      {-1234567890.5, 9, 2, "-1234567890.50"},
      // 2^100 = 1267650600228229401496703205376: past the 18 digits of its
      // image every place is 0.
      {0x1p100, 9, 2, "1267650600228229400000000000000.00"},
      // Scaled by 10^30 and 10^35, whose nearest 64-bit values lie above and
      // below them: a divisor rounded the other way changes the last digit.
      {0x1.c91514a23p101, 15, 2, "4526724299831282090000000000000.00"},
      {0x1.bf39f758dcp119, 15, 2, "1161066194984630832000000000000000000.00"},
      {1e36, 15, 2, "999999999999966543000000000000000000.00"},
      // The largest stored value below 2^120 still takes the fixed form.
      {0x1.fffffffffep119, 15, 2, "1329227995783706947000000000000000000.00"},
  });
}

// The digits are those of the value rounded at the 10^-17 place (for
// magnitudes below 16) with ties to even, not of its exact expansion.
TEST(FormatFixed, DigitsComeFromTheSeventeenPlaceImage) {
  ExpectFormats({
      // Stored 0.000005 is 0x1.4f8b588e36p-18 = 4.99999999999806e-6.
      {0.000005, 18, 5, "           0.00001"},
      {0.000005, 15, 5, "        0.00001"},
      // Stored 2.675 is 2.67499999999927: the shortfall shows in the image.
      {2.675, 9, 2, "     2.67"},
      // 2^-18 × 10^17 = 381469726562.5 and 3 × 2^-18 × 10^17 = 1144409179687.5:
      // both ties go to the even neighbour.
      {0x1p-18, 0, 17, "0.00000381469726562"},
      {0x3p-18, 0, 17, "0.00001144409179688"},
  });
}

TEST(FormatFixed, ScientificFromTwoToThe120) {
  ExpectFormats({
      // 2^120 = 1.329227995784915872903807060280344576e36.
      {0x1p120, 9, 2, " 1.3E+0036"},  // at least one digit: 10 characters
      {0x1p120, 15, 5, " 1.329228E+0036"},
      {0x1p120, 18, 5, " 1.329227996E+0036"},
      {-0x1p120, 15, 2, "-1.329228E+0036"},
      // Rounding carries out of the leading digit.
      {9.96e36, 9, 2, " 1.0E+0037"},
      {9.9999996e37, 15, 2, " 1.000000E+0038"},
      // The largest magnitude stored, (2 - 2^-39) × 2^126.
      {0x1.fffffffffep126, 18, 5, " 1.701411835E+0038"},
      {-0x1.fffffffffep126, 9, 2, "-1.7E+0038"},
  });
}

// The integer path against MPFR's, value by value, in every width the
// reports use: the listing's (9, 2), rankpair's (15, 2) and (18, 5),
// momentpair's (15, 5); with 17 decimals, which show every digit of the
// image, so that a difference no report shows is still found; with 9, where
// a large value's image ends before the last place kept; and with 18, past
// the decimals a double product can decide. Each value is also tried negated.
class FormatFixedPaths : public testing::Test {
 protected:
  // The stored value mantissa × 2^(exponent − 39), mantissa of 40 bits.
  static TStoredReal Stored(std::uint64_t mantissa, int exponent) {
    return TStoredReal::FromTop41(false, mantissa << 1, exponent - 40);
  }

  void ExpectSame(TStoredReal value) {
    static constexpr struct {
      int width;
      int decimals;
    } kWidths[] = {{9, 2}, {15, 2}, {18, 5}, {15, 5}, {0, 17}, {12, 9}, {0, 18}};
    for (const TStoredReal v : {value, TStoredReal::Round(-value.value())}) {
      for (const auto& w : kWidths) {
        const std::string reference = FormatFixedThroughMpfr(v, w.width, w.decimals);
        const std::string got = FormatFixed(v, w.width, w.decimals);
        if (got != reference && ++mismatches_ <= 20) {
          ADD_FAILURE() << std::hexfloat << v.value() << " in (" << w.width << ", " << w.decimals << "): \"" << got
                        << "\", MPFR \"" << reference << "\"";
        }
      }
    }
  }

  void TearDown() override { EXPECT_EQ(mismatches_, 0); }

  static constexpr std::uint64_t kLowest = std::uint64_t{1} << 39;  // 1.0 × 2^exponent
  static constexpr std::uint64_t kHighest = (std::uint64_t{1} << 40) - 1;
  std::mt19937_64 random_{20240611};
  int mismatches_ = 0;
};

TEST_F(FormatFixedPaths, AgreeOnEveryExponentForBoundaryAndRandomMantissas) {
  std::uniform_int_distribution<std::uint64_t> mantissa(kLowest, kHighest);
  for (int exponent = -128; exponent <= 126; ++exponent) {
    for (const std::uint64_t m : {kLowest, kLowest + 1, kLowest + 2, kLowest | (kLowest >> 1), kHighest - 1, kHighest,
                                  kHighest ^ 1, kLowest | 0x5555555555}) {
      ExpectSame(Stored(m, exponent));
    }
    for (int i = 0; i < 400; ++i) ExpectSame(Stored(mantissa(random_), exponent));
    // Mantissas ending in t zeros: their products with 10^17 are the ones
    // whose rounding to 64 bits can tie.
    for (int t = 0; t < 39; ++t) {
      for (int i = 0; i < 4; ++i) ExpectSame(Stored(((mantissa(random_) >> t) | 1) << t, exponent));
    }
  }
  ExpectSame(TStoredReal());
}

// Values whose first dropped decimal is exactly 5 followed by nothing: at D
// decimals these are the odd multiples of 2^-(D + 1), whatever their
// integer part. And values on which the image itself ties: j × 2^-18, j odd,
// times 10^17 ends in exactly .5 and goes to the even neighbour.
TEST_F(FormatFixedPaths, AgreeWhereTheRoundingDigitSitsAtATie) {
  for (const int decimals : {2, 5}) {
    for (int integer_bits = 0; integer_bits <= 40 - (decimals + 1); ++integer_bits) {
      std::uniform_int_distribution<std::uint64_t> whole(0, (std::uint64_t{1} << integer_bits) - 1);
      for (int i = 0; i < 200; ++i) {
        const std::uint64_t odd = (std::uint64_t{2} * (random_() % (std::uint64_t{1} << decimals))) + 1;
        const std::uint64_t j = (whole(random_) << (decimals + 1)) + odd;
        ExpectSame(TStoredReal::Round(std::ldexp(static_cast<double>(j), -(decimals + 1))));
      }
    }
  }
  // j × 5^p × 2^y divided by 10^p is exact, with few significant bits: its
  // later roundings meet exact halves if anywhere.
  std::uint64_t five_to_p = 1;
  for (int p = 1; p <= 17; ++p) {
    five_to_p *= 5;
    const std::uint64_t room = ((std::uint64_t{1} << 40) - 1) / five_to_p;
    for (int y = -168; y <= 87; ++y) {
      const std::uint64_t j = (random_() % room) | 1;
      const double v = std::ldexp(static_cast<double>(j * five_to_p), y);
      if (v >= 0x1p-128 && v < 0x1p127) ExpectSame(TStoredReal::Round(v));
    }
  }
  // A mantissa j × 2^t with odd j × 5^17 of exactly 65 bits: its image's
  // product with 10^17 lies halfway between two 64-bit values, and that tie
  // goes to the even one before the integer is taken.
  constexpr std::uint64_t kFiveTo17 = 762939453125;
  // From 2^64 / 5^17 and (2^65 − 1) / 5^17 in 64-bit steps, as every
  // target has them: with 2^64 − 1 = q × 5^17 + r, the first is q plus the
  // carry of r + 1, the second 2q plus that of 2r + 1.
  constexpr std::uint64_t kQ = UINT64_MAX / kFiveTo17, kR = UINT64_MAX % kFiveTo17;
  std::uniform_int_distribution<std::uint64_t> tying(kQ + (kR + 1) / kFiveTo17 + 1, 2 * kQ + (2 * kR + 1) / kFiveTo17);
  for (int i = 0; i < 4000; ++i) {
    const std::uint64_t j = tying(random_) | 1;
    ExpectSame(Stored(j << std::countl_zero(j << 24), i % 4));
  }
  std::uniform_int_distribution<std::uint64_t> below_2_to_22(0, (std::uint64_t{1} << 21) - 1);
  for (int i = 0; i < 4000; ++i) {
    ExpectSame(TStoredReal::Round(std::ldexp(static_cast<double>(2 * below_2_to_22(random_) + 1), -18)));
  }
}

// Around every power of ten and every half-unit of the second and fifth
// decimal below 1000: the stored values nearest them and a few steps either
// side, where a carry runs through the digits or a half-up decision flips.
TEST_F(FormatFixedPaths, AgreeAroundPowersOfTenAndHalfUnits) {
  const auto around = [this](double target) {
    double v = TStoredReal::Round(target).value();
    for (int i = 0; i < 3; ++i) v = std::nextafter(v, 0.0);
    for (int step = 0; step < 6; ++step) {
      // The next stored value up: one unit in the 40th bit.
      const TStoredReal stored = TStoredReal::Round(v);
      ExpectSame(stored);
      int exponent = 0;
      std::frexp(stored.value(), &exponent);
      v = stored.value() + std::ldexp(1.0, exponent - 40);
    }
  };
  for (int k = -38; k <= 38; ++k) around(std::pow(10.0, k));
  // Just below 10^k by half the last decimal kept: rounding there carries
  // into one more digit, and the text may outgrow its field.
  for (int k = 0; k <= 9; ++k) {
    around(std::pow(10.0, k) - 0.005);
    around(std::pow(10.0, k) - 0.000005);
  }
  for (int n = 0; n < 100000; n += 29) {
    around((n + 0.5) / 100);
    around((n + 0.5) / 100000);
  }
}

}  // namespace
}  // namespace pairstat
