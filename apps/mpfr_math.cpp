#include "apps/mpfr_math.h"

#include <mpfr.h>

#include <cerrno>
#include <cmath>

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

// Rounding to a whole number, frexp and ldexp are exact: bits alone.
int Ceil(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) { return mpfr_ceil(r, x); }
int Floor(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) { return mpfr_floor(r, x); }

}  // namespace

extern "C" {

double __wrap_asin(double x) { return Through(mpfr_asin, x); }
double __wrap_atanh(double x) { return Through(mpfr_atanh, x); }
double __wrap_ceil(double x) { return Through(Ceil, x); }
double __wrap_exp(double x) { return Through(mpfr_exp, x); }
double __wrap_expm1(double x) { return Through(mpfr_expm1, x); }
double __wrap_floor(double x) { return Through(Floor, x); }
double __wrap_log(double x) { return Through(mpfr_log, x); }
double __wrap_log1p(double x) { return Through(mpfr_log1p, x); }
double __wrap_sin(double x) { return Through(mpfr_sin, x); }
double __wrap_sqrt(double x) { return Through(mpfr_sqrt, x); }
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

}  // extern "C"
