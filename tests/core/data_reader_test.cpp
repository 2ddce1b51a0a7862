#include "core/data_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory_files.h"
#include "tests/support/expect_failure.h"

namespace pairstat {
namespace {

using testing_support::FailureOf;
using testing_support::FileFailure;

struct Read {
  int n;
  double end_value;
  std::vector<std::pair<double, double>> pairs;  // slots 1..n
  double closing_x;                              // slot n + 1
};

// Reads a data file from memory with the reader alone: headings, then pairs.
Read ReadAll(const std::string& bytes, MemoryFaults faults = {}) {
  MemoryFileSystem files(faults);
  files.Put("data.txt", bytes);
  const std::unique_ptr<DataSource> source = files.OpenData("data.txt");
  DataReader reader(*source);
  reader.SkipHeadings();
  TParallelTable table;
  Read r{};
  r.n = reader.ReadPairs(table);
  r.end_value = reader.EndValue().value();
  for (int i = 1; i <= r.n; ++i) r.pairs.emplace_back(table.X(i).value(), table.Y(i).value());
  r.closing_x = table.X(r.n + 1).value();
  return r;
}

struct LayoutCase {
  const char* name;
  std::string bytes;
  int n;
  std::vector<std::pair<double, double>> pairs;
  double closing_x;
};

class DataLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(DataLayout, FillsTheTable) {
  const LayoutCase& c = GetParam();
  const Read r = ReadAll(c.bytes);
  EXPECT_EQ(r.n, c.n);
  EXPECT_EQ(r.pairs, c.pairs);
  EXPECT_EQ(r.closing_x, c.closing_x);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DataLayout,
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

TEST(DataLayout, ReadsTheSameInAnyChunking) {
  const std::string bytes = "heading one\r\nheading two\r\n-99\r\n1.25 2\r\n3 4.5 note\r\n5\r\n6\r\n-99\r\n";
  const Read whole = ReadAll(bytes);
  for (std::size_t chunk : {1, 2, 3, 7}) {
    const Read r = ReadAll(bytes, {.read_piece = chunk});
    EXPECT_EQ(r.pairs, whole.pairs) << "chunk " << chunk;
    EXPECT_EQ(r.n, 3);
  }
}

TEST(DataLayout, NineHundredNinetyNinePairsFitAThousandDoNot) {
  const auto file = [](int pairs) {
    std::string s = "h\r\nh\r\n-99\r\n";
    for (int i = 0; i < pairs; ++i) s += std::to_string(i) + " 1\r\n";
    return s + "-99\r\n";
  };
  EXPECT_EQ(ReadAll(file(999)).n, 999);
  EXPECT_EQ(FailureOf([&] { ReadAll(file(1000)); }), FailureKind::kRange) << "1000 pairs were read";
}

struct FailureCase {
  const char* name;
  std::string bytes;
  FailureKind kind;
};

class DataFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(DataFailures, EndTheRead) {
  const FailureCase& c = GetParam();
  EXPECT_EQ(FailureOf([&] { ReadAll(c.bytes); }), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DataFailures,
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

TEST(DataFailures, TinyValuesReadAsZero) {
  const Read r = ReadAll("h\r\nh\r\n-1\r\n1e-40 2\r\n-1\r\n");
  EXPECT_EQ(r.pairs, (std::vector<std::pair<double, double>>{{0, 2}}));
}

TEST(DataFailures, ReadErrorEndsTheStepThatMetIt) {
  const std::string bytes = "h\r\nh\r\n0\r\n1 2\r\n3 4\r\n-1\r\n";
  for (std::size_t fail_after : {0, 2, 10, 14}) {
    EXPECT_EQ(FailureOf([&] { ReadAll(bytes, {.read_piece = 128, .read_fails_after = fail_after}); }),
              FileFailure(file_code::kReadFault))
        << "after " << fail_after << " bytes";
  }
}

// The first heading is kept as its bytes, without its line end, cut at its
// limit; the pairs read the same as without it.
TEST(DataHeadings, KeepsTheFirstHeadingBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string heading;
  };
  const std::string sjis = "\x90\x67\x92\xB7";  // 身長 in code page 932
  const std::string long_line(300, 'h');
  const std::vector<Case> cases = {
      {"CR LF", "Heights 2024\r\nh2\r\n-99\r\n1 2\r\n-99\r\n", "Heights 2024"},
      {"LF", "a b\nh2\n-99\n1 2\n-99\n", "a b"},
      {"CR", "cr\rh2\r-99\r1 2\r-99\r", "cr"},
      {"code page 932", sjis + "\r\nh2\r\n-99\r\n1 2\r\n-99\r\n", sjis},
      {"empty", "\r\nh2\r\n-99\r\n1 2\r\n-99\r\n", ""},
      {"cut at the limit", long_line + "\r\nh2\r\n-99\r\n1 2\r\n-99\r\n",
       long_line.substr(0, DataReader::kHeadingLimit)},
      {"ended by 0x1A", "ab\x1A" "cd\r\n", "ab"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.Put("data.txt", c.bytes);
    const std::unique_ptr<DataSource> source = files.OpenData("data.txt");
    DataReader reader(*source);
    reader.SkipHeadings();
    EXPECT_EQ(reader.FirstHeading(), c.heading) << c.name;
    TParallelTable table;
    const int n = reader.ReadPairs(table);
    if (c.bytes.find("1 2") != std::string::npos) {
      EXPECT_EQ(n, 1) << c.name;
      EXPECT_EQ(table.Y(1).value(), 2) << c.name;
    }
  }
}

}  // namespace
}  // namespace pairstat
