#include "core/format_fixed.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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

void ExpectFormats(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const TStoredReal stored = TStoredReal::Round(c.value);
    char described[80];
    std::snprintf(described, sizeof described, "FormatFixed(%a, %d, %d)", stored.value(), c.width, c.decimals);
    EXPECT_EQ(FormatFixed(stored, c.width, c.decimals), c.expected) << described;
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

}  // namespace
}  // namespace pairstat
