#include "core/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "core/run_failure.h"
#include "reference/decimal_reference.h"
#include "tests/support/expect_failure.h"

namespace pairstat {
namespace {

struct NumberCase {
  const char* token;
  double value;  // the stored value, exactly
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.token << '"'; }

// The token spelt in letters and digits, as a test name: "-1.5e+3" →
// "minus1point5eplus3".
std::string SpelledToken(const testing::TestParamInfo<NumberCase>& case_info) {
  std::string name;
  for (const char* p = case_info.param.token; *p != '\0'; ++p) {
    switch (*p) {
      case '-': name += "minus"; break;
      case '+': name += "plus"; break;
      case '.': name += "point"; break;
      default: name += *p;
    }
  }
  return name;
}

class ConvertTokenNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(ConvertTokenNumbers, ConvertToTheNearestStoredValue) {
  const NumberCase& c = GetParam();
  const TokenValue got = ConvertToken(c.token);
  EXPECT_TRUE(got.is_number) << c.token;
  EXPECT_EQ(got.value.value(), c.value) << c.token << "\n  expected " << std::hexfloat << c.value << "\n  actual   "
                                        << got.value.value();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Grammar, ConvertTokenNumbers,
    testing::Values(NumberCase{".5", 0.5}, NumberCase{"5.", 5}, NumberCase{"+5", 5}, NumberCase{"-5", -5},
                    NumberCase{"1e3", 1000}, NumberCase{"1E-2", 0x1.47ae147ae2p-7}, NumberCase{"1e+2", 100},
                    NumberCase{".", 0}, NumberCase{"-.", 0}, NumberCase{"E5", 0}, NumberCase{"-e5", 0},
                    NumberCase{"000012.50", 12.5}, NumberCase{"0e999999999999999999", 0}),
    SpelledToken);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rounding, ConvertTokenNumbers,
    testing::Values(
        NumberCase{"0.1", 0x1.999999999ap-4}, NumberCase{"0.9", 0x1.ccccccccccp-1},
        NumberCase{"1.000003", 0x1.00003254e6p0}, NumberCase{"0.000005", 0x1.4f8b588e36p-18},
        // 1 + 2^-40 written out exactly is a tie: it goes away from zero.
        NumberCase{"1.0000000000009094947017729282379150390625", 0x1.0000000002p0},
        NumberCase{"-1.0000000000009094947017729282379150390625", -0x1.0000000002p0},
        // A hair below that tie, closer to it than 2^-64: rounding once keeps 1,
        // where rounding to 64 bits first would land on the tie and go up.
        NumberCase{"1.00000000000090949470177292823791503906249999", 1},
        // The largest stored value, 2^127 − 2^87, and the last value below the
        // tie that would carry it to 2^127.
        NumberCase{"170141183460314489226776631181521715200", 0x1.fffffffffep126},
        NumberCase{"170141183460391860479231967448702910463", 0x1.fffffffffep126},
        NumberCase{"3e-39", 0x1.05563c4ffep-128},
        NumberCase{"1e-39", 0}, NumberCase{"1e-40", 0},
        NumberCase{"1e-99999999999999999999999999999999999999999999999999999999999", 0},
        NumberCase{"0.00000000000000000000000000000000000000000000000000001e52", 0x1.999999999ap-4},
        // Through GMP's integers (more than 19 digits, or a scale beyond ±27),
        // whose quotient's 41 top bits do not fit a 32-bit long. The exact
        // values rounded to 40 bits with Python's fractions.Fraction.
        NumberCase{"2e36", 0x1.812f9cf792p120}, NumberCase{"-3e33", -0x1.27d2a59b52p111},
        NumberCase{"1e30", 0x1.93e5939a08p99}, NumberCase{"4.5e37", 0x1.0ed57a5e12p125},
        NumberCase{"12345678901234567890123", 0x1.4ea15b273cp73}),
    SpelledToken);
// clang-format on

TEST(ConvertTokenNotNumbers, KeepTheLeadingDigitsAsTheirValue) {
  const struct {
    const char* token;
    double value;
  } cases[] = {{"1e", 1},     {"1.2.3", 12}, {"--5", 0},  {"+", 0},   {"-", 0}, {"1,5", 1},
               {"12e+x", 12}, {"e", 0},      {"1e5x", 1}, {"abc", 0}, {"7-", 7}};
  for (const auto& c : cases) {
    const TokenValue got = ConvertToken(c.token);
    EXPECT_FALSE(got.is_number) << c.token;
    EXPECT_EQ(got.value.value(), c.value) << c.token;
  }
}

TEST(ConvertTokenOverflow, ValuesTooLargeToStoreFailOnStore) {
  const std::string forty_digits(40, '9');
  for (const std::string& token :
       {std::string("1e39"), std::string("170141183460391860479231967448702910464"), std::string("-2e38"),
        std::string("1e99999999999999999999"), forty_digits, forty_digits + "x"}) {
    EXPECT_EQ(testing_support::FailureOf([&] { (void)ConvertToken(token); }), FailureKind::kOverflow) << token;
  }
}

TEST(ConvertTokenOverflow, ThirtyEightDigitsFollowedByABadByteAreNoNumber) {
  EXPECT_FALSE(ConvertToken(std::string(38, '9') + "x").is_number);
}

}  // namespace
}  // namespace pairstat

