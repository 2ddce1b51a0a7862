#pragma once

// What every report target's check is made of: a failed check ends the
// input with a message, and the test of a value against the stored format.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/stored_real.h"

namespace pairstat::fuzzing {

// Ends the input with a message; libFuzzer keeps the input as a crash.
[[noreturn]] inline void Fail(const char* what, long detail = 0) {
  std::fprintf(stderr, "fuzz check failed: %s (%ld)\n", what, detail);
  std::abort();
}

inline void Require(bool holds, const char* what, long detail = 0) {
  if (!holds) Fail(what, detail);
}

// Whether `v` is a value a TStoredReal can hold: zero without a sign, or
// kMantissaBits significant bits and a binary exponent in the stored range.
inline bool IsStoredValue(double v) {
  if (v == 0) return !std::signbit(v);
  int e = 0;
  const double m = std::frexp(std::fabs(v), &e);  // v = m × 2^e, 0.5 ≤ m < 1
  const double top = std::ldexp(m, TStoredReal::kMantissaBits);
  return e - 1 >= TStoredReal::kLowestBinaryExponent && e - 1 <= TStoredReal::kHighestBinaryExponent &&
         top == std::floor(top);
}

}  // namespace pairstat::fuzzing
