#pragma once

#include <string_view>

namespace pairstat::testing_support {

// The report's fixed opening texts in code page 932, written out byte by
// byte so that a test does not take them from the converter it checks:
// "データファイル = " and "入力データ...".
inline constexpr std::string_view kDataFileLabel = "\x83\x66\x81\x5B\x83\x5E\x83\x74\x83\x40\x83\x43\x83\x8B = ";
inline constexpr std::string_view kInputDataLine = "\x93\xFC\x97\xCD\x83\x66\x81\x5B\x83\x5E...";

}  // namespace pairstat::testing_support
