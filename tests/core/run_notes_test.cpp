/*
 * Feeds fixed inputs to the functions that word a run's failure for its user and compares the
 * Japanese text exactly. The checks follow a note as it is made: a token turned readable, the
 * advice for a bad token, the cause of a failed stage judged from its pairs, and last the file
 * name put in front. No run takes place and no file is opened, so each failure kind is handed in
 * by the test. Any change of wording in a message has to be made here too.
 */
#include "core/run_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pairstat {
namespace {

// Bytes may be UTF-8 or code page 932, and the result is UTF-8 either way. A byte that fits
// neither, or a control character, comes out as a visible \xNN, so 1 followed by byte 7F gives the
// five characters 1\x7F.
TEST(ShownToken, KeepsTextAndEscapesControlBytes) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"1,5", "1,5"},
      {"ａ", "ａ"},                            // UTF-8 stays
      {"\x82\x50\x81\x44\x82\x54", "１．５"},  // code page 932 shown as UTF-8
      {"1\x7F", "1\\x7F"},
      {"\x01x", "\\x01x"},
      {"\xC2\x85", "\\xC2\\x85"},  // a C1 control in UTF-8
      {"a\xFF", "a\\xFF"},         // neither UTF-8 nor code page 932
      {"\x82", "\\x82"},           // a lead byte cut short
  };
  for (const auto& c : cases) EXPECT_EQ(ShownToken(c.bytes), c.shown) << c.shown;
}

// The token's content selects the advice: a comma or semicolon, a missing-value word, or
// full-width digits each have their own, and 1e, which has none of these, gets the general one.
// The quoted token is in readable form, so bytes 82 50 appear as １.
TEST(NotANumberText, SaysWhatToWriteInstead) {
  const struct {
    std::string token;
    std::string text;
  } cases[] = {
      {"1,5", "\"1,5\": 小数点は . で書き、x と y は空白で区切ってください"},
      {"1;2", "\"1;2\": 小数点は . で書き、x と y は空白で区切ってください"},
      {"NA", "\"NA\": 欠けた値は書けません。その組の行を消してください"},
      {"#N/A", "\"#N/A\": 欠けた値は書けません。その組の行を消してください"},
      {"\x82\x50", "\"１\": 数字と符号、小数点は半角で書いてください"},
      {"1e", "\"1e\": 数値は 1.5、-2、3e-4 のように、符号、数字、小数点 . と指数だけで書いてください"},
  };
  for (const auto& c : cases) EXPECT_EQ(NotANumberText(c.token), c.text);
}

// Values pass through the 40-bit store, as StoredPair requires. Between 1 and 2 its last bit is
// 2^-39, so the two edge cases below are stored exactly and stay one unit apart.
std::vector<StoredPair> PairsOf(const std::vector<std::pair<double, double>>& values) {
  std::vector<StoredPair> pairs;
  pairs.reserve(values.size());
  for (const auto& [x, y] : values) pairs.push_back({TStoredReal::Round(x), TStoredReal::Round(y)});
  return pairs;
}

