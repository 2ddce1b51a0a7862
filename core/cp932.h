#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pairstat {

// UTF-8 text in code page 932 (Shift_JIS as the system writes it). Each
// character without a code there becomes one "?", and so does each maximal
// subpart of ill-formed UTF-8: a sequence that begins well but is cut short
// is one "?", and each byte that cannot begin or continue one (a stray
// continuation byte, C0, C1, F5..FF, or the second byte that makes a form
// overlong, a surrogate or a value above U+10FFFF) is one "?" by itself.
// Examples: "入力 a" → 93 FC 97 CD 20 61; "€" → "?"; E3 81 "a" → "?a";
// ED A0 80 (a surrogate) → "???".
//
// ASCII is the same bytes in both, and the report's fixed texts are
// converted at build time (FixedTextCp932), so neither loads the converter.
// Anything else goes through glibc's iconv, loaded at the first such call;
// when it cannot be loaded, the RunFailure of its open (too many open files
// when no descriptor is left for its files).
std::string ToCp932(std::string_view utf8);

// One of the report's fixed texts (core/report_texts.txt) in code page 932,
// as the iconv program gave it at build time; nothing for any other text.
std::optional<std::string_view> FixedTextCp932(std::string_view utf8);

// ToCp932 with every character through the run-time converter, with no
// shortcut for ASCII or fixed texts (the reference the shortcuts are
// tested against).
std::string ToCp932ThroughConverter(std::string_view utf8);

// Code page 932 bytes as UTF-8 text, through glibc's iconv: the reverse of
// ToCp932, for showing a report. Each byte that does not start a character
// there (and a lead byte cut short at the end) becomes U+FFFD.
// Example: 93 FC 97 CD 20 61 → "入力 a"; 81 → "\uFFFD". Fails like ToCp932
// when the converter cannot be loaded.
std::string FromCp932(std::string_view cp932);

}  // namespace pairstat
