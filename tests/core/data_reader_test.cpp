/*
 * Feeds DataReader short data files from memory and checks the table it fills, the headings it
 * keeps, the failures it raises and the warning it gives about pairs left unread. The helpers
 * follow one order: open the source, SkipHeadings, ReadPairs into a TParallelTable, and then
 * EndValue or LeftOut. After the two headings comes the end value, and the pairs run until an x at
 * or below it. MemoryFaults sets how many bytes a read hands over and where reading breaks off,
 * which lets the same text be tried with its tokens split at different places.
 */
#include "core/data_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/decimal.h"
#include "core/memory_files.h"
#include "tests/support/expect_failure.h"

namespace pairstat {
namespace {

using testing_support::FailureOf;
using testing_support::FileFailure;

struct Read {
  int n;
  // The first number after the two headings. The first x that is not greater than it closes the
  // data.
  double end_value;
  std::vector<std::pair<double, double>> pairs;  // slots 1..n
  double closing_x;                              // slot n + 1
};

// Reads a data file from memory with the reader alone: headings, then pairs.
Read ReadAll(const std::string& bytes, MemoryFaults faults = {}) {
  // The faults belong to the file system, so the reader under test runs unchanged whether reads
  // come whole, in small pieces or fail part of the way.
  MemoryFileSystem files(faults);
  files.Put("data.txt", bytes);
  // Declared before the reader, which works on a reference to it, so that it is destroyed after
  // the reader.
  const std::unique_ptr<DataSource> source = files.OpenData("data.txt");
  DataReader reader(*source);
  // Has to come before ReadPairs. Headings may hold numbers, as "1 2 3" does in the first layout
  // case, and these must not be taken for the end value or a pair.
  reader.SkipHeadings();
  TParallelTable table;
  Read r{};
  r.n = reader.ReadPairs(table);
  r.end_value = reader.EndValue().value();
  // Slots count from 1, and slot 0 is not touched here.
  for (int i = 1; i <= r.n; ++i) r.pairs.emplace_back(table.X(i).value(), table.Y(i).value());
  // The x that ended the data stays in the slot after the last pair, although it is not counted in
  // n. With 999 pairs that is slot 1000, so the table needs one slot more than the pairs it may
  // hold.
  r.closing_x = table.X(r.n + 1).value();
  return r;
}

struct LayoutCase {
  const char* name;
  // Line ends are spelled out because CR, LF and CR LF are part of what is tested, and so is the
  // byte 0x1A, which ends the file wherever it stands.
  std::string bytes;
  int n;
  std::vector<std::pair<double, double>> pairs;
  // The end of the file reads as 0. With end value 0 and no closing line, that 0 is not above the
  // end value, so the data closes normally and 0 is expected here. The empty file gets there too:
  // end value 0, first x 0, no pairs.
  double closing_x;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class DataReaderTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(DataReaderTest, FillsTheTable) {
  const LayoutCase& c = GetParam();
  const Read r = ReadAll(c.bytes);
  EXPECT_EQ(r.n, c.n);
  // Compares doubles exactly, which works because the expected values are whole numbers and
  // halves.
  EXPECT_EQ(r.pairs, c.pairs);
  EXPECT_EQ(r.closing_x, c.closing_x);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, DataReaderTest,
    testing::Values(
        LayoutCase{"headings_with_numbers_are_skipped", "1 2 3\r\n4 5 6\r\n-99\r\n1 2\r\n-99\r\n", 1, {{1, 2}}, -99},
        LayoutCase{"closing_value_below_end", "h\r\nh\r\n-99\r\n1 2\r\n3 4\r\n-100\r\n", 2, {{1, 2}, {3, 4}}, -100},
        LayoutCase{"x_equal_to_end_ends_even_with_a_y", "h\r\nh\r\n-99\r\n1 2\r\n-99 5\r\n", 1, {{1, 2}}, -99},
        LayoutCase{"third_column_skipped", "h\r\nh\r\n0\r\n1.5 2.5 7\r\n-1\r\n", 1, {{1.5, 2.5}}, -1},
        LayoutCase{"y_on_the_next_line", "h\r\nh\r\n0\r\n1.5\r\n2.5\r\n-1\r\n", 1, {{1.5, 2.5}}, -1},
        LayoutCase{"blank_lines_and_tabs", "h\r\nh\r\n\r\n0 rest\r\n\r\n\t1\t2\r\n\r\n-1\r\n", 1, {{1, 2}}, -1},
        LayoutCase{"end_value_rest_of_line_skipped", "h\r\nh\r\n0 99 98\r\n1 2\r\n-1\r\n", 1, {{1, 2}}, -1},
        LayoutCase{"no_closing_value_end_not_negative", "h\r\nh\r\n0\r\n1 2\r\n3 4\r\n", 2, {{1, 2}, {3, 4}}, 0},
        LayoutCase{"cr_alone_ends_lines", "h\rh\r-9\r1 2\r-9\r", 1, {{1, 2}}, -9},
        LayoutCase{"lf_alone_ends_lines", "h\nh\n-9\n1 2\n3 4\n-9\n", 2, {{1, 2}, {3, 4}}, -9},
        LayoutCase{"mixed_line_ends", "h\r\nh\n-9\r1 2\n3 4\r\n-9", 2, {{1, 2}, {3, 4}}, -9},
        LayoutCase{"shift_jis_heading", "\x83\x66\x81\x5B\x83\x5E\r\n\x93\xFC\x97\xCD\r\n0\r\n1 2\r\n-1\r\n", 1, {{1, 2}}, -1},
        LayoutCase{"ctrl_z_ends_the_file", "h\r\nh\r\n0\r\n1 2\r\n\x1A" "3 4\r\n-1\r\n", 1, {{1, 2}}, 0},
        LayoutCase{"ctrl_z_inside_a_token", "h\r\nh\r\n0\r\n1 2\x1A" "5\r\n", 1, {{1, 2}}, 0},
        LayoutCase{"end_of_file_in_place_of_y", "h\r\nh\r\n0\r\n1", 1, {{1, 0}}, 0},
        LayoutCase{"empty_file", "", 0, {}, 0},
        // 63 zeros and "1" make the first token; the "2" starts the next one.
        LayoutCase{"token_cut_after_64_bytes", "h\r\nh\r\n0\r\n" + std::string(63, '0') + "12 3\r\n-1\r\n", 1,
                   {{1, 2}}, -1}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

TEST(DataReader, ReadsTheSameInAnyChunking) {
  // Mixes what a split read could upset: CR LF, a word after the second number, and a y on the
  // line below its x. The pairs are (1.25, 2), (3, 4.5) and (5, 6).
  const std::string bytes = "heading one\r\nheading two\r\n-99\r\n1.25 2\r\n3 4.5 note\r\n5\r\n6\r\n-99\r\n";
  const Read whole = ReadAll(bytes);
  // Pieces of 1 byte split every CR LF and every longer token; 2, 3 and 7 move the splits to other
  // places in the text.
  for (std::size_t chunk : {1, 2, 3, 7}) {
    const Read r = ReadAll(bytes, {.read_piece = chunk});
    EXPECT_EQ(r.pairs, whole.pairs) << "chunk " << chunk;
    // A fixed count, so that the test does not rest solely on two reads agreeing with each other.
    EXPECT_EQ(r.n, 3);
  }
}

// A token reads as ConvertToken converts it, whatever way the reader takes
// it: the common spelling ("-" and up to 19 digits with one ".") straight
// from the buffer, the rest token by token; whatever blank ends it, and
// whether its end lies in the same read or the next one.
TEST(DataReader, EveryTokenReadsAsItConverts) {
  // clang-format off
  const std::vector<std::string> tokens = {
      "0", "-0", "007", "12.50", "-12.50", ".5", "5.", "-.5", "0.000", "-", ".", "-.", "+5", "+.5", "--5", "1.2.3",
      "1-2", "1e5", "1.5E-3", "1234567890123456789", "-9999999999999999999", "12345678901234567890",
      "0000000000000000000001", "0.1234567890123456789", ".1234567890123456789", "1234567890.123456789",
      "9007199254740993", "0.3", "-0.1", "123456.78", "999.999999"};
  // Space, tab, NUL, CR LF, LF and 0x1A. The NUL needs the constructor with a length, since a
  // plain literal would end before it. The 1 in the others becomes either a skipped third column
  // or the x of a further pair; the comparison looks at the first pair alone.
  const std::vector<std::string> endings = {" 1\r\n", "\t1\r\n", std::string("\0", 1) + "1\r\n", "\r\n1\r\n",
                                            "\n1\n", "\x1A"};
  // clang-format on
  for (const std::string& token : tokens) {
    // Stays empty if the token is refused, whether ConvertToken reports no number or throws. An
    // empty value is thus itself an expectation: the reader must refuse the token too.
    std::optional<double> expected;
    try {
      const TokenValue converted = ConvertToken(token);
      if (converted.is_number) expected = converted.value.value();
    } catch (const RunFailure&) {
    }
    for (const std::string& ending : endings) {
      // The token as the first y; the end of the file (0x1A) reads as x = 0,
      // which ends the data too.
      const std::string bytes = "h\r\nh\r\n0\r\n1 " + token + ending + "-99\r\n";
      // 0 stands for a single large read. The sizes taken from the token shift where the reads
      // meet. The token starts at offset 11, so "0" ends at offset 12, and pieces of 2 bytes put
      // the blank after it into the next read.
      for (std::size_t piece : {std::size_t{0}, std::size_t{1}, token.size(), token.size() + 1}) {
        // Names the combination in any failure message. The ending is shown by the number of its
        // first byte, 13 for CR or 26 for 0x1A, because the characters themselves would not be
        // visible.
        SCOPED_TRACE("\"" + token + "\", ending " + std::to_string(static_cast<int>(ending[0])) + ", pieces of " +
                     std::to_string(piece));
        std::optional<double> got;
        try {
          // at(0) throws out_of_range if no pair was read. The handler below does not take that,
          // so a lost pair fails the test instead of passing as a refused token.
          got = ReadAll(bytes, {.read_piece = piece == 0 ? 65536 : piece}).pairs.at(0).second;
        } catch (const RunFailure&) {
        }
        // Equal means the same double on both sides or a refusal on both. The kind of failure is
        // not compared here.
        EXPECT_EQ(got, expected);
      }
    }
  }
}

TEST(DataReader, NineHundredNinetyNinePairsFitAThousandDoNot) {
  // x runs from 0 upwards and stays above the end value -99, so the closing line alone can end the
  // data.
  const auto file = [](int pairs) {
    std::string s = "h\r\nh\r\n-99\r\n";
    for (int i = 0; i < pairs; ++i) s += std::to_string(i) + " 1\r\n";
    return s + "-99\r\n";
  };
  EXPECT_EQ(ReadAll(file(999)).n, 999);
  // The closing value is present, so the failure comes from the thousandth pair itself and not
  // from a file that was never closed.
  EXPECT_EQ(FailureOf([&] { ReadAll(file(1000)); }), FailureKind::kRange) << "1000 pairs were read";
}

struct FailureCase {
  const char* name;
  std::string bytes;
  FailureKind kind;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The plain tests further down use this suite name as well. They do not clash, because the
// instantiated cases are registered under "Files/DataReaderFailures".
class DataReaderFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(DataReaderFailures, EndTheRead) {
  const FailureCase& c = GetParam();
  // Checks the kind alone; lines and wording have a table of their own in
  // DataReaderFailureDetails.
  EXPECT_EQ(FailureOf([&] { ReadAll(c.bytes); }), c.kind);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, DataReaderFailures,
    testing::Values(
        FailureCase{"decimal_comma", "h\r\nh\r\n0\r\n1,5 2,5\r\n-1\r\n", FailureKind::kNotANumber},
        FailureCase{"bad_end_value", "h\r\nh\r\nend\r\n", FailureKind::kNotANumber},
        FailureCase{"bad_y", "h\r\nh\r\n0\r\n1 y\r\n", FailureKind::kNotANumber},
        FailureCase{"value_too_large", "h\r\nh\r\n0\r\n1e39 1\r\n-1\r\n", FailureKind::kOverflow},
        FailureCase{"bad_token_with_forty_digits", "h\r\nh\r\n0\r\n" + std::string(40, '1') + "x 1\r\n",
                    FailureKind::kOverflow},
        // Without a closing value and with E < 0, the end of the file reads as
        // x = 0 > E until the table is full.
        FailureCase{"no_closing_value_end_negative", "h\r\nh\r\n-1\r\n1 2\r\n", FailureKind::kRange}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

TEST(DataReaderFailures, TinyValuesReadAsZero) {
  // A double can hold 1e-40, so the 0 comes from the conversion of the token. As 0 is above the
  // end value -1, the pair still counts and does not end the data.
  const Read r = ReadAll("h\r\nh\r\n-1\r\n1e-40 2\r\n-1\r\n");
  EXPECT_EQ(r.pairs, (std::vector<std::pair<double, double>>{{0, 2}}));
}

TEST(DataReaderFailures, ReadErrorEndsTheStepThatMetIt) {
  const std::string bytes = "h\r\nh\r\n0\r\n1 2\r\n3 4\r\n-1\r\n";
  // The text is 23 bytes long. Reading breaks off before the first byte, between the CR and LF of
  // the first heading, after the x of the first pair, and after that pair's whole line, so the
  // fault meets the headings as well as the pairs.
  for (std::size_t fail_after : {0, 2, 10, 14}) {
    // A piece of 128 bytes is larger than the whole text, so the fault's offset decides where
    // reading stops, not the piece size.
    EXPECT_EQ(FailureOf([&] { ReadAll(bytes, {.read_piece = 128, .read_fails_after = fail_after}); }),
              FileFailure(file_code::kReadFault))
        << "after " << fail_after << " bytes";
  }
}

// The two headings are kept as their bytes, without their line ends, cut at
// their limit; the pairs read the same as without them.
TEST(DataReaderHeadings, KeepsTheHeadingBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string heading;
    // Most rows care about the first heading and leave this default. The row ended by 0x1A expects
    // an empty second heading, since the file is over before one begins.
    std::string second = "h2";
  };
  const std::string sjis = "\x90\x67\x92\xB7";  // 身長 in code page 932
  // Must stay longer than DataReader::kHeadingLimit. Otherwise substr returns the whole line and
  // the two rows about the limit no longer show a cut.
  const std::string long_line(300, 'h');
  // clang-format off
  const std::vector<Case> cases = {
      {"CR LF", "Heights 2024\r\nh2\r\n-99\r\n1 2\r\n-99\r\n", "Heights 2024"},
      {"LF", "a b\nh2\n-99\n1 2\n-99\n", "a b"},
      {"CR", "cr\rh2\r-99\r1 2\r-99\r", "cr"},
      {"code page 932", sjis + "\r\nh2\r\n-99\r\n1 2\r\n-99\r\n", sjis},
      {"empty", "\r\nh2\r\n-99\r\n1 2\r\n-99\r\n", ""},
      {"cut at the limit", long_line + "\r\nh2\r\n-99\r\n1 2\r\n-99\r\n",
       long_line.substr(0, DataReader::kHeadingLimit)},
      {"ended by 0x1A", "ab\x1A" "cd\r\n", "ab", ""},
      {"two names", "mtcars\r\nmpg  wt\r\n-99\r\n1 2\r\n-99\r\n", "mtcars", "mpg  wt"},
      {"second cut at the limit", "a\n" + long_line + "\n-99\n1 2\n-99\n", "a",
       long_line.substr(0, DataReader::kHeadingLimit)},
  };
  // clang-format on
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.Put("data.txt", c.bytes);
    const std::unique_ptr<DataSource> source = files.OpenData("data.txt");
    DataReader reader(*source);
    reader.SkipHeadings();
    // Compared as raw bytes: the code page 932 heading must come back undecoded.
    EXPECT_EQ(reader.FirstHeading(), c.heading) << c.name;
    EXPECT_EQ(reader.SecondHeading(), c.second) << c.name;
    TParallelTable table;
    const int n = reader.ReadPairs(table);
    // The row ended by 0x1A holds no pair, so there is nothing to check after its headings. For
    // the others, one pair with y = 2 shows that keeping the headings, cut or not, left the reader
    // at the right place.
    if (c.bytes.find("1 2") != std::string::npos) {
      EXPECT_EQ(n, 1) << c.name;
      EXPECT_EQ(table.Y(1).value(), 2) << c.name;
    }
  }
}

}  // namespace
}  // namespace pairstat

namespace pairstat {
namespace {

// What a failed read says beside its message: the line and the detail's text.
struct DetailCase {
  const char* name;
  std::string bytes;
  FailureKind kind;
  long line;
  // UTF-8 text that opens with the token if there is one to blame. Bytes are made readable first:
  // 82 50 is shown as １, and the control byte 7F as \x7F.
  std::string text;
};

void PrintTo(const DetailCase& c, std::ostream* os) { *os << c.name; }

class DataReaderFailureDetails : public testing::TestWithParam<DetailCase> {};

TEST_P(DataReaderFailureDetails, SayWhereAndWhatToChange) {
  const DetailCase& c = GetParam();
  // Caught by hand because the line, the text and the file of the detail are compared one by one.
  try {
    ReadAll(c.bytes);
    // Leaves the test at once, so it is reached just when ReadAll returned without throwing.
    FAIL() << "the read succeeded";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.kind(), c.kind);
    // An ASSERT, since the checks below dereference the detail.
    ASSERT_TRUE(failure.detail().has_value());
    EXPECT_EQ(failure.detail()->line, c.line);
    EXPECT_EQ(failure.detail()->text, c.text);
    EXPECT_EQ(failure.detail()->file, "") << "the file is the run's to name";
  }
}

// Shared end of the messages for headings, lines and runs of blanks that pass
// DataReader::kLineLimit.
const std::string kLineAdvice = "行が改行で終わるデータファイルか確かめてください";

std::string Pairs(int n) {
  std::string pairs;
  for (int i = 1; i <= n; ++i) pairs += std::to_string(i) + " 1\r\n";
  return pairs;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, DataReaderFailureDetails,
    testing::Values(
        DetailCase{"decimal_comma", "h\r\nh\r\n0\r\n1,5 2,5\r\n-1\r\n", FailureKind::kNotANumber, 4,
                   "\"1,5\": 小数点は . で書き、x と y は空白で区切ってください"},
        DetailCase{"comma_separated", "h\r\nh\r\n0\r\n1 2\r\n3,4\r\n", FailureKind::kNotANumber, 5,
                   "\"3,4\": 小数点は . で書き、x と y は空白で区切ってください"},
        DetailCase{"missing_value", "h\r\nh\r\n-99\r\n1 2\r\n3 NA\r\n", FailureKind::kNotANumber, 5,
                   "\"NA\": 欠けた値は書けません。その組の行を消してください"},
        // Lines end at CR, CR LF and LF alike; a CR LF counts once.
        DetailCase{"lf_lines", "h\nh\n0\n1 2\n\n3 x\n", FailureKind::kNotANumber, 6,
                   "\"x\": 数値は 1.5、-2、3e-4 のように、符号、数字、小数点 . と指数だけで書いてください"},
        DetailCase{"cr_lines", "h\rh\r0\r1 2\r3 x\r", FailureKind::kNotANumber, 5,
                   "\"x\": 数値は 1.5、-2、3e-4 のように、符号、数字、小数点 . と指数だけで書いてください"},
        DetailCase{"y_on_the_next_line", "h\r\nh\r\n0\r\n1\r\n\r\n2y\r\n", FailureKind::kNotANumber, 6,
                   "\"2y\": 数値は 1.5、-2、3e-4 のように、符号、数字、小数点 . と指数だけで書いてください"},
        DetailCase{"control_byte_escaped", "h\r\nh\r\n0\r\n1\x7F 2\r\n", FailureKind::kNotANumber, 4,
                   "\"1\\x7F\": 数値は 1.5、-2、3e-4 のように、符号、数字、小数点 . と指数だけで書いてください"},
        DetailCase{"full_width_in_cp932", "h\r\nh\r\n0\r\n\x82\x50 2\r\n", FailureKind::kNotANumber, 4,
                   "\"１\": 数字と符号、小数点は半角で書いてください"},
        DetailCase{"bad_end_value", "h\r\nh\r\nend\r\n", FailureKind::kNotANumber, 3,
                   "\"end\": 数値は 1.5、-2、3e-4 のように、符号、数字、小数点 . と指数だけで書いてください"},
        DetailCase{"value_too_large", "h\r\nh\r\n0\r\n1 2\r\n1e39 1\r\n-1\r\n", FailureKind::kOverflow, 5,
                   "\"1e39\": 値が大きすぎます。絶対値が 1.7e38 より小さくなるよう単位を変えてください"},
        DetailCase{"a_thousand_pairs", "h\r\nh\r\n0\r\n" + Pairs(1000) + "-1\r\n", FailureKind::kRange, 1003,
                   "999 組を超えています (1000 組目は 1003 行目)"},
        DetailCase{"a_thousand_pairs_lf", "h\nh\n0\n\n" + Pairs(1000) + "-1\n", FailureKind::kRange, 1004,
                   "999 組を超えています (1000 組目は 1004 行目)"},
        // The end of the file reads as 0 above E = -1 until the table is full:
        // the same range failure, said as what it is.
        DetailCase{"no_closing_value_end_negative", "h\r\nh\r\n-1\r\n1 2\r\n3 4\r\n", FailureKind::kRange, 5,
                   "終わりの値が来ないままファイルが終わりました。最後の組の後に終わりの値 -1 以下の x を書いてください"},
        DetailCase{"no_closing_value_no_pairs", "h\r\nh\r\n-5e1", FailureKind::kRange, 3,
                   "終わりの値が来ないままファイルが終わりました。最後の組の後に終わりの値 -5e1 以下の x を書いてください"},
        // Nothing is read without end: a heading, the rest of a line and a
        // run of blanks each end within their limit, what /dev/zero is not.
        DetailCase{"heading_without_end", std::string(DataReader::kLineLimit + 1, '\0'), FailureKind::kRange, 1,
                   "見出しの行が 1 MB を超えています。" + kLineAdvice},
        DetailCase{"second_heading_without_end", "h\r\n" + std::string(DataReader::kLineLimit + 1, 'h'),
                   FailureKind::kRange, 2, "見出しの行が 1 MB を超えています。" + kLineAdvice},
        DetailCase{"comment_without_end", "h\r\nh\r\n0 " + std::string(DataReader::kLineLimit + 1, 'c'),
                   FailureKind::kRange, 3, "行が 1 MB を超えています。" + kLineAdvice},
        DetailCase{"blanks_without_end", "h\r\nh\r\n0\r\n1" + std::string(DataReader::kLineLimit + 1, '\0'),
                   FailureKind::kRange, 4, "空白や空行が 1 MB を超えて続いています。" + kLineAdvice},
        DetailCase{"blank_lines_without_end", "h\r\nh\r\n" + std::string(DataReader::kLineLimit + 2, '\n'),
                   FailureKind::kRange, 3 + static_cast<long>(DataReader::kLineLimit),
                   "空白や空行が 1 MB を超えて続いています。" + kLineAdvice}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

// What ReadPairs then LeftOut find in `bytes`: n, and the warning if any.
struct LeftOutRead {
  int n;
  // Empty if nothing usable was left behind the end of the data.
  std::optional<FileNote> left_out;
};

LeftOutRead ReadLeftOut(const std::string& bytes, MemoryFaults faults = {}) {
  MemoryFileSystem files(faults);
  files.Put("data.txt", bytes);
  const std::unique_ptr<DataSource> source = files.OpenData("data.txt");
  DataReader reader(*source);
  reader.SkipHeadings();
  TParallelTable table;
  // LeftOut goes on from where ReadPairs stopped in the same source, so ReadPairs has to be
  // finished first.
  const int n = reader.ReadPairs(table);
  return {n, reader.LeftOut()};
}

struct LeftOutCase {
  const char* name;
  std::string bytes;
  int n;
  long line;  // 0: no warning
  // The count takes in the closing line itself if its x is below the end value and it has a y:
  // after "-100.2 5" and "6 7" the warning says 2. A line "-99 -99" that merely repeats the end
  // value gives no warning.
  std::string text;
};

void PrintTo(const LeftOutCase& c, std::ostream* os) { *os << c.name; }

class DataReaderLeftOut : public testing::TestWithParam<LeftOutCase> {};

TEST_P(DataReaderLeftOut, IsSaidWhenTheFileStillHoldsPairs) {
  const LeftOutCase& c = GetParam();
  const LeftOutRead r = ReadLeftOut(c.bytes);
  EXPECT_EQ(r.n, c.n);
  // Lines count from 1, so 0 is free to mean that no warning is expected.
  if (c.line == 0) {
    // The streamed text is evaluated just when the check fails, which is when a warning exists, so
    // the dereference never meets an empty optional.
    EXPECT_FALSE(r.left_out.has_value()) << r.left_out->text;
  } else {
    ASSERT_TRUE(r.left_out.has_value());
    EXPECT_EQ(r.left_out->line, c.line);
    EXPECT_EQ(r.left_out->text, c.text);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, DataReaderLeftOut,
    testing::Values(
        LeftOutCase{"closed_as_meant", "h\r\nh\r\n-99\r\n1 2\r\n3 4\r\n-99\r\n", 2, 0, ""},
        LeftOutCase{"blank_lines_after_the_end", "h\r\nh\r\n-99\r\n1 2\r\n3 4\r\n-99\r\n\r\n\r\n", 2, 0, ""},
        LeftOutCase{"end_of_file_as_end", "h\r\nh\r\n0\r\n1 2\r\n3 4\r\n", 2, 0, ""},
        LeftOutCase{"a_closing_line_with_two_values", "h\r\nh\r\n-99\r\n1 2\r\n-99 -99\r\n", 1, 0, ""},
        LeftOutCase{"text_after_the_end", "h\r\nh\r\n-99\r\n1 2\r\n-99\r\nmeasured 2026\r\n", 1, 0, ""},
        // A reading below the end value ends the data with pairs to come.
        LeftOutCase{"reading_below_the_end", "h\r\nh\r\n-99\r\n1 2\r\n3 4\r\n-100.2 5\r\n6 7\r\n-99\r\n", 2, 6,
                    "x = -100.2 が終わりの値 -99 以下なので、ここでデータを終えました。後の 2 組は使われていません。"
                    "終わりの値はすべての x より小さくしてください"},
        LeftOutCase{"pairs_after_the_closing_value", "h\r\nh\r\n-99\r\n1 2\r\n-99\r\n3 4\r\n5 6\r\n", 1, 5,
                    "x = -99 が終わりの値 -99 以下なので、ここでデータを終えました。後の 2 組は使われていません。"
                    "終わりの値はすべての x より小さくしてください"},
        LeftOutCase{"count_ends_at_a_bad_token", "h\r\nh\r\n-99\r\n1 2\r\n-99\r\n3 4\r\nNA 6\r\n7 8\r\n", 1, 5,
                    "x = -99 が終わりの値 -99 以下なので、ここでデータを終えました。後の 1 組は使われていません。"
                    "終わりの値はすべての x より小さくしてください"},
        LeftOutCase{"nothing_after_ctrl_z", "h\r\nh\r\n-99\r\n1 2\r\n-99\r\n\x1A" "3 4\r\n5 6\r\n", 1, 0, ""}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

// Past kLeftOutLimit pairs the count stops and says "more than".
TEST(DataReaderLeftOut, StopsCountingAtItsLimit) {
  struct Case {
    long pairs_after;
    // A part of the warning. The two wordings differ right after the count, so an exact count
    // cannot match the "more than" text or the other way round.
    std::string said;
  };
  const std::string limit = std::to_string(DataReader::kLeftOutLimit);
  // Exactly at the limit the number is still exact; one pair more changes the wording but not the
  // number, and a far larger count reads the same as that.
  for (const Case& c : {Case{DataReader::kLeftOutLimit, "後の " + limit + " 組は"},
                        Case{DataReader::kLeftOutLimit + 1, "後の " + limit + " 組を超える組は"},
                        Case{100000, "後の " + limit + " 組を超える組は"}}) {
    const LeftOutRead r = ReadLeftOut("h\r\nh\r\n-99\r\n1 2\r\n-99\r\n" + Pairs(static_cast<int>(c.pairs_after)));
    ASSERT_TRUE(r.left_out.has_value());
    EXPECT_NE(r.left_out->text.find(c.said), std::string::npos) << c.pairs_after << ": " << r.left_out->text;
  }
}

TEST(DataReaderLeftOut, AReadErrorPastTheDataOnlyEndsTheCount) {
  const std::string bytes = "h\r\nh\r\n-99\r\n1 2\r\n-99\r\n3 4\r\n5 6\r\n";
  // The text is 31 bytes and reading fails after 27, just past the 5 of "5 6". One-byte pieces
  // hand over everything before that point. The pair "3 4" is complete and counted, while the next
  // has an x but no y, so the warning says 1 and the fault does not undo the pair already read.
  const LeftOutRead r = ReadLeftOut(bytes, {.read_piece = 1, .read_fails_after = bytes.size() - 4});
  EXPECT_EQ(r.n, 1);
  ASSERT_TRUE(r.left_out.has_value());
  EXPECT_NE(r.left_out->text.find("後の 1 組"), std::string::npos) << r.left_out->text;
}

}  // namespace
}  // namespace pairstat
