#pragma once

#include <cstdint>
#include <cstring>

#include "core/run_failure.h"
#include "core/stored_real.h"

namespace pairstat {

// PAIRSTAT_X87 (1 or 0) comes from the build (core/CMakeLists.txt): whether
// this build takes the x87 path where it gives the same bits, or MPFR's
// arithmetic everywhere.
#if !defined(PAIRSTAT_X87)
#error "PAIRSTAT_X87 is set by the build of core"
#endif
inline constexpr bool kHasX87 = PAIRSTAT_X87 != 0;

#if PAIRSTAT_X87

// Extended's arithmetic in the x87 unit's own registers: 64 significant bits,
// each operation rounded once to nearest with ties to even, as MPFR rounds
// Extended's. For the values the statistics meet (stored values, small
// integers, and their sums, products, quotients and roots, with exponents far
// inside both ranges) every result is Extended's, bit for bit, and so is
// every stored value made from one; the failures are Extended's too. Only
// while X87RoundsAsExtended().
class X87Extended {
 public:
  X87Extended(TStoredReal v) : v_(v.value()) {}  // NOLINT(google-explicit-constructor): exact
  X87Extended(int n) : v_(n) {}                  // NOLINT(google-explicit-constructor): exact

  friend X87Extended operator+(X87Extended a, X87Extended b) { return X87Extended(a.v_ + b.v_); }
  friend X87Extended operator-(X87Extended a, X87Extended b) { return X87Extended(a.v_ - b.v_); }
  friend X87Extended operator*(X87Extended a, X87Extended b) { return X87Extended(a.v_ * b.v_); }
  // 0/0 is the invalid-operation failure, a non-zero value over 0 the
  // division-by-zero failure.
  friend X87Extended operator/(X87Extended a, X87Extended b) {
    if (b.v_ == 0) throw RunFailure(a.v_ == 0 ? FailureKind::kInvalidOperation : FailureKind::kDivisionByZero);
    return X87Extended(a.v_ / b.v_);
  }
  // Of a negative value: the invalid-operation failure.
  friend X87Extended Sqrt(X87Extended a) {
    if (a.v_ < 0) throw RunFailure(FailureKind::kInvalidOperation);
    long double root = a.v_;
    __asm__("fsqrt" : "+t"(root));  // the instruction itself, not the library's sqrtl
    return X87Extended(root);
  }
  friend X87Extended Square(X87Extended a) { return a * a; }

  // Rounded to a stored value as TStoredReal(const Extended&) rounds.
  //
  // Through d, the double nearest to v (the store to 64 bits rounds to
  // nearest, ties to even, as the control word says), whose own bits are
  // then rounded to 40: v's stored value unless d lies halfway between two
  // stored values. Why: every stored value, and every point halfway between
  // two adjacent ones, has at most 41 significant bits, so is a double, as
  // long as it lies in the double's normal range. Rounding to the nearest
  // double never moves past a double, so no halfway point h lies strictly
  // between v and d (v < h gives d ≤ h, v > h gives d ≥ h), and v = h would
  // give d = h. So unless d is such a point, v and d lie strictly between
  // the same two adjacent halfway points, where rounding to 40 bits with
  // ties away from zero gives one value, and the range after rounding
  // (zero below 2^-128, the overflow failure from 2^127) then decides both
  // alike. Outside the double's normal range: a v too small for it gives a
  // subnormal or zero d, both of them far below 2^-128 and stored as zero;
  // a v too large an infinite d, which fails as v does. When d is halfway,
  // v may lie on either side of that point (within half a unit of d's last
  // bit), and v's own 64 bits decide.
  explicit operator TStoredReal() const {
    const double nearest = static_cast<double>(v_);
    if (TStoredReal::IsHalfway(nearest)) [[unlikely]]
      return FromSignificand(v_);
    return TStoredReal::RoundBits(nearest);
  }

 private:
  // Rounded from the 80-bit form of v, not zero: the 64-bit significand M,
  // its top bit set, then the sign and the exponent biased by 16383, with
  // |v| = M × 2^(exponent − 63). Out of line: the stage's loops only branch
  // to it.
  [[gnu::noinline]] static TStoredReal FromSignificand(long double v) {
    std::uint64_t mantissa = 0;
    std::uint16_t sign_and_exponent = 0;
    std::memcpy(&mantissa, &v, sizeof mantissa);
    std::memcpy(&sign_and_exponent, reinterpret_cast<const char*>(&v) + sizeof mantissa, sizeof sign_and_exponent);
    constexpr int kDropped = 64 - TStoredReal::kRoundingBits;
    const int exponent = (sign_and_exponent & 0x7FFF) - 16383;
    return TStoredReal::FromTop41((sign_and_exponent >> 15) != 0, mantissa >> kDropped,
                                  exponent - (TStoredReal::kRoundingBits - 1));
  }

  explicit X87Extended(long double v) : v_(v) {}
  long double v_;
};

// Whether the x87 unit rounds as it does from the start: to nearest, to
// 64 significant bits (the control word's precision and rounding fields).
inline bool X87RoundsAsExtended() {
  std::uint16_t control = 0;
  __asm__("fnstcw %0" : "=m"(control));
  return (control & 0x0F00) == 0x0300;
}

#endif

}  // namespace pairstat
