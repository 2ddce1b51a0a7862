/*
 * Turns failed tokens, file errors and statistics failures into Japanese notes that say what went
 * wrong and what to change. A token's raw bytes pass through ShownToken, which makes them
 * printable UTF-8, and QuotedToken, which shortens and quotes them, before NotANumberText or
 * TooLargeText adds the advice. StageFailureNote works from the pairs themselves instead, and
 * FileErrorText from the error code. AddFile comes last, in the outer catch of a run, and names
 * the file where no earlier step did. The functions share no state.
 */
#include "core/run_notes.h"

#include <algorithm>
#include <cstdio>

#include "core/cp932.h"
#include "core/extended.h"

namespace pairstat {
namespace {

// The length of the well-formed UTF-8 character at the start of `text`, 0
// when it does not start with one.
std::size_t Utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Read without a size check, so `text` must not be empty; the callers' loops stop at i ==
  // text.size().
  const unsigned char b = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b < 0x80) return 1;
  // 0x80 to 0xC1 and 0xF5 to 0xFF start no character: they are continuation bytes, overlong
  // two-byte forms or leads of values above U+10FFFF.
  if (b >= 0xC2 && b <= 0xDF) length = 2;
  else if (b >= 0xE0 && b <= 0xEF) length = 3;
  else if (b >= 0xF0 && b <= 0xF4) length = 4;
  else return 0;
  // The second byte's range rules out overlong forms, surrogates and values
  // above U+10FFFF.
  if (b == 0xE0) low = 0xA0;
  if (b == 0xED) high = 0x9F;
  if (b == 0xF0) low = 0x90;
  if (b == 0xF4) high = 0x8F;
  // The size test must stay first, as it keeps byte(1) inside a truncated text. E0 80 80 fails
  // here, because low is 0xA0 after an E0.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

std::string Escaped(unsigned char b) {
  // Room for a backslash, "x", two digits and the terminating zero.
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02X", b);
  return hex;
}

// UTF-8 with its control characters (C0, DEL, C1) escaped; nothing when
// `text` is not well-formed UTF-8.
std::optional<std::string> EscapedUtf8(std::string_view text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8Length(text.substr(i));
    if (length == 0) return std::nullopt;
    const auto b = static_cast<unsigned char>(text[i]);
    // text[i + 1] exists here, since a character that starts with 0xC2 was found to be two bytes
    // long. U+0085 (C2 85) is shown as "\xC2\x85".
    const bool c1 = b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (b < 0x20 || b == 0x7F || c1) {
      for (std::size_t j = 0; j < length; ++j) shown += Escaped(static_cast<unsigned char>(text[i + j]));
    } else {
      shown.append(text.substr(i, length));
    }
    i += length;
  }
  return shown;
}

bool IsMissingValue(std::string_view token) {
  // The whole token must match, case included: "-" counts as missing, "-5" does not.
  for (const std::string_view missing : {"NA", "na", "N/A", "#N/A", "NaN", "nan", "-", "?"}) {
    if (token == missing) return true;
  }
  return false;
}

// Whether every value is tied with the smallest by the relative 1e-6 rule
// that ranks use, and whether they are all exactly equal.
struct Spread {
  // Equal values are also within the tolerance; `equal` only decides whether the note has to
  // explain the tolerance.
  bool tied;
  bool equal;
};

template <class Key>
Spread SpreadOf(std::span<const StoredPair> pairs, Key key) {
  // Needs at least one pair; StageFailureNote returns earlier for fewer than two.
  TStoredReal smallest = key(pairs.front());
  for (const StoredPair& pair : pairs) smallest = std::min(smallest, key(pair));
  Spread spread{true, true};
  for (const StoredPair& pair : pairs) {
    const TStoredReal v = key(pair);
    if (!(v == smallest)) spread.equal = false;
    // Measured from the smallest value, not from a neighbour, so a chain of tiny steps that drifts
    // beyond the tolerance is not tied.
    if (!WithinTieTolerance(v, smallest)) spread.tied = false;
  }
  return spread;
}

}  // namespace

bool IsWellFormedUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8Length(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string ShownToken(std::string_view bytes) {
  // UTF-8 is tried before code page 932. The bytes 82 A0 are not UTF-8, as 0x82 starts no
  // character, so they go on to the decoder.
  if (std::optional<std::string> utf8 = EscapedUtf8(bytes)) return *utf8;
  const std::string decoded = FromCp932(bytes);
  if (decoded.find("\uFFFD") == std::string::npos) {
    if (std::optional<std::string> shown = EscapedUtf8(decoded)) return *shown;
  }
  // Neither encoding fits: printable ASCII stays and every other byte is escaped.
  std::string shown;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    shown += b >= 0x20 && b < 0x7F ? std::string(1, c) : Escaped(b);
  }
  return shown;
}

