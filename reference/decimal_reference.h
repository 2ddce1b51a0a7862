#pragma once

#include <string_view>

#include "core/decimal.h"

namespace pairstat {

// ConvertToken (core/decimal.h) with every value through GMP's integers,
// the path of the longest tokens: no integer path, no double shortcut.
// Slower; the reference ConvertToken and ConvertPlainDecimal are held to.
TokenValue ConvertTokenThroughGmp(std::string_view token);

}  // namespace pairstat
