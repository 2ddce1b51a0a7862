#pragma once

#include <mpfr.h>

#include <cstdint>
#include <string>

#include "core/stored_real.h"

namespace pairstat {

// A value of the evaluation precision: 64 significant bits, every operation
// rounded to nearest with ties to even, as an 80-bit extended register would.
// Built on MPFR so that results are the same on every processor; the limbs
// live inside the object, so no value touches the heap.
//
// Conversions from `TStoredReal` and int are exact and implicit, so formulas
// read as written: `TStoredReal(sum + x)` adds in 64 bits, then stores.
// Division by zero and invalid operations end the run with their failures;
// nothing reads processor flags.
class Extended {
 public:
  static constexpr mpfr_prec_t kPrecision = 64;

  Extended() { Init(); }
  Extended(TStoredReal v);      // NOLINT(google-explicit-constructor): exact
  Extended(int n);              // NOLINT(google-explicit-constructor): exact
  explicit Extended(double v);  // exact: a double has 53 bits
  Extended(const Extended& other);
  Extended& operator=(const Extended& other);
  ~Extended() = default;

  // The 64-bit value nearest to a decimal literal, for constants such as 1e-6.
  static Extended FromDecimal(const char* literal);

  friend Extended operator+(const Extended& a, const Extended& b);
  friend Extended operator-(const Extended& a, const Extended& b);
  friend Extended operator*(const Extended& a, const Extended& b);
  // 0/0 is the invalid-operation failure, a non-zero value over 0 the
  // division-by-zero failure.
  friend Extended operator/(const Extended& a, const Extended& b);
  friend Extended Sqrt(const Extended& a);  // of a negative: invalid operation
  friend Extended Abs(const Extended& a);
  friend Extended Trunc(const Extended& a);  // toward zero

  friend bool operator==(const Extended& a, const Extended& b);
  friend bool operator<(const Extended& a, const Extended& b);
  friend bool operator<=(const Extended& a, const Extended& b);

  bool IsZero() const { return mpfr_zero_p(x_) != 0; }
  bool IsNegative() const { return mpfr_signbit(x_) != 0 && !IsZero(); }
  // Integer value of a whole number that fits in a long (slot numbers).
  long ToLong() const { return mpfr_get_si(x_, MPFR_RNDZ); }
  // Binary exponent e with 2^e ≤ |x| < 2^(e+1); x must not be zero.
  long BinaryExponent() const { return mpfr_get_exp(x_) - 1; }
  // The 64 significant bits, top bit set for any non-zero value, and the
  // scale: |x| = Mantissa() × 2^(BinaryExponent() − 63).
  std::uint64_t Mantissa() const;

  // Hexadecimal form, "0x1.8p+3", for test messages.
  std::string ToHex() const;

  const __mpfr_struct* raw() const { return x_; }
  __mpfr_struct* raw() { return x_; }

  // The limbs that hold the 64 significant bits: one where GMP's limb has 64
  // bits, two where it has 32 (a 32-bit target), least significant first.
  static constexpr int kLimbs = static_cast<int>(kPrecision / GMP_NUMB_BITS);

 private:
  void Init();
  // The limbs set to the 64 bits of `significand`, top bit set.
  void SetSignificand(std::uint64_t significand);

  mp_limb_t limb_[kLimbs];
  mpfr_t x_;
};

// Declared again outside the class so that stored values and ints, which
// convert to Extended, find them too: `TStoredReal(sum + x)`.
Extended operator+(const Extended& a, const Extended& b);
Extended operator-(const Extended& a, const Extended& b);
Extended operator*(const Extended& a, const Extended& b);
Extended operator/(const Extended& a, const Extended& b);
Extended Sqrt(const Extended& a);
Extended Abs(const Extended& a);
Extended Trunc(const Extended& a);
inline Extended Square(const Extended& a) { return a * a; }
bool operator==(const Extended& a, const Extended& b);
bool operator<(const Extended& a, const Extended& b);
bool operator<=(const Extended& a, const Extended& b);
inline bool operator>(const Extended& a, const Extended& b) { return b < a; }
inline bool operator>=(const Extended& a, const Extended& b) { return b <= a; }

// The tie rule: |v − w| ≤ 10^-6 × (|v| + |w|) in the 64-bit arithmetic, with
// 10^-6 the 64-bit value nearest it; the same outcome on every processor.
// Examples: 1000000 and 1000001 are tied, 1 and 1.000003 are not.
bool WithinTieTolerance(TStoredReal v, TStoredReal w);

}  // namespace pairstat
