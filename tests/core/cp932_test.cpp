#include "core/cp932.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <random>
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
        Cp932Case{"empty", "", ""},
        // Where glibc's CP932 differs from other tables of code page 932.
        Cp932Case{"cent_pound_not", "¢£¬", "\x81\x91\x81\x92\x81\xCA"},
        Cp932Case{"dashes_bars_minus_wave", "—‖−〜", "\x81\x5C\x81\x61\x81\x7C\x81\x60"},
        Cp932Case{"yen_sign_and_overline_as_ascii", "¥‾", "\\~"},
        Cp932Case{"no_code_for_c1_and_f8f0", "a\u0080\uF8F0\uF8F3b", "a???b"},
        Cp932Case{"tag_characters_written_as_nothing", "a\U000E0001\U000E007Fb", "ab"},
        // Where two codes read as one character, the one glibc writes.
        Cp932Case{"nec_row_13_or_jis", "∵≒ⅰ", "\x81\xE6\x81\xE0\xFA\x40"},
        Cp932Case{"ibm_extension_over_nec_selected", "纊", "\xFA\x5C"},
        Cp932Case{"private_use_as_user_defined", "\uE000\uE757", "\xF0\x40\xF9\xFC"}),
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

TEST(Cp932, ReadsEveryCodeOfACharacter) {
  EXPECT_EQ(FromCp932("\xED\x40\xFA\x5C"), "纊纊");  // NEC-selected and IBM extension
  EXPECT_EQ(FromCp932("\x87\x90\x81\xE0"), "≒≒");    // NEC row 13 and JIS
  EXPECT_EQ(FromCp932("\x80\xA0\xFD\xFE\xFF"), "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(FromCp932("\xF0\x40\xF9\xFC"), "\uE000\uE757");
  EXPECT_EQ(FromCp932("\x81\x7F\x81\xFD"), "\uFFFD\x7F\uFFFD\uFFFD");  // no trail byte
}

// glibc's own CP932 through iconv, as the system converted before it had a
// table of its own: the reference the table is held to.
class GlibcCp932 {
 public:
  GlibcCp932(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~GlibcCp932() {
    if (Loaded()) iconv_close(cd_);
  }
  GlibcCp932(const GlibcCp932&) = delete;
  GlibcCp932& operator=(const GlibcCp932&) = delete;

  bool Loaded() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // `text` converted; where iconv stops at input it cannot convert, appends
  // `replacement` and skips `skip(rest)` bytes of the rest.
  template <class Skip>
  std::string Convert(std::string_view text, std::string_view replacement, Skip skip) {
    std::string out;
    std::array<char, 256> buffer;
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    while (in_left > 0) {
      char* put = buffer.data();
      std::size_t put_left = buffer.size();
      const std::size_t r = iconv(cd_, &in, &in_left, &put, &put_left);
      out.append(buffer.data(), static_cast<std::size_t>(put - buffer.data()));
      if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      const std::size_t step = skip(std::string_view(in, in_left));
      out += replacement;
      in += step;
      in_left -= step;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

// The length of the well-formed UTF-8 character at the start of `text`.
std::size_t CharacterLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
  } else if (c < 0x10000) {
    out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
  } else {
    out += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
            static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
  }
  return out;
}

bool IsScalarValue(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

class Cp932AsGlibc : public testing::Test {
 protected:
  void SetUp() override {
    if (!writer_.Loaded() || !reader_.Loaded()) GTEST_SKIP() << "glibc's iconv has no CP932 here";
  }
  std::string GlibcWrites(std::string_view well_formed_utf8) {
    return writer_.Convert(well_formed_utf8, "?", CharacterLength);
  }
  std::string GlibcReads(std::string_view cp932) {
    return reader_.Convert(cp932, "\xEF\xBF\xBD", [](std::string_view) { return std::size_t{1}; });
  }

 private:
  GlibcCp932 writer_{"CP932", "UTF-8"};
  GlibcCp932 reader_{"UTF-8", "CP932"};
};

// Every scalar value, 256 at a time in one text.
TEST_F(Cp932AsGlibc, WritesEveryCharacter) {
  for (char32_t block = 0; block < 0x110000; block += 0x100) {
    std::string utf8;
    for (char32_t c = block; c < block + 0x100; ++c) {
      if (IsScalarValue(c)) utf8 += Utf8(c);
    }
    ASSERT_EQ(ToCp932ThroughConverter(utf8), GlibcWrites(utf8))
        << "U+" << std::hex << static_cast<unsigned>(block) << "..";
  }
}

// Every byte alone and every two bytes, then every lead byte before each
// byte in one text.
TEST_F(Cp932AsGlibc, ReadsEveryOneAndTwoBytes) {
  for (int first = 0; first < 0x100; ++first) {
    const std::string one(1, static_cast<char>(first));
    ASSERT_EQ(FromCp932(one), GlibcReads(one)) << std::hex << first;
    std::string row;
    for (int second = 0; second < 0x100; ++second) {
      const std::string two = one + static_cast<char>(second);
      ASSERT_EQ(FromCp932(two), GlibcReads(two)) << std::hex << first << " " << second;
      row += two;
    }
    ASSERT_EQ(FromCp932(row), GlibcReads(row)) << std::hex << first << " before each byte";
  }
}

TEST_F(Cp932AsGlibc, ReadsAndWritesLongRandomTexts) {
  std::mt19937 random(932);
  std::string bytes;
  std::uniform_int_distribution<int> byte(0, 0xFF);
  for (int i = 0; i < 1 << 16; ++i) bytes += static_cast<char>(byte(random));
  EXPECT_EQ(FromCp932(bytes), GlibcReads(bytes));
  // Mostly characters with a code, among ASCII and characters without one.
  std::string utf8;
  std::uniform_int_distribution<char32_t> bmp(0x80, 0xFFFF);
  std::uniform_int_distribution<char32_t> any(0, 0x10FFFF);
  for (int i = 0; i < 1 << 16; ++i) {
    const char32_t c = i % 3 == 0 ? any(random) : i % 3 == 1 ? bmp(random) : static_cast<char32_t>(byte(random) & 0x7F);
    if (IsScalarValue(c)) utf8 += Utf8(c);
  }
  EXPECT_EQ(ToCp932ThroughConverter(utf8), GlibcWrites(utf8));
  EXPECT_EQ(FromCp932(GlibcWrites(utf8)), GlibcReads(GlibcWrites(utf8)));
}

}  // namespace
}  // namespace pairstat