std::size_t Utf8Cut(std::string_view text, std::size_t limit) {
  // At cut == text.size() there is nothing to split and text[cut] must not be read. With two
  // three-byte characters and limit 4, the cut moves back to 3.
  std::size_t cut = std::min(text.size(), limit);
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

std::string QuotedToken(std::string_view token) {
  std::string quoted(1, '"');
  // The limit counts the token's raw bytes; escapes can make the shown text longer.
  if (token.size() <= kQuotedLimit) {
    quoted += ShownToken(token);
    quoted += "\": ";
    return quoted;
  }
  // Cut before a UTF-8 character that would be split, when the text is UTF-8.
  const std::size_t cut = IsWellFormedUtf8(token) ? Utf8Cut(token, kQuotedLimit) : kQuotedLimit;
  quoted += ShownToken(token.substr(0, cut));
  // Appended piece by piece: GCC 12 sees an overlap that is not there in
  // `"..." + std::to_string(cut)` on 32-bit targets (-Wrestrict).
  quoted += "...\" (先頭 ";
  quoted += std::to_string(cut);
  quoted += " バイト、全体は ";
  quoted += std::to_string(token.size());
  quoted += " バイト): ";
  return quoted;
}

std::string NotANumberText(std::string_view token) {
  const std::string quoted = QuotedToken(token);
  // Tested first, so "1,5" gets the advice on decimal points and separators, and so does "NA,".
  if (token.find_first_of(",;") != std::string_view::npos) {
    return quoted + "小数点は . で書き、x と y は空白で区切ってください";
  }
  if (IsMissingValue(token)) return quoted + "欠けた値は書けません。その組の行を消してください";
  for (const char c : token) {
    if (static_cast<unsigned char>(c) >= 0x80) return quoted + "数字と符号、小数点は半角で書いてください";
  }
  return quoted + "数値は 1.5、-2、3e-4 のように、符号、数字、小数点 . と指数だけで書いてください";
}

std::string TooLargeText(std::string_view token) {
  return QuotedToken(token) + "値が大きすぎます。絶対値が 1.7e38 より小さくなるよう単位を変えてください";
}

std::string FileErrorText(int code, FileRole role) {
  const bool data = role == FileRole::kData;
  switch (code) {
    case file_code::kNotFound: return "このファイルはありません。名前を確かめてください";
    case file_code::kPathNotFound: return "パスの途中のフォルダがありません。フォルダ名を確かめてください";
    case file_code::kTooManyOpenFiles:
      return "開いているファイルが多すぎます。ほかのプログラムを閉じてからやり直してください";
    case file_code::kAccessDenied:
      return data ? "読む権限がないか、フォルダです。読めるファイルを指定してください"
                  : "書く権限がないか、フォルダです。書けるファイルを指定してください";
    case file_code::kNoStandardHandle:
      return data ? "名前が空です。データファイルの名前を入れてください"
                  : "名前が空です。レポートの名前を入れてください";
    case file_code::kSharingViolation:
      return "読むファイルか実行中のプログラムと同じファイルです。書くファイルには別の名前を付けてください";
    case file_code::kDiskFull: return "ディスクがいっぱいです。空きを作るか、別の場所に書いてください";
    case file_code::kNameTooLong: return "名前が長すぎます。短いパスにしてください";
    case file_code::kWriteFault: return "書き込めませんでした。書ける場所と空きを確かめてください";
    case file_code::kReadFault: return "読み込めませんでした。ファイルとディスクを確かめてください";
    case file_code::kCancelled: return "読み込みを取りやめました";
    default:
      return data ? "開けませんでした。ファイルを確かめてください" : "作れませんでした。書ける場所を確かめてください";
  }
}

void AddFile(RunFailure& failure, const std::string& file, FileRole role) {
  if (failure.detail()) {
    // A file already named stays: a stage failure names the data file although Run's current file
    // is then the report.
    if (!failure.detail()->file.empty()) return;
    FileNote detail = *failure.detail();
    detail.file = file;
    failure.SetDetail(std::move(detail));
  } else if (failure.kind() == FailureKind::kFile) {
    // `line` stays 0, so NoteLine prints the file name without a place.
    failure.SetDetail({.file = file, .text = FileErrorText(failure.code(), role)});
  }
}

FileNote StageFailureNote(FailureKind kind, std::span<const StoredPair> pairs, const DataLines& lines) {
  const long n = static_cast<long>(pairs.size());
  // Comes before the kind is looked at, whatever the failure was, and keeps SpreadOf from an empty
  // span.
  if (n < 2) {
    return {.line = lines.end,
            .text = n == 0 ? "2 組以上必要です (1 組もありません)" : "2 組以上必要です (1 組しかありません)"};
  }
  if (kind == FailureKind::kOverflow) {
    return {.line = lines.first_pair, .text = "値が大きすぎて和を保存できません。単位を変えて値を小さくしてください"};
  }
  const Spread x = SpreadOf(pairs, [](const StoredPair& p) { return p.x; });
  const Spread y = SpreadOf(pairs, [](const StoredPair& p) { return p.y; });
  // kDivisionByZero means a non-zero value over zero, so it passes over the tie texts to the last
  // return.
  if (kind != FailureKind::kDivisionByZero && (x.tied || y.tied)) {
    std::string text = x.tied && y.tied ? "X の値も Y の値もすべて同じです"
                       : x.tied         ? "X の値がすべて同じです"
                                        : "Y の値がすべて同じです";
    // An untied side counts as true, so only a tied side can add the remark: 1.0 and 1.0000005 are
    // tied but not equal, and the user would otherwise read "the same" of values that differ.
    if (!(x.tied ? x.equal : true) || !(y.tied ? y.equal : true)) {
      text += " (相対差 1e-6 以内の値は同じ値とみなします)";
    }
    return {.line = lines.first_pair, .text = text};
  }
  return {.line = lines.first_pair,
          .text = "値が小さすぎて偏差の 2 乗が 0 になります。単位を変えて値を大きくしてください"};
}

}  // namespace pairstat
