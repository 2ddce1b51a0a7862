#include "core/csv_import.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/cp932.h"
#include "core/decimal.h"
#include "core/pair_table.h"
#include "core/run_notes.h"

namespace pairstat {
namespace {

// A spreadsheet larger than this is refused: 999 pairs with many skipped
// rows fit many times over.
constexpr std::size_t kSizeLimit = 64 * 1024 * 1024;
constexpr std::size_t kTokenLimit = 64;

struct Field {
  std::string text;
  int column;  // from 1
};

struct Row {
  std::int64_t line = 0;  // where the row starts, from 1
  std::vector<Field> fields;
  bool Blank() const { return fields.size() == 1 && fields[0].text.empty(); }
};

[[noreturn]] void Malformed(std::int64_t line, int column, std::string text) {
  throw RunFailure(FailureKind::kNotANumber, FileNote{.line = line, .column = column, .text = std::move(text)});
}

// The text as UTF-8: a byte-order mark dropped, code page 932 converted
// where the bytes are not UTF-8.
std::string AsUtf8(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (IsWellFormedUtf8(bytes)) return std::string(bytes);
  return FromCp932(bytes);
}

// Reads the rows of the text one at a time, RFC 4180 with the tolerances
// above.
class CsvRows {
 public:
  CsvRows(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

  bool Next(Row& row) {
    if (pos_ >= text_.size()) return false;
    row.line = line_;
    row.fields.clear();
    for (int column = 1;; ++column) {
      row.fields.push_back({ReadField(column), column});
      if (pos_ >= text_.size()) break;
      const char c = text_[pos_];
      if (c == delimiter_) {
        ++pos_;
        continue;
      }
      TakeLineEnd();
      break;
    }
    return true;
  }

 private:
  bool IsSpace(char c) const { return c == ' ' || (c == '\t' && delimiter_ != '\t'); }
  bool IsLineEnd(char c) const { return c == '\r' || c == '\n'; }

  void TakeLineEnd() {
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
  }

  std::string ReadField(int column) {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    std::string field;
    if (pos_ < text_.size() && text_[pos_] == '"') {
      const std::int64_t opened = line_;
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size()) Malformed(opened, column, "引用符 \" が閉じていません。閉じる \" を書いてください");
        const char c = text_[pos_];
        if (c == '"') {
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
            field += '"';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        if (IsLineEnd(c)) {
          const std::size_t from = pos_;
          TakeLineEnd();
          field.append(text_.substr(from, pos_ - from));
          continue;
        }
        field += c;
        ++pos_;
      }
      while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
      if (pos_ < text_.size() && text_[pos_] != delimiter_ && !IsLineEnd(text_[pos_])) {
        Malformed(line_, column, "閉じた引用符 \" の後に文字があります。フィールド全体を \" で囲んでください");
      }
      return Trimmed(field);
    }
    while (pos_ < text_.size() && text_[pos_] != delimiter_ && !IsLineEnd(text_[pos_])) field += text_[pos_++];
    return Trimmed(field);
  }

  static std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
  }

