#pragma once

#include <string>

#include "core/stored_real.h"

namespace pairstat {

// FormatFixed's text (core/format_fixed.h) through MPFR's arithmetic and
// strings of digits, step by step as its contract says: no double shortcut,
// no integer image. Slower; the reference FormatFixed is held to.
std::string FormatFixedThroughMpfr(TStoredReal value, int width, int decimals);

}  // namespace pairstat
