#pragma once

#include "core/extended.h"
#include "core/x87_extended.h"

namespace pairstat {

// body.template operator()<Real>() in the 64-bit arithmetic the stage's few
// steps in 64 bits take: X87Extended while the x87 unit rounds as Extended
// does, which gives the same bits without MPFR's code, cold in a new
// process; Extended otherwise.
template <class Body>
auto InStageArithmetic(const Body& body) {
#if PAIRSTAT_X87
  if (X87RoundsAsExtended()) return body.template operator()<X87Extended>();
#endif
  return body.template operator()<Extended>();
}

}  // namespace pairstat
