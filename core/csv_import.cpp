#include "core/csv_import.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "core/cp932.h"
#include "core/data_reader.h"
#include "core/decimal.h"
#include "core/pair_table.h"
#include "core/run_notes.h"

namespace pairstat {
namespace {

// The same limit as DataReader's: it would cut a longer token in two and read the rest as the next
// number.
constexpr std::size_t kTokenLimit = 64;

[[noreturn]] void Malformed(std::int64_t line, int column, std::string text) {
  throw RunFailure(FailureKind::kNotANumber, FileNote{.line = line, .column = column, .text = std::move(text)});
}

// The spreadsheet's bytes, a byte-order mark dropped, and whether they are
// UTF-8 (else code page 932). Code page 932 has no second byte below 0x40,
// so quotes, delimiters and line ends are found in its bytes as they are,
// and only the fields kept are converted.
struct CsvText {
  std::string_view bytes;
  bool utf8;
  std::string Utf8(std::string_view field) const { return utf8 ? std::string(field) : FromCp932(field); }
};

CsvText TextOf(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return {.bytes = bytes, .utf8 = IsWellFormedUtf8(bytes)};
}

// Reads the rows of the text one at a time, RFC 4180 with the tolerances
// above, handing each field to the caller without keeping it.
class CsvRows {
 public:
  CsvRows(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

  // Reads the next row, calling on_field(column from 1, text) for each of
  // its fields (the text lives until the next field is read). False at the
  // end of the text.
  template <class OnField>
  bool Next(OnField&& on_field) {
    if (pos_ >= text_.size()) return false;
    row_line_ = line_;
    blank_ = true;
    for (int column = 1;; ++column) {
      const std::string_view field = ReadField(column);
      if (column > 1 || !field.empty()) blank_ = false;
      on_field(column, field);
      if (pos_ >= text_.size()) break;
      if (text_[pos_] == delimiter_) {
        ++pos_;
        continue;
      }
      TakeLineEnd();
      break;
    }
    return true;
  }
  // The line where the row last read starts, from 1, and whether it was a
  // blank line (one empty field).
  std::int64_t RowLine() const { return row_line_; }
  bool Blank() const { return blank_; }

 private:
  bool IsSpace(char c) const { return c == ' ' || (c == '\t' && delimiter_ != '\t'); }
  static bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

  // Must be called with pos_ on a CR or LF; a CR LF is taken as one line end, so the line count
  // stays right.
  void TakeLineEnd() {
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
  }

  std::string_view ReadField(int column) {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '"') return ReadQuoted(column);
    const std::size_t from = pos_;
    while (pos_ < text_.size() && text_[pos_] != delimiter_ && !IsLineEnd(text_[pos_])) ++pos_;
    return Trimmed(text_.substr(from, pos_ - from));
  }

  std::string_view ReadQuoted(int column) {
    const std::int64_t opened = line_;
    ++pos_;
    quoted_.clear();
    for (;;) {
      if (pos_ >= text_.size()) Malformed(opened, column, "引用符 \" が閉じていません。閉じる \" を書いてください");
      const char c = text_[pos_];
      if (c == '"') {
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
          quoted_ += '"';
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      if (IsLineEnd(c)) {
        const std::size_t from = pos_;
        TakeLineEnd();
        quoted_.append(text_.substr(from, pos_ - from));
        continue;
      }
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] != '"' && !IsLineEnd(text_[pos_])) ++pos_;
      quoted_.append(text_.substr(from, pos_ - from));
    }
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    if (pos_ < text_.size() && text_[pos_] != delimiter_ && !IsLineEnd(text_[pos_])) {
      Malformed(line_, column, "閉じた引用符 \" の後に文字があります。フィールド全体を \" で囲んでください");
    }
    return Trimmed(quoted_);
  }

  static std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
  }

  std::string_view text_;
  char delimiter_;
  std::size_t pos_ = 0;
  std::int64_t line_ = 1;
  std::int64_t row_line_ = 1;
  bool blank_ = true;
  std::string quoted_;  // the last quoted field, its "" made one quote
};

// Counts delimiters only outside quotes; a doubled quote flips the state twice and so changes
// nothing. A tab decides at once, but a semicolon has to wait for the line's end, since a tab may
// still follow: "a;b" then a tab and "c" is tab-separated.
char DelimiterOf(std::string_view text) {
  bool quoted = false;
  bool semicolon = false;
  bool blank = true;  // the lines before the first that holds anything count for nothing
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\r' || c == '\n') {
      if (!blank) break;
      continue;
    }
    if (c != ' ') blank = false;
    if (c == '\t') return '\t';
    if (c == ';') semicolon = true;
  }
  return semicolon ? ';' : ',';
}

