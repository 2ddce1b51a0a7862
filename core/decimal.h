#pragma once

#include <cstdint>
#include <string_view>

#include "core/stored_real.h"

namespace pairstat {

// A data token converted to a stored value.
struct TokenValue {
  bool is_number;
  // A number: its exact decimal value rounded once to the nearest stored
  // value, ties away from zero. Not a number: the integer formed by the
  // digits read before the offending byte.
  TStoredReal value;
};

// Converts one token (at most 64 bytes, no blanks). The grammar: an optional
// sign; digits with at most one "." (either side, or both, may be empty); then
// optionally "E" or "e", an optional sign and one or more digits. A sign
// alone is no number. The value is stored before the outcome is known, so a
// value too large to store, a bad token's leading digits included, throws the
// overflow failure.
// Examples: ".5" → 0.5; "E5" → 0; "-." → 0; "1e" → no number (value 1);
// "1,5" → no number (value 1).
//
// Tokens of up to 19 significant digits and a scale within ±27 are converted
// in 64- and 128-bit integers, the rest through GMP's; both are exact (the
// stages: core/decimal_stages.h).
TokenValue ConvertToken(std::string_view token);

// The value of a token of the plainest spelling, an optional "-" and 1 to 19
// digits with at most one "." among them, from what a reader that has just
// passed over its bytes knows: the digits' value (below 10^19) and how many
// of them stand after the point (0..19). The value ConvertToken gives the
// same token. Example: "-12.50" → (true, 1250, 2) → -12.5.
TStoredReal ConvertPlainDecimal(bool negative, std::uint64_t digits, int fraction_digits);

}  // namespace pairstat
