#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pairstat {

// UTF-8 text in code page 932 (Shift_JIS as the system writes it), by the
// system's own table of glibc's CP932 (core/cp932_table.inc, made by
// core/make_cp932_table.py), so that every platform writes the same bytes.
// Each character without a code there becomes one "?" (the tag characters
// U+E0000..U+E007F nothing at all, as glibc writes them), and so does each
// maximal subpart of ill-formed UTF-8: a sequence that begins well but is
// cut short is one "?", and each byte that cannot begin or continue one (a
// stray continuation byte, C0, C1, F5..FF, or the second byte that makes a
// form overlong, a surrogate or a value above U+10FFFF) is one "?" by
// itself. Examples: "入力 a" → 93 FC 97 CD 20 61; "€" → "?"; E3 81 "a" →
// "?a"; ED A0 80 (a surrogate) → "???".
//
// ASCII is the same bytes in both, and the report's fixed texts are
// converted at build time (FixedTextCp932): neither looks at the table.
std::string ToCp932(std::string_view utf8);

// One of the report's fixed texts (core/report_texts.txt) in code page 932,
// as the iconv program gave it at build time; nothing for any other text.
std::optional<std::string_view> FixedTextCp932(std::string_view utf8);

// ToCp932 with every character through the table, with no shortcut for
// ASCII or fixed texts (the reference the shortcuts are tested against).
std::string ToCp932ThroughConverter(std::string_view utf8);

// Code page 932 bytes as UTF-8 text, as glibc's CP932 reads them: the
// reverse of ToCp932, for showing a report. Each byte that does not start a
// character there (a lead byte before a byte that does not complete it, or
// cut short at the end) becomes U+FFFD, and reading goes on at the next byte.
// Example: 93 FC 97 CD 20 61 → "入力 a"; 81 → "\uFFFD"; 81 20 → "\uFFFD ".
std::string FromCp932(std::string_view cp932);

}  // namespace pairstat