bool IsMissing(std::string_view field) { return field == "NA" || field == "#N/A" || field == "N/A" || field == "NaN"; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The field as a data-file number: a decimal comma made a point in a
// semicolon file; nothing when it is not a number of a spreadsheet (a
// data-file number with a digit before any exponent). A number too large to
// store is the overflow failure.
std::optional<std::string> AsNumber(std::string_view cell, char delimiter) {
  if (cell.empty() || cell.size() > kTokenLimit) return std::nullopt;
  std::string field(cell);
  if (delimiter == ';' && std::count(field.begin(), field.end(), ',') == 1 && field.find('.') == std::string::npos) {
    field[field.find(',')] = '.';
  }
  for (const char c : field) {
    if (static_cast<unsigned char>(c) <= 0x20) return std::nullopt;
  }
  const std::string_view mantissa = std::string_view(field).substr(0, field.find_first_of("eE"));
  if (std::none_of(mantissa.begin(), mantissa.end(), IsDigit)) return std::nullopt;
  if (!ConvertToken(field).is_number) return std::nullopt;
  return field;
}

// Whether the cell is a number, one too large to store included.
bool IsNumber(std::string_view cell, char delimiter) {
  try {
    return AsNumber(cell, delimiter).has_value();
  } catch (const RunFailure&) {
    return true;
  }
}

bool IsFilled(std::string_view cell) { return !cell.empty() && !IsMissing(cell); }

// Whether digits are grouped by threes with `separator` before the decimal
// mark: "1,234", "12 345 678,5", "-1.234,5". Needs two groups or more.
bool IsGrouped(std::string_view cell, std::string_view separator, char decimal) {
  if (cell.starts_with('-') || cell.starts_with('+')) cell.remove_prefix(1);
  const std::string_view whole = cell.substr(0, cell.find(decimal));
  if (whole.size() < cell.size()) {
    const std::string_view fraction = cell.substr(whole.size() + 1);
    if (!std::all_of(fraction.begin(), fraction.end(), IsDigit)) return false;
  }
  int groups = 0;
  for (std::string_view rest = whole;; ++groups) {
    const std::size_t cut = rest.find(separator);
    const std::string_view group = rest.substr(0, cut);
    const bool sized = groups == 0 ? !group.empty() && group.size() <= 3 : group.size() == 3;
    if (!sized || !std::all_of(group.begin(), group.end(), IsDigit)) return false;
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + separator.size());
  }
  return groups >= 1;
}

// The thousands separator the cell is written with, if it is one: ",",
// ".", a space, a no-break space or "'".
std::optional<std::string_view> ThousandsSeparator(std::string_view cell, char delimiter) {
  const char decimal = delimiter == ';' ? ',' : '.';
  for (const std::string_view separator : {",", ".", " ", "\xC2\xA0", "\xE2\x80\xAF", "'"}) {
    if (separator.size() == 1 && separator[0] == decimal) continue;
    if (IsGrouped(cell, separator, decimal)) return separator;
  }
  return std::nullopt;
}

// The detail of a cell that is not a number: what it is and that the import
// stops there.
std::string NotANumberCell(std::string_view cell, char delimiter) {
  if (const std::optional<std::string_view> separator = ThousandsSeparator(cell, delimiter)) {
    const std::string shown =
        *separator == "," || *separator == "." || *separator == "'" ? std::string(*separator) : std::string("空白");
    return QuotedToken(cell) + "桁区切りの " + shown +
           " は使えないので取り込みを止めました。表計算ソフトで桁区切りなしの表示にするか、" + shown +
           " を消してください";
  }
  return QuotedToken(cell) +
         "数値ではないので取り込みを止めました。数値にするか、その行を飛ばすなら空のセルか NA にしてください";
}

bool IsHeader(const std::vector<std::string>& first, char delimiter) {
  return std::any_of(first.begin(), first.end(),
                     [&](const std::string& field) { return IsFilled(field) && !IsNumber(field, delimiter); });
}

// The names for a detail: the first kShownNames, each cut after
// kQuotedLimit bytes (before a character it would split).
std::string Joined(const std::vector<std::string>& names) {
  constexpr std::size_t kShownNames = 20;
  std::string joined;
  for (std::size_t i = 0; i < names.size() && i < kShownNames; ++i) {
    if (i > 0) joined += ", ";
    const std::size_t cut = Utf8Cut(names[i], kQuotedLimit);
    joined += names[i].substr(0, cut);
    if (cut < names[i].size()) joined += "...";
  }
  if (names.size() > kShownNames) joined += ", ... (" + std::to_string(names.size()) + " 列)";
  return joined;
}

