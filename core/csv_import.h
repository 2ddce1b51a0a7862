#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_system.h"
#include "core/run_failure.h"

namespace pairstat {

// Spreadsheet files (comma-, semicolon- or tab-separated values) made into
// data files.
//
// Bytes: UTF-8 with or without a byte-order mark, or code page 932 where the
// file is not UTF-8; lines end in CR LF, LF or CR. Fields follow RFC 4180:
// separated by the delimiter, optionally in double quotes (a quoted field
// may hold the delimiter, line ends and "" for one quote); blanks around an
// unquoted field, and inside the quotes of a number, do not count. The
// delimiter is found on the first line, outside quotes: a tab if it holds
// one, else a semicolon if it holds one, else the comma. In a semicolon file
// a number may have a decimal comma ("1,5").
//
// A number is a data-file number with at least one digit before its
// exponent: "1.5", "-.5", "+2e3", but not ".", "-.", "e5" nor ".e2".
//
// The first row is a header when one of its fields is neither a number nor
// empty nor a missing value: its fields name the columns and become the
// data file's headings. A header whose first field is empty over a column
// whose cells are all filled, each a whole number or text, heads row names,
// as R's write.csv writes them ("","speed","dist" over "1",4,2): that
// column is never data, and the columns taken by default are then the first
// two whose first filled cell is a number.
//
// Bounds: a file of at most kCsvSizeLimit bytes, a first row of at most
// kCsvColumnLimit fields (a spreadsheet's own limit; its fields are kept as
// the columns' names); past either the range failure. An import keeps the
// file's bytes, the first row and the two cells of a row it takes, never a
// string per field.

inline constexpr std::size_t kCsvSizeLimit = 64 * 1024 * 1024;
inline constexpr int kCsvColumnLimit = 16384;

// The range failure of a spreadsheet of `size` bytes, more than
// kCsvSizeLimit; nothing for a smaller one. A caller that knows the size
// before reading (a regular file) refuses the file with it first.
void CheckCsvSize(std::uint64_t size);

// The columns of a spreadsheet file, as a window offers them.
struct CsvShape {
  char delimiter = ',';
  int columns = 0;                 // fields of the first row
  std::vector<std::string> names;  // the header's fields (UTF-8), none without a header
  bool row_names = false;          // column 1 holds R's row names
  int x = 1;                       // the columns taken by default, from 1
  int y = 2;
};

// The shape of the spreadsheet `bytes`; a malformed quote is the
// not-a-number failure with its line and column (the file name left empty).
// Example: "\"\",\"a\",\"b\"\n\"1\",3,4\n" → 3 columns, names "", "a", "b",
// row names, x = 2, y = 3.
CsvShape CsvShapeOf(std::string_view bytes);

// CsvShapeOf the spreadsheet at `csv_path`, read as ImportCsvFile reads it
// (the size bound first); file failures carry the file's path.
CsvShape CsvShapeOfFile(FileSystem& files, const std::string& csv_path);

// Which two columns become x and y: each a column number from 1 ("2") or a
// name of the header row; empty for the shape's default (x, y).
struct CsvColumns {
  std::string x;
  std::string y;
};

// Parses "A,B" as given to --columns: "2,3" → {"2", "3"}; a name may hold no
// comma. False for a text without exactly one comma or with an empty side.
bool ParseCsvColumns(std::string_view text, CsvColumns& columns);

// What an import made.
struct CsvImport {
  std::string data;  // the data file, bytes: headings in code page 932, CR LF
  int pairs = 0;
  int skipped = 0;         // rows without a number in one of the two columns: an empty cell, NA
  std::string end_value;   // as written in the data file
  bool row_names = false;  // column 1 held row names and was left out
};

// The data file for the spreadsheet `bytes` named `name`: heading line 1 the
// file's name, line 2 the two columns' names (or "x  y" without a header),
// the end value, one "x y" line per row, the end value again. The numbers are
// copied as written, a decimal comma made a point, so they store exactly as
// if typed. Rows whose cell in either column is empty or a missing value
// (NA, #N/A, N/A, NaN) are skipped and counted. The end value is the first
// of -99, -999, -9999, -1e5, ..., -1e38, -1.7e38 below every x.
// Failures (a RunFailure with a detail naming `name`, the line and the
// column): a field that is not a number, a malformed quote (not a number;
// a number with a thousands separator, "1,234", says so); a number too
// large to store (overflow); no such column, fewer than 2 or more than 999
// pairs, no end value below every x, a row of too many fields, headings
// longer than a data file's line (range).
// Example: "a,b\r\n1,2\r\n3,NA\r\n5,6\r\n" → "<name>\r\na  b\r\n-99\r\n1 2\r\n5 6\r\n-99\r\n",
// 2 pairs, 1 skipped.
CsvImport ImportCsv(std::string_view bytes, const std::string& name, const CsvColumns& columns);

// ImportCsv through a file system: reads the spreadsheet at `csv_path`
// whole (more than kCsvSizeLimit bytes is the range failure, met before
// more is read), then writes the data file at `data_path` as a report is written
// (all or nothing, an earlier file replaced; the spreadsheet itself is
// refused as the data path with 32). File failures carry the file's path.
CsvImport ImportCsvFile(FileSystem& files, const std::string& csv_path, const std::string& data_path,
                        const CsvColumns& columns);

}  // namespace pairstat
