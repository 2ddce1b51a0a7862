#pragma once

#include "core/extended.h"
#include "core/x87_extended.h"

namespace pairstat {

// Calls body.template operator()<Real>() with the arithmetic a stage's
// 64-bit steps are taken in: the x87 unit's registers (X87Extended) while
// they round as Extended does, else Extended itself, MPFR's. Both give the
// same bits; the registers are the faster, and a run that takes them needs
// none of MPFR's code.
// Example: InEvaluationArithmetic([&]<class Real>() { return TStoredReal(Real(a) + b); }).
template <class Body>
decltype(auto) InEvaluationArithmetic(Body&& body) {
#if defined(__x86_64__)
  if (X87RoundsAsExtended()) return body.template operator()<X87Extended>();
#endif
  return body.template operator()<Extended>();
}

}  // namespace pairstat
