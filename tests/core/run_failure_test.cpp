/*
 * Checks the texts made from a RunFailure and a FileNote. One group follows a failure's message
 * through DisplayedMessage, which adds a full stop depending on the last character. The other
 * covers the detail a failure may carry and the single line NoteLine or WarningLine makes of it.
 * The tests need no files, as they build the values directly.
 */
#include "core/run_failure.h"

#include <gtest/gtest.h>

namespace pairstat {
namespace {

TEST(RunFailureMessages, AsTheErrorBoxShowsThem) {
  // File codes 2 to 5 have their own sentences, while 32 and 112 fall back to a general one with
  // the number in it. Those two end in ")", 0x29, which sorts below ".", so they get no full stop.
  const struct {
    RunFailure failure;
    const char* shown;
  } cases[] = {
      {RunFailure(FailureKind::kFile, 2), "ﾌｧｲﾙが見つかりません."},
      {RunFailure(FailureKind::kFile, 3), "不正なﾌｧｲﾙ名です."},
      {RunFailure(FailureKind::kFile, 4), "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます."},
      {RunFailure(FailureKind::kFile, 5), "ﾌｧｲﾙへのｱｸｾｽが拒否されました."},
      {RunFailure(FailureKind::kFile, 32), "I/O ｴﾗｰ (32)"},
      {RunFailure(FailureKind::kFile, 112), "I/O ｴﾗｰ (112)"},
      {RunFailure(FailureKind::kNotANumber), "入力値が数値ではありません."},
      {RunFailure(FailureKind::kRange), "範囲ﾁｪｯｸｴﾗｰ."},
      {RunFailure(FailureKind::kInvalidOperation), "不正な浮動小数点数演算命令."},
      {RunFailure(FailureKind::kDivisionByZero), "0 による浮動小数点数除算."},
      {RunFailure(FailureKind::kOverflow), "浮動小数点数のｵｰﾊﾞｰﾌﾛｰ."},
      {RunFailure(FailureKind::kOutOfMemory), "ﾒﾓﾘが不足しています."},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayedMessage(c.failure.message()), c.shown);
}

// A stop is added when that byte is above 0x2E: "/" at 0x2F gets one, "-" at 0x2D does not. Bytes
// have to compare as unsigned, since 0x83 and 0xB0 would be negative as signed values and miss
// theirs.
TEST(RunFailureMessages, StopRuleLooksAtTheLastCharactersFirstByte) {
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"ends.", "ends."},   // "." itself: unchanged
      {"ends ", "ends "},   // a space sorts below "."
      {"ends-", "ends-"},   // 0x2D
      {"ends/", "ends/."},  // 0x2F
      {"ends0", "ends0."},
      {"", ""},
      // ソ is 83 5C in code page 932: its trail byte is "\" but the character
      // starts with 0x83.
      {"ソ", "ソ."},
      // ｰ is the single byte B0.
      {"ｰ", "ｰ."},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayedMessage(c.message), c.shown) << c.message;
}

TEST(RunFailureMessages, OnlyFileErrorsCarryACode) {
  EXPECT_EQ(RunFailure(FailureKind::kFile, 206).code(), 206);
  // The 206 passed in is dropped, because the kind is not kFile.
  EXPECT_EQ(RunFailure(FailureKind::kRange, 206).code(), 0);
}

}  // namespace
}  // namespace pairstat

namespace pairstat {
namespace {

TEST(RunFailureDetails, OneLineAsCompilersWriteIt) {
  const struct {
    // A line or column of 0 means there is none, and its part is left out together with its colon.
    FileNote note;
    const char* line;
    const char* warning;
  } cases[] = {
      {{"data.txt", 4, 0, "x"}, "data.txt:4: x", "data.txt:4: 警告: x"},
      {{"a.csv", 5, 2, "x"}, "a.csv:5:2: x", "a.csv:5:2: 警告: x"},
      {{"data.txt", 0, 0, "x"}, "data.txt: x", "data.txt: 警告: x"},
      {{"data.txt", 0, 3, "x"}, "data.txt: x", "data.txt: 警告: x"},  // a column needs its line
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NoteLine(c.note), c.line);
    EXPECT_EQ(WarningLine(c.note), c.warning);
  }
}

TEST(RunFailureDetails, LeaveTheMessageAsItIs) {
  const RunFailure plain(FailureKind::kNotANumber);
  const RunFailure detailed(FailureKind::kNotANumber, FileNote{.file = "d", .line = 4, .text = "x"});
  EXPECT_EQ(detailed.message(), plain.message());
  EXPECT_EQ(detailed.code(), 0);
  EXPECT_FALSE(plain.detail().has_value());
  // Stops the test here if the detail is missing, since the next line dereferences it.
  ASSERT_TRUE(detailed.detail().has_value());
  EXPECT_EQ(detailed.detail()->line, 4);
}

}  // namespace
}  // namespace pairstat
