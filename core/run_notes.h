#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/pair_table.h"
#include "core/run_failure.h"

namespace pairstat {

// What a run says beside its failures and its warnings, in words: each
// text names what was met and, in one sentence, what to change.

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or
// values above U+10FFFF).
bool IsWellFormedUtf8(std::string_view text);

// A token as it can be shown: UTF-8 stays, and so does code page 932 text
// that is not UTF-8 (shown as UTF-8); a control byte, and a byte that is
// neither, is written \xNN. At most 64 bytes come in, so the result is short.
// Examples: "1,5" → "1,5"; 31 7F → "1\x7F"; 82 50 (１ in code page 932) →
// "１"; FF → "\xFF".
std::string ShownToken(std::string_view bytes);

// The token as shown, in quotes, then ": ", to start a detail:
// "1,5" → "\"1,5\": ". Of a longer token (a spreadsheet's cell) only the
// first kQuotedLimit bytes are shown, cut before a character they would
// split, and the detail says so: 100 × "a" → "\"aaa...a...\" (先頭 64 バイト、
// 全体は 100 バイト): ".
inline constexpr std::size_t kQuotedLimit = 64;
std::string QuotedToken(std::string_view token);

// How many bytes of `text` to keep to show at most `limit` of them: `limit`,
// less the start of a UTF-8 character that byte `limit` would split; all of
// a text no longer than `limit`. Example: ("aé", 2) → 1.
std::size_t Utf8Cut(std::string_view text, std::size_t limit);

// The detail of a token that is not a number: the token, then what to write
// instead. "1,5" → "\"1,5\": 小数点は . で書き、x と y は空白で区切ってください".
std::string NotANumberText(std::string_view token);

// The detail of a number too large to store.
std::string TooLargeText(std::string_view token);

// Which of a run's two files a file error met.
enum class FileRole { kData, kReport };

// The detail of a file error of `code` on the data file or the report:
// what to check or change. "" for none (an unknown code on no particular
// step still gets a sentence).
std::string FileErrorText(int code, FileRole role);

// Gives `failure` the file it met: its detail gets `file` where the detail
// names none yet, and a file error without a detail gets the sentence of
// FileErrorText. Other failures without a detail are left as they are.
void AddFile(RunFailure& failure, const std::string& file, FileRole role);

// Lines of the data file a stage failure points at: the first pair's line
// and the line of the value that ended the data.
struct DataLines {
  std::int64_t first_pair = 0;
  std::int64_t end = 0;
};

// The detail of a failure of the statistics stage, from the pairs as read:
// too few pairs ("2 組以上必要です (1 組しかありません)"), a column without
// spread ("Y の値がすべて同じです"; for values tied only within the relative
// 1e-6, said so), deviations too small to square, sums too large.
FileNote StageFailureNote(FailureKind kind, std::span<const StoredPair> pairs, const DataLines& lines);

}  // namespace pairstat
