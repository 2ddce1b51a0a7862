#pragma once

#include <string>
#include <string_view>

namespace pairstat {

// UTF-8 text in code page 932 (Shift_JIS as the system writes it), through
// glibc's iconv. Each character without a code there becomes one "?", and so
// does each byte that is not part of valid UTF-8.
// Example: "入力 a" → 93 FC 97 CD 20 61; "€" → "?". The converter is loaded
// at the first call; when it cannot be, the RunFailure of its open.
std::string ToCp932(std::string_view utf8);

// Code page 932 bytes as UTF-8 text, through glibc's iconv: the reverse of
// ToCp932, for showing a report. Each byte that does not start a character
// there (and a lead byte cut short at the end) becomes U+FFFD.
// Example: 93 FC 97 CD 20 61 → "入力 a"; 81 → "\uFFFD". Fails like ToCp932
// when the converter cannot be loaded.
std::string FromCp932(std::string_view cp932);

}  // namespace pairstat