// Column `wanted` (a number from 1 or a header name) as an index from 0;
// empty for `fallback`, a number from 1.
std::size_t ColumnIndex(const std::string& wanted, int fallback, const CsvShape& shape) {
  if (wanted.empty()) {
    if (fallback > shape.columns) {
      throw RunFailure(
          FailureKind::kRange,
          FileNote{.line = 1, .text = "列が 1 つしかありません。x と y の 2 列を区切り文字で分けてください"});
    }
    return static_cast<std::size_t>(fallback - 1);
  }
  if (std::all_of(wanted.begin(), wanted.end(), IsDigit) && wanted.size() < 9) {
    const int number = std::stoi(wanted);
    if (number < 1 || number > shape.columns) {
      throw RunFailure(FailureKind::kRange, FileNote{.text = "列 " + wanted + " はありません (" +
                                                             std::to_string(shape.columns) + " 列です)"});
    }
    return static_cast<std::size_t>(number - 1);
  }
  const auto found = std::find(shape.names.begin(), shape.names.end(), wanted);
  if (shape.names.empty()) {
    throw RunFailure(FailureKind::kRange,
                     FileNote{.text = "見出しの行がありません。列は 1 から数えた番号で指定してください"});
  }
  if (found == shape.names.end()) {
    throw RunFailure(FailureKind::kRange,
                     FileNote{.text = "列 \"" + wanted + "\" はありません (列は " + Joined(shape.names) + ")"});
  }
  return static_cast<std::size_t>(found - shape.names.begin());
}

// A heading as one line: control characters become spaces.
std::string HeadingLine(std::string text) {
  // DataReader skips exactly two heading lines, so a line end from a quoted header field would
  // shift the end value off its line, and a 0x1A would end the file. The bytes of multi-byte UTF-8
  // characters are all 0x80 or above and stay as they are.
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return ToCp932(text);
}

// The first end value below every x, as written.
std::string EndValueBelow(TStoredReal smallest) {
  // The candidates go downwards and the test is strict, because DataReader stops at an x equal to
  // the end value. A smallest x of 5 gives "-99", but -99 itself gives "-999".
  std::vector<std::string> candidates = {"-99", "-999", "-9999"};
  for (int power = 5; power <= 38; ++power) candidates.push_back("-1e" + std::to_string(power));
  candidates.emplace_back("-1.7e38");
  for (const std::string& candidate : candidates) {
    if (ConvertToken(candidate).value < smallest) return candidate;
  }
  throw RunFailure(
      FailureKind::kRange,
      FileNote{.text = "x が小さすぎて、それより小さい終わりの値がありません。単位を変えて x を小さくしてください"});
}

// Reads the rows up to and including the first that is not blank into
// `first`; false when there is none.
bool ReadFirstRow(CsvRows& rows, const CsvText& text, std::vector<std::string>& first) {
  for (;;) {
    first.clear();
    const auto keep = [&](int column, std::string_view field) {
      if (column > kCsvColumnLimit) {
        throw RunFailure(FailureKind::kRange, FileNote{.line = rows.RowLine(),
                                                       .column = column,
                                                       .text = "列が多すぎます (" + std::to_string(kCsvColumnLimit) +
                                                               " 列まで)。区切り文字の数を確かめてください"});
      }
      first.push_back(text.Utf8(field));
    };
    if (!rows.Next(keep)) return false;
    if (!rows.Blank()) return true;
  }
}

// What the rows after a header say of its columns: whether column 1 holds
// row names (every cell filled, a whole number or text) and which columns'
// first filled cell is a number.
void ClassifyColumns(CsvRows& rows, CsvShape& shape) {
  const auto columns = static_cast<std::size_t>(shape.columns);
  std::vector<signed char> numeric(columns, -1);  // -1 not yet known
  bool row_names = true;
  bool name_cell = false;  // the row's first cell can be a row name
  const auto classify = [&](int column, std::string_view cell) {
    const auto at = static_cast<std::size_t>(column - 1);
    if (column == 1) {
      const bool whole = !cell.empty() && std::all_of(cell.begin(), cell.end(), IsDigit);
      name_cell = IsFilled(cell) && (whole || !IsNumber(cell, shape.delimiter));
    } else if (at < columns && numeric[at] < 0 && IsFilled(cell)) {
      numeric[at] = IsNumber(cell, shape.delimiter) ? 1 : 0;
    }
  };
  while (rows.Next(classify)) {
    if (!rows.Blank() && !name_cell) row_names = false;
  }
  shape.row_names = row_names;
  std::vector<int> taken;
  for (std::size_t at = 1; at < columns; ++at) {
    if (numeric[at] == 1) taken.push_back(static_cast<int>(at) + 1);
  }
  shape.x = taken.size() >= 2 ? taken[0] : 2;
  shape.y = taken.size() >= 2 ? taken[1] : 3;
}

