#include "apps/mpfr_math.h"

#include <mpfr.h>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdint>

namespace {

// One function of one or two doubles through MPFR: 53 bits, rounded to
// nearest, the exponent range of a double (subnormals included), errno set as
// the C library would for a domain or range error. MPFR's own flags, which
// the extended arithmetic reads, are kept as they were.
class Evaluation {
 public:
  Evaluation() : flags_(mpfr_flags_save()), emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
    mpfr_clear_flags();
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_inits2(53, x_, y_, result_, static_cast<mpfr_ptr>(nullptr));
  }
  ~Evaluation() {
    mpfr_clears(x_, y_, result_, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
    mpfr_flags_restore(flags_, MPFR_FLAGS_ALL);
  }
  Evaluation(const Evaluation&) = delete;
  Evaluation& operator=(const Evaluation&) = delete;

  double One(int (*function)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double x) {
    mpfr_set_d(x_, x, MPFR_RNDN);
    return Finish(function(result_, x_, MPFR_RNDN));
  }
  double Two(int (*function)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t), double x, double y) {
    mpfr_set_d(x_, x, MPFR_RNDN);
    mpfr_set_d(y_, y, MPFR_RNDN);
    return Finish(function(result_, x_, y_, MPFR_RNDN));
  }

 private:
  double Finish(int ternary) {
    const int rounded = mpfr_check_range(result_, ternary, MPFR_RNDN);
    mpfr_subnormalize(result_, rounded, MPFR_RNDN);
    if (mpfr_nan_p(result_) || mpfr_divby0_p()) errno = EDOM;
    if (mpfr_overflow_p() || mpfr_underflow_p()) errno = ERANGE;
    return mpfr_get_d(result_, MPFR_RNDN);
  }

  mpfr_flags_t flags_;
  mpfr_exp_t emin_;
  mpfr_exp_t emax_;
  mpfr_t x_, y_, result_;
};

double Through(int (*function)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double x) {
  Evaluation evaluation;
  return evaluation.One(function, x);
}

// Below 2⁵² a double may have a fraction; from there on it is whole.
constexpr double kWhole = 4503599627370496.0;

}  // namespace

extern "C" {

double __wrap_asin(double x) { return Through(mpfr_asin, x); }
double __wrap_atanh(double x) { return Through(mpfr_atanh, x); }
double __wrap_ceil(double x) {
  if (!(std::fabs(x) < kWhole)) return x;  // whole, infinite or NaN
  const double t = static_cast<double>(static_cast<long long>(x));
  return std::copysign(t < x ? t + 1 : t, x);
}
double __wrap_exp(double x) { return Through(mpfr_exp, x); }
double __wrap_expm1(double x) { return Through(mpfr_expm1, x); }
double __wrap_floor(double x) {
  if (!(std::fabs(x) < kWhole)) return x;
  const double t = static_cast<double>(static_cast<long long>(x));
  return std::copysign(t > x ? t - 1 : t, x);
}
double __wrap_log(double x) { return Through(mpfr_log, x); }
double __wrap_log1p(double x) { return Through(mpfr_log1p, x); }
double __wrap_sin(double x) { return Through(mpfr_sin, x); }
// The processor's square root is correctly rounded (and is what a call of
// sqrt in an expression compiles to, but for errno).
double __wrap_sqrt(double x) {
  if (x < 0) errno = EDOM;
  double root = 0;
  __asm__("sqrtsd %1, %0" : "=x"(root) : "x"(x));
  return root;
}
double __wrap_tanh(double x) { return Through(mpfr_tanh, x); }

double __wrap_pow(double x, double y) {
  Evaluation evaluation;
  return evaluation.Two(mpfr_pow, x, y);
}

double __wrap_frexp(double x, int* exponent) {
  if (x == 0 || !std::isfinite(x)) {
    *exponent = 0;
    return x;
  }
  Evaluation evaluation;
  mpfr_t value, fraction;
  mpfr_init2(value, 53);
  mpfr_init2(fraction, 53);
  mpfr_set_d(value, x, MPFR_RNDN);
  mpfr_exp_t e = 0;
  mpfr_frexp(&e, fraction, value, MPFR_RNDN);
  const double result = mpfr_get_d(fraction, MPFR_RNDN);
  mpfr_clear(value);
  mpfr_clear(fraction);
  *exponent = static_cast<int>(e);
  return result;
}

double __wrap_ldexp(double x, int exponent) {
  if (x == 0 || !std::isfinite(x)) return x;
  Evaluation evaluation;
  mpfr_t value;
  mpfr_init2(value, 53);
  mpfr_set_d(value, x, MPFR_RNDN);
  const int ternary = mpfr_mul_2si(value, value, exponent, MPFR_RNDN);
  const int rounded = mpfr_check_range(value, ternary, MPFR_RNDN);
  mpfr_subnormalize(value, rounded, MPFR_RNDN);
  if (mpfr_overflow_p() || mpfr_underflow_p()) errno = ERANGE;
  const double result = mpfr_get_d(value, MPFR_RNDN);
  mpfr_clear(value);
  return result;
}

#if !defined(__x86_64__)
#error "the rounding mode is read and set for x86-64 only"
#endif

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
