// Why pairstat carries these and what calls them: extended_math.h.
//
// Built with -funsafe-math-optimizations and -fno-math-errno, under which the compiler writes
// the long double functions below as the x87 instructions themselves
// (f2xm1, fscale, fyl2x, fyl2xp1, fsin, fpatan) rather than calls of libm:
// the linker would refuse pairstat otherwise, as it checks that no libm
// function is left (tests/apps/CMakeLists.txt). Nothing else is built so.
#include "extended_math/extended_math.h"

#include <bit>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#if !defined(__x86_64__)
#error "built only with PAIRSTAT_X87: the mathematical functions are written for x86-64"
#endif

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The argument as an extended value the compiler cannot prove to be a double,
// so that it keeps the extended instruction rather than narrowing it to a
// call of the double function.
long double Wide(double x) {
  long double wide = x;
  __asm__("" : "+t"(wide));
  return wide;
}

// Rounded once to a double; an infinite result of a finite argument is a
// range error.
double Narrow(long double value, double argument) {
  const double result = static_cast<double>(value);
  if (std::isinf(result) && std::isfinite(argument)) errno = ERANGE;
  return result;
}

// Below 2⁵² a double may have a fraction; from there on it is whole.
constexpr double kWhole = 4503599627370496.0;

}  // namespace

extern "C" {

double __wrap_exp(double x) { return Narrow(__builtin_expl(Wide(x)), x); }

double __wrap_expm1(double x) { return Narrow(__builtin_expm1l(Wide(x)), x); }

double __wrap_log(double x) {
  if (x < 0 || std::isnan(x)) {
    if (x < 0) errno = EDOM;
    return kNaN;
  }
  if (x == 0) {
    errno = ERANGE;
    return -kInfinity;
  }
  return static_cast<double>(__builtin_logl(Wide(x)));
}

double __wrap_log1p(double x) {
  if (x < -1 || std::isnan(x)) {
    if (x < -1) errno = EDOM;
    return kNaN;
  }
  if (x == -1) {
    errno = ERANGE;
    return -kInfinity;
  }
  return static_cast<double>(__builtin_log1pl(Wide(x)));
}

double __wrap_pow(double x, double y) {
  if (y == 0) return 1;
  if (std::isnan(x) || std::isnan(y)) return kNaN;
  if (x == 0) {
    if (y < 0) errno = ERANGE;
    return y < 0 ? kInfinity : 0;
  }
  const bool whole = std::fabs(y) < kWhole ? static_cast<double>(static_cast<long long>(y)) == y : std::isfinite(y);
  if (x < 0 && !whole) {
    errno = EDOM;
    return kNaN;
  }
  // |x|^y = 2^(y log₂|x|), the product in 64 bits: its error of at most
  // 1024 × 2⁻⁶⁴ in the exponent is far below a double's last place.
  const long double magnitude = __builtin_exp2l(Wide(y) * __builtin_log2l(Wide(std::fabs(x))));
  const bool odd = x < 0 && std::fabs(y) < kWhole && static_cast<long long>(y) % 2 != 0;
  return Narrow(odd ? -magnitude : magnitude, x);
}

double __wrap_sin(double x) {
  if (std::isinf(x)) errno = EDOM;
  return static_cast<double>(__builtin_sinl(Wide(x)));  // fsin: |x| < 2⁶³
}

double __wrap_asin(double x) {
  if (std::fabs(x) > 1) {
    errno = EDOM;
    return kNaN;
  }
  return static_cast<double>(__builtin_asinl(Wide(x)));
}

// atanh x = ½ log1p(2x / (1 − x)) near 0, ½ log((1 + x) / (1 − x)) further
// out, where 1 ± x are exact in 64 bits and the quotient is rounded once.
double __wrap_atanh(double x) {
  if (std::fabs(x) > 1 || std::isnan(x)) {
    if (!std::isnan(x)) errno = EDOM;
    return kNaN;
  }
  if (std::fabs(x) == 1) {
    errno = ERANGE;
    return std::copysign(kInfinity, x);
  }
  const long double w = Wide(x);
  if (std::fabs(x) < 0.5) return static_cast<double>(0.5L * __builtin_log1pl(2 * w / (1 - w)));
  return static_cast<double>(0.5L * __builtin_logl((1 + w) / (1 - w)));
}

// tanh x = e / (e + 2) with e = expm1(2|x|), the sign of x.
double __wrap_tanh(double x) {
  if (std::isnan(x)) return x;
  if (std::fabs(x) > 22) return std::copysign(1.0, x);
  const long double e = __builtin_expm1l(2 * Wide(std::fabs(x)));
  return std::copysign(static_cast<double>(e / (e + 2)), x);
}

// The processor's square root is correctly rounded.
double __wrap_sqrt(double x) {
  if (x < 0) errno = EDOM;
  double root = 0;
  __asm__("sqrtsd %1, %0" : "=x"(root) : "x"(x));
  return root;
}

double __wrap_ceil(double x) {
  if (!(std::fabs(x) < kWhole)) return x;  // whole, infinite or NaN
  const double t = static_cast<double>(static_cast<long long>(x));
  return std::copysign(t < x ? t + 1 : t, x);
}

double __wrap_floor(double x) {
  if (!(std::fabs(x) < kWhole)) return x;
  const double t = static_cast<double>(static_cast<long long>(x));
  return std::copysign(t > x ? t - 1 : t, x);
}

// The fraction in [0.5, 1) and the exponent, read from the bits (a
// subnormal first scaled into the normal range by 2⁶⁴).
double __wrap_frexp(double x, int* exponent) {
  *exponent = 0;
  if (x == 0 || !std::isfinite(x)) return x;
  int scaled = 0;
  if (std::fabs(x) < std::numeric_limits<double>::min()) {
    x *= 18446744073709551616.0;
    scaled = 64;
  }
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  *exponent = biased - 1022 - scaled;
  return std::bit_cast<double>((bits & ~(std::uint64_t{0x7FF} << 52)) | (std::uint64_t{1022} << 52));
}

// x × 2^exponent, exact in extended precision and rounded once.
double __wrap_ldexp(double x, int exponent) {
  if (x == 0 || !std::isfinite(x)) return x;
  const int e = exponent > 20000 ? 20000 : exponent < -20000 ? -20000 : exponent;
  const double result = static_cast<double>(Wide(x) * __builtin_exp2l(static_cast<long double>(e)));
  if (std::isinf(result) || result == 0) errno = ERANGE;
  return result;
}

// The rounding mode is bits 10–11 of the x87 control word and bits 13–14 of
// MXCSR, in the order of FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO.
int __wrap_fegetround() {
  std::uint32_t mxcsr = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  return static_cast<int>((mxcsr >> 3) & 0xC00);
}

int __wrap_fesetround(int mode) {
  if ((mode & ~0xC00) != 0) return 1;
  std::uint16_t control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  control = static_cast<std::uint16_t>((control & ~0xC00) | mode);
  __asm__ volatile("fldcw %0" : : "m"(control));
  std::uint32_t mxcsr = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  mxcsr = (mxcsr & ~0x6000u) | (static_cast<std::uint32_t>(mode) << 3);
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
  return 0;
}
static_assert(FE_TONEAREST == 0 && FE_DOWNWARD == 0x400 && FE_UPWARD == 0x800 && FE_TOWARDZERO == 0xC00);

}  // extern "C"
