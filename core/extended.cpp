/*
 * Builds 64-bit significands and exponents and hands them to MPFR for the arithmetic. Constructors
 * and assignment leave x_ pointing at the object's own limb_. An operator starts from a zero
 * result, lets MPFR round into it and returns it by value, so its operands stay unchanged.
 * Division and Sqrt check their operands first and throw RunFailure for a zero divisor or a
 * negative root. WithinTieTolerance combines these operators into one test.
 */
#include "core/extended.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "core/run_failure.h"

namespace pairstat {

static_assert(GMP_NAIL_BITS == 0 && (GMP_NUMB_BITS == 64 || GMP_NUMB_BITS == 32),
              "the significand fills one 64-bit limb or two 32-bit ones");

void Extended::SetSignificand(std::uint64_t significand) {
  if constexpr (kLimbs == 1) {
    limb_[0] = static_cast<mp_limb_t>(significand);
  } else {
    limb_[0] = static_cast<mp_limb_t>(significand & 0xFFFFFFFF);
    limb_[kLimbs - 1] = static_cast<mp_limb_t>(significand >> 32);
  }
}

void Extended::Init() {
  mpfr_custom_init(limb_, kPrecision);
  mpfr_custom_init_set(x_, MPFR_ZERO_KIND, 0, kPrecision, limb_);
}

Extended::Extended(TStoredReal v) {
  // A stored value is a normal double: its 53-bit significand, moved to the
  // top of the limb, and its exponent make the number directly.
  const double d = v.value();
  // Minus zero compares equal to 0 too, so both zeros become plus zero. Zero has no leading one
  // bit, so it cannot take the path below, which sets bit 52.
  if (d == 0) {
    Init();
    return;
  }
  const auto bits = std::bit_cast<std::uint64_t>(d);
  const auto biased = static_cast<mpfr_exp_t>((bits >> 52) & 0x7FF);
  // The implicit bit 52 is put back, then the shift by 11 brings it to bit 63. For 1.5 this gives
  // 0xC000000000000000 with exponent 1023 − 1022 = 1, that is 0.75 × 2^1.
  SetSignificand(((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52)) << 11);
  // d = 1.f × 2^(biased − 1023) = 0.1f × 2^(biased − 1022), MPFR's form.
  mpfr_custom_init_set(x_, d < 0 ? -MPFR_REGULAR_KIND : MPFR_REGULAR_KIND, biased - 1022, kPrecision, limb_);
}

Extended::Extended(int n) {
  if (n == 0) {
    Init();
    return;
  }
  // Widening first and negating in unsigned arithmetic keeps the lowest int from overflowing.
  const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const int leading = std::countl_zero(magnitude);
  // For 6, leading is 61: the significand is 0xC000000000000000 and the exponent 64 − 61 = 3, so
  // 0.75 × 2^3 = 6.
  SetSignificand(magnitude << leading);
  mpfr_custom_init_set(x_, n < 0 ? -MPFR_REGULAR_KIND : MPFR_REGULAR_KIND, 64 - leading, kPrecision, limb_);
}

Extended::Extended(double v) {
  Init();
  mpfr_set_d(x_, v, MPFR_RNDN);
}

// Both sides have the same precision and limbs: copying the limbs and the
// header, then moving the header onto our own limbs, is an exact copy.
Extended::Extended(const Extended& other) {
  std::copy_n(other.limb_, kLimbs, limb_);
  x_[0] = other.x_[0];
  mpfr_custom_move(x_, limb_);
}

Extended& Extended::operator=(const Extended& other) {
  if (this == &other) return *this;
  std::copy_n(other.limb_, kLimbs, limb_);
  x_[0] = other.x_[0];
  // Without this, x_ would still point at the limbs of other and dangle once other is gone.
  mpfr_custom_move(x_, limb_);
  return *this;
}

Extended Extended::FromDecimal(const char* literal) {
  Extended r;
  mpfr_set_str(r.x_, literal, 10, MPFR_RNDN);
  return r;
}

Extended operator+(const Extended& a, const Extended& b) {
  Extended r;
  mpfr_add(r.x_, a.x_, b.x_, MPFR_RNDN);
  return r;
}

Extended operator-(const Extended& a, const Extended& b) {
  Extended r;
  mpfr_sub(r.x_, a.x_, b.x_, MPFR_RNDN);
  return r;
}

Extended operator*(const Extended& a, const Extended& b) {
  Extended r;
  mpfr_mul(r.x_, a.x_, b.x_, MPFR_RNDN);
  return r;
}

Extended operator/(const Extended& a, const Extended& b) {
  if (b.IsZero()) throw RunFailure(a.IsZero() ? FailureKind::kInvalidOperation : FailureKind::kDivisionByZero);
  Extended r;
  mpfr_div(r.x_, a.x_, b.x_, MPFR_RNDN);
  return r;
}

Extended Sqrt(const Extended& a) {
  if (a.IsNegative()) throw RunFailure(FailureKind::kInvalidOperation);
  Extended r;
  mpfr_sqrt(r.x_, a.x_, MPFR_RNDN);
  return r;
}

Extended Abs(const Extended& a) {
  Extended r;
  mpfr_abs(r.x_, a.x_, MPFR_RNDN);
  return r;
}

Extended Trunc(const Extended& a) {
  Extended r;
  mpfr_trunc(r.x_, a.x_);
  return r;
}

bool operator==(const Extended& a, const Extended& b) { return mpfr_equal_p(a.x_, b.x_) != 0; }
bool operator<(const Extended& a, const Extended& b) { return mpfr_less_p(a.x_, b.x_) != 0; }
bool operator<=(const Extended& a, const Extended& b) { return mpfr_lessequal_p(a.x_, b.x_) != 0; }

std::uint64_t Extended::Mantissa() const {
  // MPFR gives the significand of a zero no meaning, so the limbs are not read.
  if (IsZero()) return 0;
  const auto* limbs = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(x_));
  if constexpr (kLimbs == 1) return limbs[0];
  return (static_cast<std::uint64_t>(limbs[kLimbs - 1]) << 32) | limbs[0];
}

std::string Extended::ToHex() const {
  char* text = nullptr;
  if (mpfr_asprintf(&text, "%Ra", x_) < 0) return "?";
  std::string result(text);
  mpfr_free_str(text);
  return result;
}

bool WithinTieTolerance(TStoredReal v, TStoredReal w) {
  // Both operands are exact, so the one rounding in the division gives the 64-bit value nearest
  // 10^-6. Two zeros are tied, since 0 <= 0 holds.
  static const Extended kTolerance = Extended(1) / Extended(1000000);
  const Extended first = v;
  const Extended next = w;
  return Abs(first - next) <= kTolerance * (Abs(first) + Abs(next));
}

}  // namespace pairstat