// The shape, and the rows positioned after the header (or before the first
// row of data without one).
CsvShape ParseShape(const CsvText& text, std::unique_ptr<CsvRows>& rows) {
  CsvShape shape;
  shape.delimiter = DelimiterOf(text.bytes);
  rows = std::make_unique<CsvRows>(text.bytes, shape.delimiter);
  std::vector<std::string> first;
  if (!ReadFirstRow(*rows, text, first)) return shape;
  shape.columns = static_cast<int>(first.size());
  if (!IsHeader(first, shape.delimiter)) {
    rows = std::make_unique<CsvRows>(text.bytes, shape.delimiter);
    return shape;
  }
  shape.names = std::move(first);
  if (shape.columns >= 3 && shape.names[0].empty()) {
    CsvRows after = *rows;
    ClassifyColumns(after, shape);
    if (!shape.row_names) {
      shape.x = 1;
      shape.y = 2;
    }
  }
  return shape;
}

// The file name part of a path.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Fills in the name only where the detail has none; a failure without a detail is left alone.
void NameFile(RunFailure& failure, const std::string& name) {
  if (!failure.detail()) return;
  FileNote detail = *failure.detail();
  if (detail.file.empty()) detail.file = name;
  failure.SetDetail(std::move(detail));
}

// The cell of `column` as a number, or the failure that says where.
std::string NumberAt(std::string_view cell, std::int64_t line, std::size_t column, char delimiter) {
  const int shown_column = static_cast<int>(column) + 1;
  std::optional<std::string> number;
  try {
    number = AsNumber(cell, delimiter);
  } catch (RunFailure& failure) {
    failure.SetDetail({.line = line, .column = shown_column, .text = TooLargeText(cell)});
    throw;
  }
  if (!number) Malformed(line, shown_column, NotANumberCell(cell, delimiter));
  return *number;
}

// The data lines of the rows, "x y" with CR LF each, and their count.
struct PairLines {
  std::string lines;
  int pairs = 0;
  int skipped = 0;
  TStoredReal smallest;
};

PairLines ReadPairLines(CsvRows& rows, std::size_t x_column, std::size_t y_column, char delimiter) {
  PairLines read;
  std::string cells[2];
  const std::size_t at[2] = {x_column, y_column};
  while (rows.Next([&](int column, std::string_view field) {
    for (int i = 0; i < 2; ++i) {
      if (at[i] + 1 == static_cast<std::size_t>(column)) cells[i].assign(field);
    }
  })) {
    if (rows.Blank()) continue;
    const std::string x = std::exchange(cells[0], {});
    const std::string y = std::exchange(cells[1], {});
    if (!IsFilled(x) || !IsFilled(y)) {
      ++read.skipped;
      continue;
    }
    const std::string x_number = NumberAt(x, rows.RowLine(), x_column, delimiter);
    const std::string y_number = NumberAt(y, rows.RowLine(), y_column, delimiter);
    if (++read.pairs == SlotLimit) {
      const std::string line = std::to_string(rows.RowLine());
      throw RunFailure(FailureKind::kRange, FileNote{.line = rows.RowLine(),
                                                     .text = std::to_string(SlotLimit - 1) + " 組を超えています (" +
                                                             std::to_string(SlotLimit) + " 組目は " + line + " 行目)"});
    }
    const TStoredReal x_value = ConvertToken(x_number).value;
    if (read.pairs == 1 || x_value < read.smallest) read.smallest = x_value;
    read.lines += x_number + " " + y_number + "\r\n";
  }
  return read;
}