  std::string_view text_;
  char delimiter_;
  std::size_t pos_ = 0;
  std::int64_t line_ = 1;
};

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

bool IsMissing(const std::string& field) {
  return field == "NA" || field == "#N/A" || field == "N/A" || field == "NaN";
}

// The field as a data-file number: a decimal comma made a point in a
// semicolon file; nothing when it is not a number of the data file.
std::optional<std::string> AsNumber(std::string field, char delimiter) {
  if (delimiter == ';' && std::count(field.begin(), field.end(), ',') == 1 && field.find('.') == std::string::npos) {
    field[field.find(',')] = '.';
  }
  if (field.empty() || field.size() > kTokenLimit) return std::nullopt;
  for (const char c : field) {
    if (static_cast<unsigned char>(c) <= 0x20) return std::nullopt;
  }
  if (!ConvertToken(field).is_number) return std::nullopt;
  return field;
}

bool IsHeader(const Row& row, char delimiter) {
  for (const Field& field : row.fields) {
    if (field.text.empty() || IsMissing(field.text)) continue;
    try {
      if (!AsNumber(field.text, delimiter)) return true;
    } catch (const RunFailure&) {
      // too large to store: a number all the same
    }
  }
  return false;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return joined;
}

// Column `wanted` (a number from 1 or a header name) as an index from 0.
std::size_t ColumnIndex(const std::string& wanted, std::size_t fallback, const CsvShape& shape) {
  if (wanted.empty()) {
    if (fallback >= static_cast<std::size_t>(shape.columns)) {
      throw RunFailure(
          FailureKind::kRange,
          FileNote{.line = 1, .text = "列が 1 つしかありません。x と y の 2 列を区切り文字で分けてください"});
    }
    return fallback;
  }
  if (std::all_of(wanted.begin(), wanted.end(), [](char c) { return c >= '0' && c <= '9'; }) && wanted.size() < 9) {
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
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return ToCp932(text);
}

// The first end value below every x, as written.
std::string EndValueBelow(TStoredReal smallest) {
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

// The shape and the rows after the header.
struct Parsed {
  CsvShape shape;
  std::string text;
};

Parsed ParseShape(std::string_view bytes, Row& first, bool& has_first, std::unique_ptr<CsvRows>& rows) {
  Parsed parsed{.shape = {}, .text = AsUtf8(bytes)};
  parsed.shape.delimiter = DelimiterOf(parsed.text);
  rows = std::make_unique<CsvRows>(parsed.text, parsed.shape.delimiter);
  has_first = false;
  while (rows->Next(first)) {
    if (first.Blank()) continue;
    has_first = true;
    break;
  }
  if (has_first) {
    parsed.shape.columns = static_cast<int>(first.fields.size());
    if (IsHeader(first, parsed.shape.delimiter)) {
      for (const Field& field : first.fields) parsed.shape.names.push_back(field.text);
    }
  }
  return parsed;
}

// The file name part of a path.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void NameFile(RunFailure& failure, const std::string& name) {
  if (!failure.detail()) return;
  FileNote detail = *failure.detail();
  if (detail.file.empty()) detail.file = name;
  failure.SetDetail(std::move(detail));
}

CsvImport ImportText(std::string_view bytes, const std::string& name, const CsvColumns& columns) {
  Row row;
  bool has_first = false;
  std::unique_ptr<CsvRows> rows;
  // The rows read the text that `parsed` holds, which lives to the end.
  const Parsed parsed = ParseShape(bytes, row, has_first, rows);
  const CsvShape& shape = parsed.shape;
  if (!has_first) {
    throw RunFailure(FailureKind::kRange, FileNote{.text = "2 組以上必要です (1 組もありません)"});
  }
  const std::size_t x_column = ColumnIndex(columns.x, 0, shape);
  const std::size_t y_column = ColumnIndex(columns.y, 1, shape);

  CsvImport result;
  std::string lines;
  TStoredReal smallest;
  bool take = shape.names.empty();  // the first row is data when it is no header
  for (;;) {
    if (take && !row.Blank()) {
      const std::string x = x_column < row.fields.size() ? row.fields[x_column].text : "";
      const std::string y = y_column < row.fields.size() ? row.fields[y_column].text : "";
      if (x.empty() || y.empty() || IsMissing(x) || IsMissing(y)) {
        ++result.skipped;
      } else {
        std::string numbers[2];
        const std::string* fields[2] = {&x, &y};
        const std::size_t at[2] = {x_column, y_column};
        for (int i = 0; i < 2; ++i) {
          const int column = static_cast<int>(at[i]) + 1;
          std::optional<std::string> number;
          try {
            number = AsNumber(*fields[i], shape.delimiter);
          } catch (RunFailure& failure) {
            failure.SetDetail({.line = row.line, .column = column, .text = TooLargeText(*fields[i])});
            throw;
          }
          if (!number) {
            Malformed(row.line, column,
                      QuotedToken(*fields[i]) +
                          "数値ではありません。数値にするか、空のセルか NA にしてください (その行は飛ばします)");
          }
          numbers[i] = *number;
        }
        ++result.pairs;
        if (result.pairs == SlotLimit) {
          throw RunFailure(FailureKind::kRange, FileNote{.line = row.line,
                                                         .text = std::to_string(SlotLimit - 1) + " 組を超えています (" +
                                                                 std::to_string(SlotLimit) + " 組目は " +
                                                                 std::to_string(row.line) + " 行目)"});
        }
        const TStoredReal x_value = ConvertToken(numbers[0]).value;
        if (result.pairs == 1 || x_value < smallest) smallest = x_value;
        lines += numbers[0] + " " + numbers[1] + "\r\n";
      }
    }
    take = true;
    if (!rows->Next(row)) break;
  }
  if (result.pairs < 2) {
    throw RunFailure(FailureKind::kRange,
                     FileNote{.text = result.pairs == 0 ? "2 組以上必要です (1 組もありません)"
                                                        : "2 組以上必要です (1 組しかありません)"});
  }
  result.end_value = EndValueBelow(smallest);
  const std::string names = shape.names.empty() ? "x  y" : shape.names[x_column] + "  " + shape.names[y_column];
  result.data = HeadingLine(BaseName(name)) + "\r\n" + HeadingLine(names) + "\r\n" + result.end_value + "\r\n" + lines +
                result.end_value + "\r\n";
  return result;
}

}  // namespace

CsvShape CsvShapeOf(std::string_view bytes) {
  Row first;
  bool has_first = false;
  std::unique_ptr<CsvRows> rows;
  return ParseShape(bytes, first, has_first, rows).shape;
}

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
    std::string bytes;
    std::unique_ptr<unsigned char[]> piece(new unsigned char[64 * 1024]);
    for (;;) {
      int error_code = 0;
      const std::ptrdiff_t got = csv->Read(piece.get(), 64 * 1024, error_code);
      if (got < 0) throw RunFailure(FailureKind::kFile, error_code);
      if (got == 0) break;
      bytes.append(reinterpret_cast<const char*>(piece.get()), static_cast<std::size_t>(got));
      if (bytes.size() > kSizeLimit) {
        throw RunFailure(FailureKind::kRange,
                         FileNote{.text = "ファイルが大きすぎます (64 MB まで)。必要な行と列だけにしてください"});
      }
    }
    CsvImport result = ImportCsv(bytes, csv_path, columns);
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