TEST(StageFailureNote, NamesTheCauseFromThePairs) {
  // Two distinct numbers show which line a note picked: too few pairs point at the end line, 9,
  // and causes found in the values at the first pair, 4.
  const DataLines lines{.first_pair = 4, .end = 9};
  const struct {
    const char* name;
    FailureKind kind;
    std::vector<std::pair<double, double>> pairs;
    long line;
    std::string text;
  } cases[] = {
      {"none", FailureKind::kInvalidOperation, {}, 9, "2 組以上必要です (1 組もありません)"},
      {"one", FailureKind::kRange, {{1, 2}}, 9, "2 組以上必要です (1 組しかありません)"},
      {"constant_y", FailureKind::kInvalidOperation, {{1, 5}, {2, 5}, {3, 5}}, 4, "Y の値がすべて同じです"},
      {"constant_x", FailureKind::kInvalidOperation, {{5, 1}, {5, 2}}, 4, "X の値がすべて同じです"},
      {"both_constant", FailureKind::kInvalidOperation, {{5, 1}, {5, 1}}, 4, "X の値も Y の値もすべて同じです"},
      // rankpair ties values within a relative 1e-6, anchored at the smallest.
      {"tied_x",
       FailureKind::kInvalidOperation,
       {{1, 1}, {1.000001, 2}},
       4,
       "X の値がすべて同じです (相対差 1e-6 以内の値は同じ値とみなします)"},
      // At the edge of the rule, one unit of the last stored bit apart:
      // |d| ≤ 10^-6 × (2 + d) holds for d = 1099512 × 2^-39 and fails for
      // 1099513 × 2^-39, each by more than 10^-7 of the bound (exact
      // rational arithmetic, Python's fractions.Fraction), far beyond any
      // rounding of the 64-bit steps.
      {"tied_at_the_edge",
       FailureKind::kInvalidOperation,
       {{1, 1}, {1 + 1099512 * 0x1p-39, 2}},
       4,
       "X の値がすべて同じです (相対差 1e-6 以内の値は同じ値とみなします)"},
      {"just_past_the_edge",
       FailureKind::kInvalidOperation,
       {{1, 1}, {1 + 1099513 * 0x1p-39, 2}},
       4,
       "値が小さすぎて偏差の 2 乗が 0 になります。単位を変えて値を大きくしてください"},
      {"tiny_squares",
       FailureKind::kDivisionByZero,
       {{1e-25, 1}, {2e-25, 2}, {3e-25, 3}},
       4,
       "値が小さすぎて偏差の 2 乗が 0 になります。単位を変えて値を大きくしてください"},
      {"both_tiny",
       FailureKind::kInvalidOperation,
       {{1e-25, 1e-25}, {2e-25, 3e-25}},
       4,
       "値が小さすぎて偏差の 2 乗が 0 になります。単位を変えて値を大きくしてください"},
      {"sum_overflow",
       FailureKind::kOverflow,
       {{1e38, 1}, {1.5e38, 2}},
       4,
       "値が大きすぎて和を保存できません。単位を変えて値を小さくしてください"},
  };
  for (const auto& c : cases) {
    const std::vector<StoredPair> pairs = PairsOf(c.pairs);
    // The kind need not match the pairs: just_past_the_edge has deviations near 1e-6, whose
    // squares near 1e-12 are storable, yet an invalid operation without a tie gets the text about
    // tiny squares.
    const FileNote note = StageFailureNote(c.kind, pairs, lines);
    EXPECT_EQ(note.line, c.line) << c.name;
    EXPECT_EQ(note.text, c.text) << c.name;
  }
}

TEST(AddFile, NamesTheFileAndExplainsFileErrors) {
  RunFailure missing(FailureKind::kFile, file_code::kNotFound);
  AddFile(missing, "data.txt", FileRole::kData);
  ASSERT_TRUE(missing.detail().has_value());
  EXPECT_EQ(NoteLine(*missing.detail()), "data.txt: このファイルはありません。名前を確かめてください");

  // The role matters to the text: for a report, denied access is explained as a lack of permission
  // to write.
  RunFailure denied(FailureKind::kFile, file_code::kAccessDenied);
  AddFile(denied, "report.txt", FileRole::kReport);
  EXPECT_EQ(denied.detail()->text, "書く権限がないか、フォルダです。書けるファイルを指定してください");

  // A failure that already has a note keeps its line and text and gains only the file name.
  RunFailure token(FailureKind::kNotANumber, FileNote{.line = 4, .text = "x"});
  AddFile(token, "data.txt", FileRole::kData);
  EXPECT_EQ(NoteLine(*token.detail()), "data.txt:4: x");
  AddFile(token, "other.txt", FileRole::kData);
  EXPECT_EQ(token.detail()->file, "data.txt") << "a named file stays";

  // Running out of memory is no fault of a file, so no note is created.
  RunFailure memory(FailureKind::kOutOfMemory);
  AddFile(memory, "data.txt", FileRole::kData);
  EXPECT_FALSE(memory.detail().has_value());
}

}  // namespace
}  // namespace pairstat