namespace pairstat {
namespace {

TEST(ConvertTokenSpellings, EveryWayOfWritingAValueStoresTheSame) {
  // Short tokens take a 128-bit path, long digit strings and wide exponents
  // a general one: both must round the same exact value the same way.
  const struct {
    const char* shorter;
    const char* longer;
  } cases[] = {
      {"0.1", "0.100000000000000000000000000000"},
      {"0.1", "1000000000000000000000000000000e-31"},
      {"123.456", "123456000000000000000000000000e-27"},
      {"1e-30", "0.000000000000000000000000000001"},
      {"9.87654321e30", "9876543210000000000000000000000"},
      {"-2.5e-38", "-0.000000000000000000000000000000000000025"},
      {"3e-39", "0.000000000000000000000000000000000000003"},
      {"1234567890123456789", "1234567890123456789.000000000000"},
      {"1e27", "1000000000000000000000000000"},
      {"1e-27", "1000e-30"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConvertToken(c.shorter).value, ConvertToken(c.longer).value)
        << c.shorter << " vs " << c.longer << std::hexfloat << "\n  " << ConvertToken(c.shorter).value.value() << "\n  "
        << ConvertToken(c.longer).value.value();
  }
}

}  // namespace
}  // namespace pairstat

namespace pairstat {
namespace {

// The integer path against GMP's, token by token: the same value, the same
// outcome, the same failure.
class ConvertTokenPaths : public testing::Test {
 protected:
  struct Outcome {
    bool overflow = false;
    bool is_number = false;
    double value = 0;
    bool operator==(const Outcome&) const = default;
  };

  template <class Convert>
  static Outcome Of(Convert convert, const std::string& token) {
    try {
      const TokenValue got = convert(token);
      return {false, got.is_number, got.value.value()};
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::kOverflow) << token;
      return {true, false, 0};
    }
  }

  void ExpectSame(const std::string& token) {
    const Outcome got = Of(ConvertToken, token);
    const Outcome reference = Of(ConvertTokenThroughGmp, token);
    if (!(got == reference) && ++mismatches_ <= 20) {
      ADD_FAILURE() << token << std::hexfloat << ": " << got.value << (got.overflow ? " (overflow)" : "") << ", GMP "
                    << reference.value << (reference.overflow ? " (overflow)" : "");
    }
  }

  void TearDown() override { EXPECT_EQ(mismatches_, 0); }

  std::mt19937_64 random_{7};
  int mismatches_ = 0;
};

// Up to 21 digits, the point anywhere, exponents that put the scale on and
// beyond the ±27 the integer path takes, and a trailing bad byte now and then.
TEST_F(ConvertTokenPaths, AgreeOnRandomTokens) {
  for (int i = 0; i < 200000; ++i) {
    const int digits = 1 + static_cast<int>(random_() % 21);
    std::string token = random_() % 4 == 0 ? "-" : "";
    const int point = static_cast<int>(random_() % static_cast<std::uint64_t>(digits + 2)) - 1;
    for (int d = 0; d < digits; ++d) {
      if (d == point) token += '.';
      // Runs of 9s and 0s now and then, where carries and exact quotients are.
      const std::uint64_t kind = random_() % 8;
      token += kind == 0 ? '9' : kind == 1 ? '0' : static_cast<char>('0' + random_() % 10);
    }
    if (random_() % 2 == 0) token.append("e").append(std::to_string(static_cast<int>(random_() % 81) - 40));
    if (random_() % 16 == 0) token += 'x';
    ExpectSame(token);
  }
}

// Exact halves between two stored values: j × 2^-k for odd j of 41 bits,
// written out in full (j × 5^k digits, scale −k) or as j × 2^k; and the
// tokens one unit below and above them in the last digit.
TEST_F(ConvertTokenPaths, AgreeOnTiesAndTheirNeighbours) {
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t j = (std::uint64_t{1} << 40) | (random_() & ((std::uint64_t{1} << 40) - 1)) | 1;
    const int k = static_cast<int>(random_() % 10);
    std::uint64_t digits = j;
    for (int p = 0; p < k; ++p) digits *= 5;
    for (const std::uint64_t d : {digits - 1, digits, digits + 1}) {
      ExpectSame(std::to_string(d).append("e-").append(std::to_string(k)));
      ExpectSame(std::to_string(d).append("e-").append(std::to_string(k + static_cast<int>(random_() % 30))));
    }
    const int up = static_cast<int>(random_() % 23);
    for (const std::uint64_t d : {(j << up) - 1, j << up, (j << up) + 1}) ExpectSame(std::to_string(d));
  }
  // The edges of the integer path: 19 digits, scales ±27 and one beyond.
  for (const char* digits : {"1", "9999999999999999999", "1000000000000000000", "1844674407370955161"}) {
    for (int scale = -29; scale <= 29; ++scale)
      ExpectSame(std::string(digits).append("e").append(std::to_string(scale)));
  }
}

