// The reference of the conversions, for the tests, fuzz targets and
// benchmarks only: no program links it.

#include "reference/decimal_reference.h"

#include "core/decimal_stages.h"

namespace pairstat {

TokenValue ConvertTokenThroughGmp(std::string_view token) {
  const TokenParts parts = ParseToken(token);
  const Significand significand = SignificandOf(parts.mantissa);
  if (StoredAsZero(significand, parts.scale)) return TokenValue{parts.is_number, TStoredReal()};
  return TokenValue{parts.is_number, RoundDecimalWide(parts.negative, DigitsWithoutPoint(significand), parts.scale)};
}

}  // namespace pairstat
