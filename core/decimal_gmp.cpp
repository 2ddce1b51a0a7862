// The wide rounding path (core/decimal_stages.h): any number of digits and
// any scale within the stored range, through GMP's integers. The product's
// path for tokens of more than 19 significant digits or a scale beyond ±27,
// and in place of the integer path on a build without 128-bit integers.

#include <gmp.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/big_integer.h"
#include "core/decimal_stages.h"
#include "core/run_failure.h"

namespace pairstat {
namespace {

// The value of z, below 2^64, whatever the width of the platform's long
// (mpz_get_ui gives only a long's bits: 32 where a long has 32).
std::uint64_t Low64Bits(mpz_srcptr z) {
  std::uint64_t word = 0;
  if (mpz_sizeinbase(z, 2) > 64) throw RunFailure(FailureKind::kRange);
  mpz_export(&word, nullptr, -1, sizeof word, 0, 0, z);
  return word;
}

}  // namespace

// digits × 10^scale through GMP's integers, whatever their size: the
// quotient's top kTopBits bits, rounded ties away. `digits` has no leading
// zeros and is not empty, and the value lies within the range decided below.
TStoredReal RoundDecimalWide(bool negative, std::string_view digits, long scale) {
  BigInteger num, den, quotient;
  mpz_set_str(num.get(), std::string(digits).c_str(), 10);
  mpz_set_ui(den.get(), 1);
  if (scale >= 0) {
    BigInteger power;
    mpz_ui_pow_ui(power.get(), 10, static_cast<unsigned long>(scale));
    mpz_mul(num.get(), num.get(), power.get());
  } else {
    mpz_ui_pow_ui(den.get(), 10, static_cast<unsigned long>(-scale));
  }
  // Scale the numerator so that the quotient has more than kTopBits bits,
  // then keep its top kTopBits: floor of a floor is the floor, so the last of
  // them is exact, and that first dropped bit is all ties-away rounding sees.
  const long shift = std::max(0L, kQuotientLead + static_cast<long>(mpz_sizeinbase(den.get(), 2)) -
                                      static_cast<long>(mpz_sizeinbase(num.get(), 2)));
  mpz_mul_2exp(num.get(), num.get(), static_cast<mp_bitcnt_t>(shift));
  mpz_fdiv_q(quotient.get(), num.get(), den.get());
  const long excess = static_cast<long>(mpz_sizeinbase(quotient.get(), 2)) - kTopBits;
  mpz_fdiv_q_2exp(quotient.get(), quotient.get(), static_cast<mp_bitcnt_t>(excess));
  return TStoredReal::FromTop41(negative, Low64Bits(quotient.get()), static_cast<int>(excess - shift));
}

}  // namespace pairstat
