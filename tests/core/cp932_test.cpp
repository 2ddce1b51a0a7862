#include "core/cp932.h"

#include <gtest/gtest.h>

namespace pairstat {
namespace {

TEST(Cp932, ConvertsTextAndMarksWhatHasNoCode) {
  const struct {
    std::string utf8;
    std::string cp932;
  } cases[] = {
      {"data.txt", "data.txt"},
      {"入力 a", "\x93\xFC\x97\xCD a"},
      {"ﾌｧｲﾙ", "\xCC\xA7\xB2\xD9"},        // half-width katakana: one byte each
      {"第１", "\x91\xE6\x82\x50"},          // full-width digit: two bytes
      {"a€b", "a?b"},                         // no code: one "?" per character
      {"x😀y", "x?y"},
      {"\xC3(", "?("},                        // cut UTF-8: one "?" per stray byte
      {"\xFF\xFEok", "??ok"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(ToCp932(c.utf8), c.cp932) << c.utf8;
}

TEST(Cp932, LongTextConvertsWhole) {
  std::string utf8, cp932;
  for (int i = 0; i < 500; ++i) {
    utf8 += "入力";
    cp932 += "\x93\xFC\x97\xCD";
  }
  EXPECT_EQ(ToCp932(utf8), cp932);
}

TEST(Cp932, DecodesWhatToCp932Writes) {
  for (const std::string utf8 : {"data.txt", "入力 a", "ﾌｧｲﾙ", "第１四分位数(X) = ", "順位相関係数\r\n"}) {
    EXPECT_EQ(FromCp932(ToCp932(utf8)), utf8) << utf8;
  }
  std::string long_text;
  for (int i = 0; i < 500; ++i) long_text += "計算を終了しました";
  EXPECT_EQ(FromCp932(ToCp932(long_text)), long_text);
}

TEST(Cp932, MarksBytesWithoutACharacter) {
  const struct {
    std::string cp932;
    std::string utf8;
  } cases[] = {
      {"a\x81", "a\uFFFD"},                 // a lead byte cut short at the end
      {"\x81 b", "\uFFFD b"},                // a lead byte before a byte it cannot pair with
      {"\xA0x", "\uFFFDx"},                  // a byte that is no character
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(FromCp932(c.cp932), c.utf8);
}

}  // namespace
}  // namespace pairstat
