/*
 * Supplies two C-linkage functions on MPFR and GMP numbers that share no state: one writes a value
 * as hexadecimal text in a malloc'ed string that the caller then owns, the other splits an integer
 * into a fraction and a power of two.
 */
#include <mpfr.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int mpfr_asprintf(char** text, const char* format, ...) {
  if (std::strcmp(format, "%Ra") != 0) return -1;
  va_list arguments;
  va_start(arguments, format);
  mpfr_srcptr value = va_arg(arguments, mpfr_srcptr);
  va_end(arguments);
  std::string out;
  if (mpfr_zero_p(value) != 0) {
    out = "0x0p+0";
  } else {
    mpfr_exp_t exponent = 0;
    char* digits = mpfr_get_str(nullptr, &exponent, 16, 0, value, MPFR_RNDN);
    const bool negative = digits[0] == '-';
    // The exponent counts hexadecimal digits, four bits each, and the point stands before the
    // first digit: 5 reads 0x.5 with p+4.
    out = std::string(negative ? "-" : "") + "0x." + (digits + (negative ? 1 : 0)) + "p" + (exponent >= 0 ? "+" : "") +
          std::to_string(4 * static_cast<long long>(exponent));
    mpfr_free_str(digits);
  }
  *text = static_cast<char*>(std::malloc(out.size() + 1));
  if (*text == nullptr) return -1;
  std::memcpy(*text, out.c_str(), out.size() + 1);
  return static_cast<int>(out.size());
}

// GMP's mpz_get_d_2exp: d with 0.5 <= |d| < 1 and *exponent with
// d × 2^*exponent = value, d's bits cut (not rounded) to a double's 53.
extern "C" double mpz_get_d_2exp(signed long* exponent, mpz_srcptr value) {
  const int sign = mpz_sgn(value);
  if (sign == 0) {
    *exponent = 0;
    return 0;
  }
  const auto bits = static_cast<long>(mpz_sizeinbase(value, 2));
  mpz_t top;
  mpz_init(top);
  mpz_abs(top, value);
  const long dropped = bits > 53 ? bits - 53 : 0;
  // A 70-bit value loses its low 17 bits here, and ldexp then scales the remaining 53 by −53.
  mpz_tdiv_q_2exp(top, top, static_cast<mp_bitcnt_t>(dropped));
  const double d = std::ldexp(mpz_get_d(top), static_cast<int>(-(bits - dropped)));
  mpz_clear(top);
  *exponent = bits;
  return sign < 0 ? -d : d;
}