// The plain token a reader hands over as its digits' value and the number
// of them after the point, against GMP's reading of the same token.
class PlainDecimals : public ConvertTokenPaths {
 protected:
  void ExpectSamePlain(bool negative, std::uint64_t digits, int fraction_digits) {
    std::string text = std::to_string(digits);
    if (fraction_digits > 0) {
      const auto f = static_cast<std::size_t>(fraction_digits);
      if (text.size() <= f) text = std::string(f + 1 - text.size(), '0') + text;
      text = text.substr(0, text.size() - f) + "." + text.substr(text.size() - f);
    }
    const std::string token = (negative ? "-" : "") + text;
    const double got = ConvertPlainDecimal(negative, digits, fraction_digits).value();
    const double reference = ConvertTokenThroughGmp(token).value.value();
    if (got != reference && ++mismatches_ <= 20) {
      ADD_FAILURE() << token << std::hexfloat << ": " << got << ", GMP " << reference;
    }
  }
};

// Every count of digits and of decimals a plain token can have, with runs of
// 9s and 0s now and then.
TEST_F(PlainDecimals, AgreeWithGmpOnRandomTokens) {
  for (int i = 0; i < 200000; ++i) {
    const int count = 1 + static_cast<int>(random_() % 19);
    std::uint64_t digits = 0;
    for (int d = 0; d < count; ++d) {
      const std::uint64_t kind = random_() % 8;
      digits = digits * 10 + (kind == 0 ? 9 : kind == 1 ? 0 : random_() % 10);
    }
    ExpectSamePlain(random_() % 4 == 0, digits, static_cast<int>(random_() % static_cast<std::uint64_t>(count + 1)));
  }
  ExpectSamePlain(false, 9999999999999999999u, 0);
  ExpectSamePlain(true, 9999999999999999999u, 19);
  ExpectSamePlain(false, std::uint64_t{1} << 53, 7);
  ExpectSamePlain(false, (std::uint64_t{1} << 53) + 1, 7);
  ExpectSamePlain(false, 0, 3);
}

// The values halfway between two stored ones, and those whose nearest
// double is such a value without being it: m = J × 2^-41 for odd J of 41
// bits lies in [1/2, 1); its 16 decimals, rounded, are within 10^-16 / 2 of
// it, closer than half a double's unit there (2^-54), so that the double is
// m itself. Each with its neighbours one unit in the last digit away.
TEST_F(PlainDecimals, AgreeWithGmpAtAndNearTies) {
  constexpr std::uint64_t kFiveTo8 = 390625;
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t j = (std::uint64_t{1} << 40) | (random_() & ((std::uint64_t{1} << 40) - 1)) | 1;
    const int k = static_cast<int>(random_() % 8);
    std::uint64_t exact = j;  // j × 2^-k × 10^k = j × 5^k: a tie with k decimals, a 41-bit j × 2^-k
    for (int p = 0; p < k; ++p) exact *= 5;
    for (const std::uint64_t d : {exact - 1, exact, exact + 1}) ExpectSamePlain(false, d, k);
    // m × 10^16 = j × 5^16 × 2^-25 to the nearest integer, in 64-bit steps:
    // a = j × 5^8 (below 2^60) = high × 2^25 + low, then
    // a × 5^8 × 2^-25 = high × 5^8 + low × 5^8 × 2^-25.
    const std::uint64_t a = j * kFiveTo8;
    const std::uint64_t nearest = (a >> 25) * kFiveTo8 + (((a & ((1 << 25) - 1)) * kFiveTo8 + (1 << 24)) >> 25);
    for (const std::uint64_t d : {nearest - 1, nearest, nearest + 1}) ExpectSamePlain(random_() % 2 == 0, d, 16);
  }
}

}  // namespace
}  // namespace pairstat
