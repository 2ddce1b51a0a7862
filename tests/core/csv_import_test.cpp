/*
 * Runs the spreadsheet import on short CSV texts held in memory and compares the data file text or
 * the failure with what is written beside each one. One table feeds ImportCsv texts that import
 * and checks the whole output and the count of skipped rows; a second feeds it texts that stop the
 * import and checks the failure kind and the exact detail line. Plain tests then cover the guess
 * at delimiter and headings, the parsing of a column choice, and ImportCsvFile, which reads and
 * writes through a MemoryFileSystem. The last one matters for order: the target file is set again
 * before an import that must fail, so that an untouched target can be recognised.
 */
#include "core/csv_import.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/memory_files.h"
#include "tests/support/expect_failure.h"

namespace pairstat {
namespace {

using testing_support::DetailOf;
using testing_support::FailureOf;
using testing_support::FileFailure;

// A spreadsheet file and the data file it becomes (headings in code page
// 932: 身長 is 90 67 92 B7, 体重 91 CC 8F 64).
struct ImportCase {
  // The lambda at the end of the table turns this into the test's name, so it may hold just
  // letters, digits and underscores, and no two rows may share one.
  const char* name;
  std::string csv;
  // x first, then y, each as a number counted from 1 or as a heading. {"3", "2"} on the row
  // "r1,1,2" gives the pair "2 1". An empty {} leaves the choice to the import.
  CsvColumns columns;
  // Second heading with two spaces between the names, the end value, the pairs, and the end value
  // again, with CR LF throughout whatever line ends the spreadsheet had.
  std::string data;  // after the first heading line, which is the file's name
  // Rows left out for an empty or NA cell or for being too short. In "empty_cells_and_na" these
  // are ",3", "4,NA" and "#N/A,5", which makes 3; the blank line at the end is not counted.
  int skipped;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ImportCase. Without it a failing row would be printed as a dump of its bytes.
void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

class CsvImportFiles : public testing::TestWithParam<ImportCase> {};

TEST_P(CsvImportFiles, BecomeDataFiles) {
  const ImportCase& c = GetParam();
  // The path has a folder in it so that the first heading line shows that just the last part,
  // "book.csv", is written.
  const CsvImport done = ImportCsv(c.csv, "folder/book.csv", c.columns);
  // The whole text is compared, so spacing, line ends and the spelling of numbers count. "1.50"
  // must come out as "1.50", not "1.5".
  EXPECT_EQ(done.data, "book.csv\r\n" + c.data);
  EXPECT_EQ(done.skipped, c.skipped);
}

// Rows given in UTF-8, in UTF-8 with a byte order mark and in code page 932 all expect these same
// bytes, which ties the three input encodings to one output.
const std::string kHeights = "\x90\x67\x92\xB7  \x91\xCC\x8F\x64\r\n";  // "身長  体重" in code page 932

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Spreadsheets, CsvImportFiles,
    testing::Values(
        ImportCase{"comma_no_header", "1,2\n3,4\n", {}, "x  y\r\n-99\r\n1 2\r\n3 4\r\n-99\r\n", 0},
        ImportCase{"header_crlf", "身長,体重\r\n162.5,55.2\r\n170.1,63.8\r\n", {},
                   kHeights + "-99\r\n162.5 55.2\r\n170.1 63.8\r\n-99\r\n", 0},
        ImportCase{"utf8_bom", "\xEF\xBB\xBF身長,体重\r\n1,2\r\n3,4\r\n", {},
                   kHeights + "-99\r\n1 2\r\n3 4\r\n-99\r\n", 0},
        ImportCase{"cp932", "\x90\x67\x92\xB7,\x91\xCC\x8F\x64\r\n1,2\r\n3,4\r\n", {},
                   kHeights + "-99\r\n1 2\r\n3 4\r\n-99\r\n", 0},
        // Numbers are copied as written, so they store as typed.
        ImportCase{"numbers_as_written", "a,b\n1.50,+2e3\n.5,-0.000\n", {},
                   "a  b\r\n-99\r\n1.50 +2e3\r\n.5 -0.000\r\n-99\r\n", 0},
        ImportCase{"quoted_fields", "\"a, b\",\"c \"\"d\"\"\"\n\"1\",\" 2 \"\n3,4\n", {},
                   "a, b  c \"d\"\r\n-99\r\n1 2\r\n3 4\r\n-99\r\n", 0},
        ImportCase{"quoted_line_end_in_header", "\"a\r\nb\",c\r\n1,2\r\n3,4\r\n", {},
                   "a  b  c\r\n-99\r\n1 2\r\n3 4\r\n-99\r\n", 0},
        ImportCase{"semicolon_decimal_comma", "a;b\r\n1,5;2,25\r\n3;4,0\r\n", {},
                   "a  b\r\n-99\r\n1.5 2.25\r\n3 4.0\r\n-99\r\n", 0},
        ImportCase{"tab", "a\tb\n1\t2\n3\t4\n", {}, "a  b\r\n-99\r\n1 2\r\n3 4\r\n-99\r\n", 0},
        ImportCase{"empty_cells_and_na", "a,b\n1,2\n,3\n4,NA\n#N/A,5\n6,7\n\n", {},
                   "a  b\r\n-99\r\n1 2\r\n6 7\r\n-99\r\n", 3},
        ImportCase{"short_row_skipped", "a,b\n1,2\n3\n4,5\n", {}, "a  b\r\n-99\r\n1 2\r\n4 5\r\n-99\r\n", 1},
        ImportCase{"columns_by_number", "id,a,b\nr1,1,2\nr2,3,4\n", {"3", "2"},
                   "b  a\r\n-99\r\n2 1\r\n4 3\r\n-99\r\n", 0},
        ImportCase{"columns_by_name", "id,身長,体重\nr1,1,2\nr2,3,4\n", {"身長", "体重"},
                   kHeights + "-99\r\n1 2\r\n3 4\r\n-99\r\n", 0},
        // Text in the columns not taken is no matter.
        ImportCase{"other_columns_ignored", "a,b,note\n1,2,ok\n3,4,\"x,y\"\n", {},
                   "a  b\r\n-99\r\n1 2\r\n3 4\r\n-99\r\n", 0},
        // The end value lies below every x.
        ImportCase{"x_below_minus_99", "-99,1\n-1000.5,2\n", {}, "x  y\r\n-9999\r\n-99 1\r\n-1000.5 2\r\n-9999\r\n", 0},
        // Cells that only look like numbers make a header.
        ImportCase{"header_of_look_alikes", "E1,E2\n1,2\n3,4\n", {}, "E1  E2\r\n-99\r\n1 2\r\n3 4\r\n-99\r\n", 0},
        // R's write.csv: row numbers or row names under an empty heading are
        // left out, and the first two numeric columns taken.
        ImportCase{"r_row_numbers", "\"\",\"speed\",\"dist\"\n\"1\",4,2\n\"2\",4,10\n", {},
                   "speed  dist\r\n-99\r\n4 2\r\n4 10\r\n-99\r\n", 0},
        ImportCase{"r_row_names", "\"\",\"mpg\",\"cyl\",\"disp\"\n\"Mazda RX4\",21,6,160\n\"Datsun 710\",22.8,4,108\n", {},
                   "mpg  cyl\r\n-99\r\n21 6\r\n22.8 4\r\n-99\r\n", 0},
        ImportCase{"r_text_column_passed_over", "\"\",\"kind\",\"a\",\"b\"\n\"1\",NA,NA,2\n\"2\",\"u\",1,2\n\"3\",\"v\",3,4\n", {},
                   "a  b\r\n-99\r\n1 2\r\n3 4\r\n-99\r\n", 1},
        ImportCase{"r_row_names_by_number", "\"\",\"a\",\"b\"\n\"x\",1,2\n\"y\",3,4\n", {"3", "2"},
                   "b  a\r\n-99\r\n2 1\r\n4 3\r\n-99\r\n", 0},
        // An empty heading over fractions, or over an empty cell, heads data.
        ImportCase{"empty_heading_over_data", ",a,b\n1.5,2,3\n2.5,4,5\n", {}, "  a\r\n-99\r\n1.5 2\r\n2.5 4\r\n-99\r\n", 0},
        ImportCase{"empty_heading_over_gaps", ",a,b\n1,2,3\n,4,5\n3,6,7\n", {}, "  a\r\n-99\r\n1 2\r\n3 6\r\n-99\r\n", 1},
        ImportCase{"x_far_below", "-3e20,1\n0,2\n", {}, "x  y\r\n-1e21\r\n-3e20 1\r\n0 2\r\n-1e21\r\n", 0}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

// A bad spreadsheet: the failure and its detail line.
struct BadCase {
  const char* name;
  std::string csv;
  // Left empty except in the rows about a column that cannot be found, where the request itself is
  // what fails.
  CsvColumns columns;
  // Broken quoting counts as kNotANumber, like text in a number's place. kRange stands for a wrong
  // number of pairs or columns and for columns that cannot be found, and kOverflow for 1e39.
  FailureKind kind;
  // File, line and column, as far as they apply, then the message. The column counts fields, not
  // characters: "abc" in the line "3,abc" is at 3:2. Failures of the whole file, such as too few
  // pairs, name the file alone.
  std::string detail;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class CsvImportFailures : public testing::TestWithParam<BadCase> {};

TEST_P(CsvImportFailures, SayTheLineAndColumn) {
  const BadCase& c = GetParam();
  // The import runs once for the kind and once more for the detail, so both runs must fail in the
  // same way from the same input.
  EXPECT_EQ(FailureOf([&] { ImportCsv(c.csv, "book.csv", c.columns); }), c.kind);
  EXPECT_EQ(DetailOf([&] { ImportCsv(c.csv, "book.csv", c.columns); }), c.detail);
}

// Shared end of the messages for cells that are neither numbers nor recognised as grouped
// thousands. It follows the quoted cell, and a change of wording in the importer has to be made
// here too.
const std::string kText =
    "数値ではないので取り込みを止めました。数値にするか、その行を飛ばすなら空のセルか NA にしてください";

// The separator appears twice in the message. For a space the caller passes the word 空白 instead of
// the character, and the no-break space C2 A0 is reported with that same word.
std::string ThousandsText(const std::string& separator) {
  return "桁区切りの " + separator + " は使えないので取り込みを止めました。表計算ソフトで桁区切りなしの表示にするか、" +
         separator + " を消してください";
}

// "n1", "n2", ... "n<count>", joined by `between`.
std::string Names(int count, const std::string& between) {
  // Serves both sides of "no_such_name_among_many": Names(30, ",") is the heading line of the
  // spreadsheet, and Names(20, ", ") the part of it that the message shows before it gives the
  // total.
  std::string names;
  // The separator goes before every name but the first, so Names(3, ", ") gives "n1, n2, n3" with
  // nothing trailing.
  for (int i = 1; i <= count; ++i) names += (i > 1 ? between : "") + "n" + std::to_string(i);
  return names;
}

std::string Rows(int n) {
  std::string rows = "a,b\n";
  for (int i = 1; i <= n; ++i) rows += std::to_string(i) + ",1\n";
  return rows;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Spreadsheets, CsvImportFailures,
    testing::Values(
        BadCase{"text_field", "a,b\n1,2\n3,abc\n", {}, FailureKind::kNotANumber,
                "book.csv:3:2: \"abc\": " + kText},
        BadCase{"thousands_point_in_a_semicolon_file", "a;b\n1;1.234,5\n", {}, FailureKind::kNotANumber,
                "book.csv:2:2: \"1.234,5\": " + ThousandsText(".")},
        BadCase{"thousands_comma_quoted", "a,b\n\"1,234\",2\n", {}, FailureKind::kNotANumber,
                "book.csv:2:1: \"1,234\": " + ThousandsText(",")},
        BadCase{"thousands_space", "a,b\n1,-12 345 678.5\n", {}, FailureKind::kNotANumber,
                "book.csv:2:2: \"-12 345 678.5\": " + ThousandsText("空白")},
        BadCase{"thousands_no_break_space", "a;b\n1\xC2\xA0" "234;2\n", {}, FailureKind::kNotANumber,
                "book.csv:2:1: \"1\xC2\xA0" "234\": " + ThousandsText("空白")},
        // Groups of three after the first: anything else is text.
        BadCase{"not_grouped", "a,b\n\"12,34\",2\n", {}, FailureKind::kNotANumber,
                "book.csv:2:1: \"12,34\": " + kText},
        // A cell is quoted in part: its first 64 bytes, not split inside a
        // character, and its length.
        BadCase{"long_cell_cut", "a,b\n1," + std::string(63, 'x') + "身長" + std::string(1000, 'y') + "\n", {},
                FailureKind::kNotANumber,
                "book.csv:2:2: \"" + std::string(63, 'x') + "...\" (先頭 63 バイト、全体は 1069 バイト): " + kText},
        BadCase{"decimal_comma_in_a_comma_file", "a,b\n\"1,5\",2\n", {}, FailureKind::kNotANumber,
                "book.csv:2:1: \"1,5\": " + kText},
        // What the data file reads as 0 is no number in a spreadsheet: a
        // number needs a digit before its exponent.
        BadCase{"point", "a,b\n1,2\n3,.\n", {}, FailureKind::kNotANumber, "book.csv:3:2: \".\": " + kText},
        BadCase{"minus_point", "a,b\n1,2\n-.,3\n", {}, FailureKind::kNotANumber, "book.csv:3:1: \"-.\": " + kText},
        BadCase{"plus_point", "a,b\n1,2\n3,+.\n", {}, FailureKind::kNotANumber, "book.csv:3:2: \"+.\": " + kText},
        BadCase{"exponent_alone", "a,b\n1,2\ne5,3\n", {}, FailureKind::kNotANumber, "book.csv:3:1: \"e5\": " + kText},
        BadCase{"capital_exponent", "a,b\n1,2\n3,E-3\n", {}, FailureKind::kNotANumber,
                "book.csv:3:2: \"E-3\": " + kText},
        BadCase{"point_exponent", "a,b\n1,2\n3,.e2\n", {}, FailureKind::kNotANumber,
                "book.csv:3:2: \".e2\": " + kText},
        BadCase{"minus_exponent", "a,b\n1,2\n-e5,3\n", {}, FailureKind::kNotANumber,
                "book.csv:3:1: \"-e5\": " + kText},
        BadCase{"too_many_columns", std::string(kCsvColumnLimit, ',') + "\n1,2\n", {}, FailureKind::kRange,
                "book.csv:1:16385: 列が多すぎます (16384 列まで)。区切り文字の数を確かめてください"},
        BadCase{"unclosed_quote", "a,b\n1,\"2\n3,4\n", {}, FailureKind::kNotANumber,
                "book.csv:2:2: 引用符 \" が閉じていません。閉じる \" を書いてください"},
        BadCase{"text_after_quote", "a,b\n1,\"2\"x\n", {}, FailureKind::kNotANumber,
                "book.csv:2:2: 閉じた引用符 \" の後に文字があります。フィールド全体を \" で囲んでください"},
        BadCase{"too_large", "a,b\n1,2\n1e39,2\n", {}, FailureKind::kOverflow,
                "book.csv:3:1: \"1e39\": 値が大きすぎます。絶対値が 1.7e38 より小さくなるよう単位を変えてください"},
        BadCase{"one_pair", "a,b\n1,2\n,3\n", {}, FailureKind::kRange, "book.csv: 2 組以上必要です (1 組しかありません)"},
        BadCase{"empty_file", "", {}, FailureKind::kRange, "book.csv: 2 組以上必要です (1 組もありません)"},
        BadCase{"a_thousand_pairs", Rows(1000), {}, FailureKind::kRange,
                "book.csv:1001: 999 組を超えています (1000 組目は 1001 行目)"},
        BadCase{"one_column", "1\n2\n", {}, FailureKind::kRange,
                "book.csv:1: 列が 1 つしかありません。x と y の 2 列を区切り文字で分けてください"},
        BadCase{"no_such_column", "a,b\n1,2\n", {"1", "3"}, FailureKind::kRange, "book.csv: 列 3 はありません (2 列です)"},
        BadCase{"no_such_name", "a,b\n1,2\n", {"a", "c"}, FailureKind::kRange,
                "book.csv: 列 \"c\" はありません (列は a, b)"},
        // Long names are cut, and many are counted, not all shown.
        BadCase{"no_such_name_among_long_ones", "a," + std::string(100, 'n') + "\n1,2\n", {"a", "c"},
                FailureKind::kRange, "book.csv: 列 \"c\" はありません (列は a, " + std::string(64, 'n') + "...)"},
        BadCase{"no_such_name_cut_before_a_character", "a," + std::string(63, 'n') + "身長\n1,2\n", {"a", "c"},
                FailureKind::kRange, "book.csv: 列 \"c\" はありません (列は a, " + std::string(63, 'n') + "...)"},
        BadCase{"no_such_name_among_many", Names(30, ",") + "\n1,2\n", {"n1", "x"}, FailureKind::kRange,
                "book.csv: 列 \"x\" はありません (列は " + Names(20, ", ") + ", ... (30 列))"},
        BadCase{"name_without_header", "1,2\n3,4\n", {"a", "2"}, FailureKind::kRange,
                "book.csv: 見出しの行がありません。列は 1 から数えた番号で指定してください"}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

TEST(CsvShapeOf, OffersTheColumns) {
  // The data row holds a decimal comma, "2,5", next to the semicolons. Taking the comma as
  // delimiter would break the three columns expected here.
  const CsvShape header = CsvShapeOf("id;身長;体重\r\n1;2,5;3\r\n");
  EXPECT_EQ(header.delimiter, ';');
  EXPECT_EQ(header.columns, 3);
  EXPECT_EQ(header.names, (std::vector<std::string>{"id", "身長", "体重"}));
  // The empty first line is passed over, and the shape comes from the row after it. That row is
  // all numbers, so it counts as data and gives no names.
  const CsvShape plain = CsvShapeOf("\n1\t2\t3\t4\n");
  EXPECT_EQ(plain.delimiter, '\t');
  EXPECT_EQ(plain.columns, 4);
  EXPECT_TRUE(plain.names.empty());
}

TEST(ParseCsvColumns, TakesTwoColumns) {
  // One object is reused on purpose: the second successful parse must replace what the first left,
  // so y goes from "3" to "体重".
  CsvColumns columns;
  EXPECT_TRUE(ParseCsvColumns("2,3", columns));
  EXPECT_EQ(columns.x, "2");
  EXPECT_EQ(columns.y, "3");
  EXPECT_TRUE(ParseCsvColumns("身長,体重", columns));
  EXPECT_EQ(columns.y, "体重");
  // Too few, too many, an empty half on either side, and nothing at all. Just the refusal is
  // checked, not what columns holds afterwards.
  for (const char* bad : {"1", "1,2,3", ",2", "1,", ""}) EXPECT_FALSE(ParseCsvColumns(bad, columns)) << bad;
}

TEST(ImportCsvFile, WritesTheDataFileWholeOrNotAtAll) {
  MemoryFileSystem files;
  files.Put("book.csv", "a,b\n1,2\n3,4\n");
  files.Put("bad.csv", "a,b\n1,x\n");
  // An existing target shows that a successful import replaces the old contents instead of adding
  // to them.
  files.Put("data.txt", "earlier");
  const CsvImport done = ImportCsvFile(files, "book.csv", "data.txt", {});
  // Compares the file with the returned text, so what the caller is told and what was written
  // cannot drift apart.
  EXPECT_EQ(files.File("data.txt"), done.data);
  EXPECT_EQ(done.pairs, 2);

  // Puts the marker text back. Without this the target would still hold the first import's output,
  // and the check after the failed import could not find "earlier".
  files.Put("data.txt", "earlier");
  EXPECT_EQ(
      DetailOf([&] { ImportCsvFile(files, "bad.csv", "data.txt", {}); }),
      "bad.csv:2:2: \"x\": 数値ではないので取り込みを止めました。数値にするか、その行を飛ばすなら空のセルか NA にしてください");
  EXPECT_EQ(files.File("data.txt"), "earlier");
  // Nothing was put under "none.csv", so the failure must be the file system's own not-found code
  // and not a complaint about the contents.
  EXPECT_EQ(FailureOf([&] { ImportCsvFile(files, "none.csv", "data.txt", {}); }), FileFailure(file_code::kNotFound));
  // Source and target are the same name. The import has to refuse before it writes, since the
  // spreadsheet would otherwise be replaced by its own data file; the last check confirms that its
  // text is still there.
  EXPECT_EQ(DetailOf([&] { ImportCsvFile(files, "book.csv", "book.csv", {}); }),
            "book.csv: 読むファイルか実行中のプログラムと同じファイルです。書くファイルには別の名前を付けてください");
  EXPECT_EQ(files.File("book.csv"), "a,b\n1,2\n3,4\n");
}

}  // namespace
}  // namespace pairstat