CsvImport ImportText(std::string_view bytes, const std::string& name, const CsvColumns& columns) {
  const CsvText text = TextOf(bytes);
  std::unique_ptr<CsvRows> rows;
  const CsvShape shape = ParseShape(text, rows);
  if (shape.columns == 0) {
    throw RunFailure(FailureKind::kRange, FileNote{.text = "2 組以上必要です (1 組もありません)"});
  }
  const std::size_t x_column = ColumnIndex(columns.x, shape.x, shape);
  const std::size_t y_column = ColumnIndex(columns.y, shape.y, shape);
  const PairLines read = ReadPairLines(*rows, x_column, y_column, shape.delimiter);
  if (read.pairs < 2) {
    throw RunFailure(FailureKind::kRange, FileNote{.text = read.pairs == 0 ? "2 組以上必要です (1 組もありません)"
                                                                           : "2 組以上必要です (1 組しかありません)"});
  }
  const std::string names = shape.names.empty() ? "x  y" : shape.names[x_column] + "  " + shape.names[y_column];
  if (names.size() > DataReader::kLineLimit) {
    throw RunFailure(FailureKind::kRange, FileNote{.line = 1,
                                                   .text = "列の名前が長すぎます (データファイルの 1 行は " +
                                                           std::to_string(DataReader::kLineLimit / 1024) +
                                                           " KB まで)。短い名前にしてください"});
  }
  CsvImport result{.data = {},
                   .pairs = read.pairs,
                   .skipped = read.skipped,
                   .end_value = EndValueBelow(read.smallest),
                   .row_names = shape.row_names};
  result.data = HeadingLine(BaseName(name)) + "\r\n" + HeadingLine(names) + "\r\n" + result.end_value + "\r\n" +
                read.lines + result.end_value + "\r\n";
  return result;
}

// The spreadsheet's bytes, read in pieces kept apart until the whole is
// known, so that no growing copy holds it twice over.
std::string ReadBounded(DataSource& csv) {
  constexpr std::size_t kPiece = 1024 * 1024;
  std::vector<std::string> pieces;
  std::size_t total = 0;
  for (;;) {
    std::string piece(kPiece, '\0');
    std::size_t filled = 0;
    while (filled < kPiece) {
      int error_code = 0;
      const std::ptrdiff_t got =
          csv.Read(reinterpret_cast<unsigned char*>(piece.data()) + filled, kPiece - filled, error_code);
      if (got < 0) throw RunFailure(FailureKind::kFile, error_code);
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
    }
    total += filled;
    CheckCsvSize(total);
    piece.resize(filled);
    pieces.push_back(std::move(piece));
    if (filled < kPiece) break;
  }
  std::string bytes;
  bytes.reserve(total);
  for (std::string& piece : pieces) {
    bytes += piece;
    std::string().swap(piece);
  }
  return bytes;
}

}  // namespace

void CheckCsvSize(std::uint64_t size) {
  if (size <= kCsvSizeLimit) return;
  throw RunFailure(FailureKind::kRange,
                   FileNote{.text = "ファイルが大きすぎます (64 MB まで)。必要な行と列だけにしてください"});
}

CsvShape CsvShapeOf(std::string_view bytes) {
  std::unique_ptr<CsvRows> rows;
  return ParseShape(TextOf(bytes), rows);
}

CsvShape CsvShapeOfFile(FileSystem& files, const std::string& csv_path) {
  try {
    const std::unique_ptr<DataSource> csv = files.OpenData(csv_path);
    const std::string bytes = ReadBounded(*csv);
    csv->CloseData();
    return CsvShapeOf(bytes);
  } catch (RunFailure& failure) {
    AddFile(failure, csv_path, FileRole::kData);
    throw;
  }
}

// `columns` is left alone when there is not exactly one comma, but is overwritten before an empty
// side makes the result false.
bool ParseCsvColumns(std::string_view text, CsvColumns& columns) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) return false;
  columns = {std::string(text.substr(0, comma)), std::string(text.substr(comma + 1))};
  return !columns.x.empty() && !columns.y.empty();
}

CsvImport ImportCsv(std::string_view bytes, const std::string& name, const CsvColumns& columns) {
  try {
    return ImportText(bytes, name, columns);
  } catch (RunFailure& failure) {
    NameFile(failure, name);
    throw;
  }
}

CsvImport ImportCsvFile(FileSystem& files, const std::string& csv_path, const std::string& data_path,
                        const CsvColumns& columns) {
  const std::string* file = &csv_path;
  FileRole role = FileRole::kData;
  try {
    const std::unique_ptr<DataSource> csv = files.OpenData(csv_path);
    CsvImport result = ImportCsv(ReadBounded(*csv), csv_path, columns);
    file = &data_path;
    role = FileRole::kReport;
    const std::unique_ptr<ReportSink> data = files.CreateReport(data_path);
    data->Write(result.data);
    data->CloseReport();
    file = &csv_path;
    role = FileRole::kData;
    csv->CloseData();
    return result;
  } catch (RunFailure& failure) {
    AddFile(failure, *file, role);
    throw;
  }
}

}  // namespace pairstat
