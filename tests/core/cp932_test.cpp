#include "core/cp932.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pairstat {
namespace {

struct Cp932Case {
  const char* name;
  std::string utf8;
  std::string cp932;
};

void PrintTo(const Cp932Case& c, std::ostream* os) { *os << c.name; }

class Cp932 : public testing::TestWithParam<Cp932Case> {};

// Both the product's path (ASCII and fixed texts without the converter) and
// the converter's own must give the same bytes.
TEST_P(Cp932, Converts) {
  EXPECT_EQ(ToCp932(GetParam().utf8), GetParam().cp932);
  EXPECT_EQ(ToCp932ThroughConverter(GetParam().utf8), GetParam().cp932);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Text, Cp932,
    testing::Values(
        Cp932Case{"ascii", "data.txt", "data.txt"},
        Cp932Case{"kanji_and_ascii", "入力 a", "\x93\xFC\x97\xCD a"},
        Cp932Case{"half_width_katakana", "ﾌｧｲﾙ", "\xCC\xA7\xB2\xD9"},  // one byte each
        Cp932Case{"full_width_digit", "第１", "\x91\xE6\x82\x50"},     // two bytes
        Cp932Case{"yen_and_tilde_stay_ascii", "a\\b~c", "a\\b~c"},
        Cp932Case{"nul_inside", std::string("a\0b", 3), std::string("a\0b", 3)},
        Cp932Case{"no_code", "a€b", "a?b"},                    // one "?" per character
        Cp932Case{"no_code_four_bytes", "x😀y", "x?y"},
        Cp932Case{"no_code_highest_scalar", "a\xF4\x8F\xBF\xBF" "b", "a?b"},  // U+10FFFF, well-formed
        Cp932Case{"empty", "", ""}),
    [](const testing::TestParamInfo<Cp932Case>& case_info) { return case_info.param.name; });
// clang-format on

// Ill-formed UTF-8: one "?" per maximal subpart. A sequence that begins
// well and is cut short is one subpart; a byte that cannot begin a
// sequence, or cannot continue the one begun, starts a new one.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    IllFormed, Cp932,
    testing::Values(
        Cp932Case{"stray_continuation", "\x80" "a", "?a"},
        Cp932Case{"two_stray_continuations", "\xBF\xBF", "??"},
        Cp932Case{"cut_two_byte_before_ascii", "\xC3(", "?("},
        Cp932Case{"cut_three_byte_before_ascii", "\xE3\x81" "a", "?a"},
        Cp932Case{"cut_three_byte_at_end", "a\xE3\x81", "a?"},
        Cp932Case{"cut_four_byte_before_ascii", "x\xF0\x9F\x98y", "x?y"},
        Cp932Case{"cut_then_whole_character", "\xE3\x81\xE3\x81\x82", "?\x82\xA0"},  // then あ
        Cp932Case{"lead_before_lead", "\xC3\xC3\xA9", "??"},  // then é, which has no code here
        Cp932Case{"never_a_lead_ff_fe", "\xFF\xFEok", "??ok"},
        Cp932Case{"overlong_two_byte_nul", "\xC0\x80", "??"},
        Cp932Case{"overlong_two_byte_c1", "\xC1\xBF", "??"},
        Cp932Case{"overlong_three_byte", "\xE0\x80\x80", "???"},
        Cp932Case{"overlong_three_byte_highest", "\xE0\x9F\xBF", "???"},
        Cp932Case{"overlong_four_byte", "\xF0\x80\x80\x80", "????"},
        Cp932Case{"overlong_four_byte_highest", "\xF0\x8F\xBF\xBF", "????"},
        Cp932Case{"surrogate_lowest", "\xED\xA0\x80", "???"},
        Cp932Case{"surrogate_highest", "\xED\xBF\xBF", "???"},
        Cp932Case{"surrogate_pair_as_two", "\xED\xA0\xBD\xED\xB8\x80", "??????"},
        Cp932Case{"above_10ffff", "\xF4\x90\x80\x80", "????"},
        Cp932Case{"f5_lead", "\xF5\x80\x80\x80", "????"},
        Cp932Case{"five_byte_form", "\xF8\x88\x80\x80\x80", "?????"},
        Cp932Case{"cut_after_good_second_byte_of_e0", "\xE0\xA0" "a", "?a"},
        Cp932Case{"cut_after_good_second_byte_of_f4", "\xF4\x8F\xBF" "a", "?a"},
        // The mixed example of the Unicode standard's U+FFFD practice.
        Cp932Case{"unicode_example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a???b?c??d"},
        Cp932Case{"ill_formed_around_kanji", "\x80入\xE3\x81力\xFF", "?\x93\xFC?\x97\xCD?"}),
    [](const testing::TestParamInfo<Cp932Case>& case_info) { return case_info.param.name; });
// clang-format on

TEST(Cp932, LongTextConvertsWhole) {
  std::string utf8, cp932;
  for (int i = 0; i < 500; ++i) {
    utf8 += "入力";
    cp932 += "\x93\xFC\x97\xCD";
  }
  EXPECT_EQ(ToCp932(utf8), cp932);
}

// The shortcuts past the converter give what it gives.
TEST(Cp932Shortcuts, AsciiIsTheSameBytesAsTheConverterGives) {
  std::string every_ascii_byte;
  for (int byte = 0; byte < 0x80; ++byte) every_ascii_byte += static_cast<char>(byte);
  EXPECT_EQ(ToCp932ThroughConverter(every_ascii_byte), every_ascii_byte);
}

std::vector<std::string> QuotedTexts(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> texts;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') texts.push_back(line.substr(1, line.size() - 2));
  }
  return texts;
}

TEST(Cp932Shortcuts, FixedTextsAreWhatTheConverterGivesAtRunTime) {
  const std::vector<std::string> texts = QuotedTexts(PAIRSTAT_SOURCE_DIR "/core/report_texts.txt");
  ASSERT_GE(texts.size(), 24u) << "the report's own two texts and both label tables";
  for (const std::string& text : texts) {
    const std::optional<std::string_view> fixed = FixedTextCp932(text);
    ASSERT_TRUE(fixed.has_value()) << text << " is in the table made at build time";
    EXPECT_EQ(std::string(*fixed), ToCp932ThroughConverter(text)) << text;
    EXPECT_EQ(fixed->find('?'), std::string_view::npos) << text << ": every character has a code";
  }
  EXPECT_FALSE(FixedTextCp932("データ").has_value()) << "only whole fixed texts are in the table";
  EXPECT_FALSE(FixedTextCp932("data.txt").has_value());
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
      {"a\x81", "a\uFFFD"},    // a lead byte cut short at the end
      {"\x81 b", "\uFFFD b"},  // a lead byte before a byte it cannot pair with
      {"\xA0x", "\uFFFDx"},    // a byte that is no character
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(FromCp932(c.cp932), c.utf8);
}

}  // namespace
}  // namespace pairstat
