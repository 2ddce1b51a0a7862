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

}  // namespace
}  // namespace pairstat
