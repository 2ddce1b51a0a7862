#pragma once

// How tests write and show stored values: S(0.8) and D("1.000003") for
// the values, printed in hex and decimal; failure kinds by their message.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string_view>

#include "core/decimal.h"
#include "core/run_failure.h"
#include "core/stored_real.h"
#include "tests/support/expect_failure.h"

namespace pairstat {

// Stored values print in hex and in decimal: "0x1.999999999ap-1 (0.80000000000018190)".
inline void PrintTo(TStoredReal v, std::ostream* os) {
  char text[64];
  std::snprintf(text, sizeof text, "%a (%.17g)", v.value(), v.value());
  *os << text;
}

// Failure kinds print as their message: "範囲ﾁｪｯｸｴﾗｰ".
inline void PrintTo(FailureKind kind, std::ostream* os) { *os << RunFailure(kind).message(); }

namespace testing_support {

// A value that is stored exactly, or meant to be rounded once to a stored value.
inline TStoredReal S(double v) { return TStoredReal::Round(v); }

// The value a data file gives for a decimal token such as "1.000003".
inline TStoredReal D(std::string_view token) {
  const TokenValue converted = ConvertToken(token);
  EXPECT_TRUE(converted.is_number) << token;
  return converted.value;
}

}  // namespace testing_support
}  // namespace pairstat
