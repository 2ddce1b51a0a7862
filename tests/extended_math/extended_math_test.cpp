// The mathematical functions pairstat carries in place of libm's, called here
// under their own names beside the C library's (both are within an ulp or so
// of the true value).
#include "extended_math/extended_math.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <limits>

namespace {

#if PAIRSTAT_X87

// How many doubles lie between a and b.
long UlpsApart(double a, double b) {
  // Covers +0 against -0 and equal infinities, which compare equal and so count as no steps apart.
  if (a == b) return 0;
  long steps = 0;
  // Walks up from the smaller value one double at a time. The cap of 100 keeps a gross mismatch,
  // such as 0 against 1, from looping almost endlessly, so a result of 100 means "100 or more".
  for (double x = std::min(a, b); x < std::max(a, b) && steps < 100; x = std::nextafter(x, INFINITY)) ++steps;
  return steps;
}

TEST(ExtendedMath, OneArgumentFunctionsAgreeWithTheCLibrary) {
  struct Function {
    const char* name;
    double (*twin)(double);
    double (*library)(double);
    std::vector<double> arguments;
  };
  // The ends stay inside exp's range: e^700.5 is about 1e304, and e^-700.5 is still a normal
  // double.
  const std::vector<double> reals = {-700.5, -20, -2.5, -1, -0.3, -1e-10, 0, 1e-300, 1e-10, 0.3, 1, 2.5, 20, 700.5};
  // Stops short of ±1, where atanh becomes infinite.
  const std::vector<double> unit = {-0.999999, -0.5, -1e-8, 0, 1e-8, 0.5, 0.999999};
  const std::vector<double> positive = {1e-300, 1e-10, 0.3, 1, 2.5, 1e10, 1e300};
  const std::vector<double> above_minus_one = {-0.999, -0.3, -1e-12, 0, 1e-12, 0.3, 1, 1e10};
  const Function functions[] = {
      {"asin", __wrap_asin, [](double x) { return std::asin(x); }, unit},
      {"atanh", __wrap_atanh, [](double x) { return std::atanh(x); }, unit},
      {"exp", __wrap_exp, [](double x) { return std::exp(x); }, reals},
      {"expm1", __wrap_expm1, [](double x) { return std::expm1(x); }, reals},
      {"log", __wrap_log, [](double x) { return std::log(x); }, positive},
      {"log1p", __wrap_log1p, [](double x) { return std::log1p(x); }, above_minus_one},
      {"sin", __wrap_sin, [](double x) { return std::sin(x); }, reals},
      {"tanh", __wrap_tanh, [](double x) { return std::tanh(x); }, reals},
      {"sqrt", __wrap_sqrt, [](double x) { return std::sqrt(x); }, positive},
      {"ceil", __wrap_ceil, [](double x) { return std::ceil(x); }, reals},
      {"floor", __wrap_floor, [](double x) { return std::floor(x); }, reals},
  };
  for (const Function& f : functions) {
    for (const double x : f.arguments) {
      SCOPED_TRACE(testing::Message() << f.name << "(" << x << ")");
      // One step is allowed because two results that are each slightly off may round to
      // neighbouring doubles. That slack also covers ceil and floor, hence the exact checks after
      // the loop.
      EXPECT_LE(UlpsApart(f.twin(x), f.library(x)), 1) << f.twin(x) << " against " << f.library(x);
    }
  }
  // Whole numbers exactly, signed zeros kept.
  EXPECT_EQ(__wrap_floor(-2.5), -3);
  EXPECT_EQ(__wrap_ceil(-2.5), -2);
  // The sign bit is read directly because -0.0 == 0.0 would hide a lost sign.
  EXPECT_TRUE(std::signbit(__wrap_ceil(-0.5)));
  EXPECT_EQ(__wrap_floor(1e300), 1e300);
}

TEST(ExtendedMath, PowFrexpLdexpAndDomainErrors) {
  // With 1.0000001^1e7, any error in the logarithm is multiplied by ten million before the
  // exponential.
  for (const auto& [x, y] : {std::pair{2.0, 10.0}, {0.5, 0.5}, {10.0, -3.0}, {1.0000001, 1e7}, {3.0, 0.0}}) {
    SCOPED_TRACE(testing::Message() << x << "^" << y);
    EXPECT_LE(UlpsApart(__wrap_pow(x, y), std::pow(x, y)), 1);
  }
  int e = 0;
  EXPECT_EQ(__wrap_frexp(12.0, &e), 0.75);
  EXPECT_EQ(e, 4);
  // The smallest subnormal is 2^-1074 = 0.5 × 2^-1073, so the fraction must be normalised beyond
  // what the exponent field holds.
  EXPECT_EQ(__wrap_frexp(std::numeric_limits<double>::denorm_min(), &e), 0.5);
  EXPECT_EQ(e, -1073);
  EXPECT_EQ(__wrap_ldexp(0.75, 4), 12.0);
  EXPECT_EQ(__wrap_ldexp(1.0, -1074), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(__wrap_ldexp(1.0, 2000), INFINITY);
  // Cleared first, since a successful call need not reset errno and an old value could satisfy the
  // check.
  errno = 0;
  EXPECT_TRUE(std::isnan(__wrap_log(-1)));
  EXPECT_EQ(errno, EDOM);
  errno = 0;
  EXPECT_EQ(__wrap_exp(1000), INFINITY);
  EXPECT_EQ(errno, ERANGE);
}

TEST(ExtendedMath, RoundingModeIsTheProcessors) {
  EXPECT_EQ(__wrap_fegetround(), std::fegetround());
  // FE_TONEAREST comes last so that the loop ends in the default mode, which the final check
  // relies on.
  for (const int mode : {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO, FE_TONEAREST}) {
    ASSERT_EQ(__wrap_fesetround(mode), 0);
    EXPECT_EQ(std::fegetround(), mode);
    EXPECT_EQ(__wrap_fegetround(), mode);
  }
  // A value that is no rounding mode must be refused and leave the current mode as it was.
  EXPECT_NE(__wrap_fesetround(0x1234), 0);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

#else

// Reuses the first test's name, so a build without the x87 path reports a skip.
TEST(ExtendedMath, OneArgumentFunctionsAgreeWithTheCLibrary) {
  GTEST_SKIP() << "this build takes libm's own functions (PAIRSTAT_X87 is off)";
}

#endif

}  // namespace
