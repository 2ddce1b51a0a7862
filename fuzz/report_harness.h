#pragma once

// What the two report targets share: the reader's check against a model of
// the data file's layout, then the real Run over the in-memory file system,
// and the checks that every input ends either in a well-formed report or in
// a failure the run may end with.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_reader.h"
#include "core/decimal.h"
#include "core/memory_files.h"
#include "core/pair_table.h"
#include "core/run_driver.h"
#include "core/run_failure.h"
#include "tests/support/report_bytes.h"
#include "tests/support/run_callbacks.h"

namespace pairstat::fuzzing {

// Ends the input with a message; libFuzzer keeps the input as a crash.
[[noreturn]] inline void Fail(const char* what, long detail = 0) {
  std::fprintf(stderr, "fuzz check failed: %s (%ld)\n", what, detail);
  std::abort();
}

inline void Require(bool holds, const char* what, long detail = 0) {
  if (!holds) Fail(what, detail);
}

// Whether `v` is a value a TStoredReal can hold: zero without a sign, or
// 40 significant bits and a binary exponent in −128..126.
inline bool IsStoredValue(double v) {
  if (v == 0) return !std::signbit(v);
  int e = 0;
  const double m = std::frexp(std::fabs(v), &e);  // v = m × 2^e, 0.5 ≤ m < 1
  const double top = std::ldexp(m, TStoredReal::kMantissaBits);
  return e - 1 >= -128 && e - 1 <= 126 && top == std::floor(top);
}

// The outcome of reading a data file: n, or the kind of failure.
struct ReadOutcome {
  bool failed;
  FailureKind kind;
  int n;
  TStoredReal end_value;
};

template <class Table>
ReadOutcome ReadData(const std::uint8_t* data, std::size_t size, std::size_t piece, Table& table) {
  MemoryFileSystem files({.read_piece = piece});
  files.Put("fuzz.dat", std::string(reinterpret_cast<const char*>(data), size));
  const std::unique_ptr<DataSource> source = files.OpenData("fuzz.dat");
  DataReader reader(*source);
  // Only a file error could end the headings, and memory has none.
  reader.SkipHeadings();
  try {
    const int n = reader.ReadPairs(table);
    return {false, FailureKind::kFile, n, reader.EndValue()};
  } catch (const RunFailure& failure) {
    return {true, failure.kind(), 0, reader.EndValue()};
  }
}

// The file's layout read again straight from the bytes, for comparison:
// the file ends at its end or at the first 0x1A; a line ends at CR, CR LF
// or LF; blanks are the bytes up to 0x20; a token is at most 64 non-blank
// bytes; the end value, then x (and y while x is above the end value) into
// slots 1..1000. Tokens are converted by ConvertToken, which fuzz_token
// judges on its own.
class LayoutModel {
 public:
  LayoutModel(const std::uint8_t* data, std::size_t size)
      : data_(data), end_(static_cast<std::size_t>(std::find(data, data + size, 0x1A) - data)) {}

  ReadOutcome Read(std::array<double, SlotLimit + 1>& x, std::array<double, SlotLimit + 1>& y) {
    x.fill(0);
    y.fill(0);
    try {
      SkipLine();
      SkipLine();
      const double e = Number();
      SkipLine();
      int k = 0;
      do {
        if (++k > SlotLimit) return {true, FailureKind::kRange, 0, {}};
        x[k] = Number();
        if (x[k] > e) {
          y[k] = Number();
          SkipLine();
        }
      } while (x[k] > e);
      return {false, FailureKind::kFile, k - 1, TStoredReal::Round(e)};
    } catch (const RunFailure& failure) {
      return {true, failure.kind(), 0, {}};
    }
  }

 private:
  void SkipLine() {
    while (at_ < end_) {
      const std::uint8_t b = data_[at_++];
      if (b == '\n') return;
      if (b == '\r') {
        if (at_ < end_ && data_[at_] == '\n') ++at_;
        return;
      }
    }
  }
  double Number() {
    while (at_ < end_ && data_[at_] <= 0x20) ++at_;
    const std::size_t first = at_;
    while (at_ < end_ && data_[at_] > 0x20 && at_ - first < 64) ++at_;
    if (at_ == first) return 0;
    const TokenValue token = ConvertToken({reinterpret_cast<const char*>(data_ + first), at_ - first});
    if (!token.is_number) throw RunFailure(FailureKind::kNotANumber);
    return token.value.value();
  }

  const std::uint8_t* data_;
  std::size_t end_;
  std::size_t at_ = 0;
};

// Reads the input twice, in one piece and in small ones, and compares both
// with the layout model: the same outcome, and slot for slot the same
// values; every value read a stored one.
template <class Table>
ReadOutcome ReadAndCheck(const std::uint8_t* data, std::size_t size, Table& table, Table& again) {
  const ReadOutcome whole = ReadData(data, size, SIZE_MAX, table);
  // A piece size that varies from input to input, so that tokens and line
  // ends straddle the reader's refills at every offset.
  const ReadOutcome pieces = ReadData(data, size, 1 + size % 127, again);
  Require(whole.failed == pieces.failed && whole.kind == pieces.kind && whole.n == pieces.n &&
              whole.end_value == pieces.end_value,
          "reading in small pieces gave another outcome");
  for (int slot = 1; slot <= SlotLimit; ++slot) {
    Require(table.X(slot) == again.X(slot) && table.Y(slot) == again.Y(slot),
            "reading in small pieces stored another value", slot);
  }
  static std::array<double, SlotLimit + 1> x, y;
  const ReadOutcome model = LayoutModel(data, size).Read(x, y);
  Require(whole.failed == model.failed && whole.kind == model.kind, "reading ended otherwise than the layout says",
          static_cast<long>(whole.kind));
  if (whole.failed) return whole;
  Require(whole.n == model.n && whole.end_value == model.end_value, "n or the end value not as the layout says",
          whole.n);
  Require(IsStoredValue(whole.end_value.value()), "the end value is no stored value");
  for (int slot = 1; slot <= whole.n + 1; ++slot) {
    Require(table.X(slot).value() == x[slot] && table.Y(slot).value() == y[slot], "a slot not as the layout says",
            slot);
    Require(IsStoredValue(x[slot]) && IsStoredValue(y[slot]), "a pair is no stored value", slot);
  }
  return whole;
}

// Whether text[from, to) is a number field as FormatFixed writes it with
// `width` and `decimals`: spaces, "-"?, digits, ".", exactly `decimals`
// digits, padded to `width` when shorter; or the scientific form
// " d.ddd…E+dddd" / "-d.ddd…E-dddd" of width − 9 decimals (at least one).
inline bool IsNumberField(std::string_view text, int width, int decimals) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto digits = [&](std::string_view s) { return std::all_of(s.begin(), s.end(), digit); };
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t e_at = text.find('E');
  if (e_at != std::string_view::npos) {
    const std::size_t shown = static_cast<std::size_t>(std::max(1, width - 9));
    return text.size() == 3 + shown + 6 && (text[0] == ' ' || text[0] == '-') && digit(text[1]) && text[1] != '0' &&
           text[2] == '.' && digits(text.substr(3, shown)) && e_at == 3 + shown &&
           (text[e_at + 1] == '+' || text[e_at + 1] == '-') && digits(text.substr(e_at + 2));
  }
  const std::size_t pad = text.find_first_not_of(' ');
  if (pad == std::string_view::npos || (pad > 0 && text.size() != w) || (pad == 0 && text.size() < w)) return false;
  std::string_view number = text.substr(pad);
  if (number[0] == '-') number.remove_prefix(1);
  const std::size_t point = number.find('.');
  const std::size_t d = static_cast<std::size_t>(decimals);
  return point != std::string_view::npos && point >= 1 && digits(number.substr(0, point)) &&
         number.size() == point + 1 + d && digits(number.substr(point + 1)) &&
         (point == 1 || number[0] != '0');
}

// The fixed data path the report's first line names.
inline constexpr std::string_view kDataPath = "fuzz.dat";

// Checks a finished report of n pairs: CR LF after every line and nowhere
// else, n + 32 lines in the frame's shape, the listing lines numbered 1..n
// with their two fields, and each statistics line its label of
// `label_bytes` bytes (ending in "= ") and one field of `layout`.
inline void CheckReport(std::string_view report, int n, const BodyLayout& layout, std::size_t label_bytes) {
  Require(report.size() >= 2 && report.substr(report.size() - 2) == "\r\n", "the report does not end in CR LF");
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (report[i] == '\r') Require(i + 1 < report.size() && report[i + 1] == '\n', "a CR without LF", static_cast<long>(i));
    if (report[i] == '\n') Require(i > 0 && report[i - 1] == '\r', "an LF without CR", static_cast<long>(i));
  }
  // "データファイル = fuzz.dat", an empty line and "入力データ...".
  static const std::string kOpening = std::string(testing_support::kDataFileLabel) + std::string(kDataPath) +
                                      "\r\n\r\n" + std::string(testing_support::kInputDataLine) + "\r\n";
  Require(report.substr(0, kOpening.size()) == kOpening, "the report's first three lines");

  // The 29 lines after the listing: e empty, - and = the rules, s a
  // statistics line (the last one, line n + 32, is the coefficient).
  constexpr std::string_view kBody = "e-eseseseses" "e-eseseseses" "ee=es";
  static_assert(kBody.size() == 29);
  std::size_t at = kOpening.size();
  int line = 4;
  while (at < report.size()) {
    const std::size_t end = report.find("\r\n", at);
    const std::string_view text = report.substr(at, end - at);
    at = end + 2;
    if (line <= n + 3) {
      const int i = line - 3;
      char prefix[48];
      const int length = std::snprintf(prefix, sizeof prefix, "(x[%d], y[%d]) = (", i, i);
      const std::string_view fields = text.substr(std::min(text.size(), static_cast<std::size_t>(length)));
      const std::size_t comma = fields.find(',');
      Require(text.substr(0, static_cast<std::size_t>(length)) == prefix && comma != std::string_view::npos &&
                  fields.back() == ')' && IsNumberField(fields.substr(0, comma), 9, 2) &&
                  IsNumberField(fields.substr(comma + 1, fields.size() - comma - 2), 9, 2),
              "a listing line", line);
    } else {
      Require(line - n - 4 < static_cast<int>(kBody.size()), "more than n + 32 lines", line);
      switch (kBody[static_cast<std::size_t>(line - n - 4)]) {
        case 'e': Require(text.empty(), "a line that should be empty", line); break;
        case '-': Require(text == "-------------------------------------", "a section rule", line); break;
        case '=': Require(text == "=====================================", "the coefficient rule", line); break;
        default: {
          const bool coefficient = line == n + 32;
          Require(text.size() > label_bytes && text.substr(label_bytes - 2, 2) == "= " &&
                      IsNumberField(text.substr(label_bytes), coefficient ? layout.coefficient_width : layout.width,
                                    coefficient ? layout.coefficient_decimals : layout.decimals),
                  "a statistics line", line);
        }
      }
    }
    ++line;
  }
  Require(line - 1 == n + 32, "a report of another length than n + 32 lines", line - 1);
}

// One whole run in memory for a deliverable, through the real Run:
// `check_stage_failure` judges a stage failure against the data as read;
// `check_values` judges the report values likewise.
template <class Table>
struct ReportTarget {
  const Deliverable<Table>& deliverable;
  std::size_t label_bytes;
  void (*check_stage_failure)(FailureKind kind, const Table& as_read, int n);
  void (*check_values)(const ReportValues& values, const Table& as_read, int n);
};

template <class Table>
void RunInMemory(const ReportTarget<Table>& target, const std::uint8_t* data, std::size_t size) {
  Table as_read;
  Table again;
  const ReadOutcome read = ReadAndCheck(data, size, as_read, again);
  // The run reads in pieces of yet another size.
  MemoryFileSystem files({.read_piece = 1 + size % 61});
  files.Put(std::string(kDataPath), std::string(reinterpret_cast<const char*>(data), size));
  testing_support::QuietCallbacks quiet;
  RunResult result;
  try {
    result = Run(target.deliverable, files, std::string(kDataPath), "report.txt", quiet);
  } catch (const RunFailure& failure) {
    Require(files.Paths().size() == 1, "a failed run left a report");
    if (read.failed) return Require(failure.kind() == read.kind, "the run failed otherwise than its reading");
    Require(failure.kind() != FailureKind::kFile, "a file error without a file");
    target.check_stage_failure(failure.kind(), as_read, read.n);
    return;
  }
  Require(!read.failed, "a run succeeded where its reading failed");
  Require(result.pairs.size() == static_cast<std::size_t>(read.n), "the run kept another number of pairs", read.n);
  for (int i = 1; i <= read.n; ++i) {
    const StoredPair& pair = result.pairs[static_cast<std::size_t>(i - 1)];
    Require(pair.x == as_read.X(i) && pair.y == as_read.Y(i), "the run kept another pair", i);
  }
  const std::string report = files.File("report.txt");
  Require(report.size() <= 256 * 1024, "the report outgrew any report of 999 pairs");
  // The writer's buffer holds 128 bytes and goes out whole whenever it
  // fills, so every write but the one of Flush is 128 bytes.
  const std::vector<std::size_t>& writes = files.WriteSizes();
  for (std::size_t i = 0; i < writes.size(); ++i) {
    Require(writes[i] > 0 && (writes[i] == 128 || (i + 1 == writes.size() && writes[i] < 128)),
            "a write of another size than the writer's buffer", static_cast<long>(writes[i]));
  }
  const BodyLayout& layout = target.deliverable.layout;
  CheckReport(report, read.n, layout, target.label_bytes);
  const ReportValues& values = result.values;
  for (const TStoredReal v : values.x) Require(IsStoredValue(v.value()), "an X statistic is no stored value");
  for (const TStoredReal v : values.y) Require(IsStoredValue(v.value()), "a Y statistic is no stored value");
  Require(IsStoredValue(values.coefficient.value()), "the coefficient is no stored value");
  target.check_values(values, as_read, read.n);
}

// The smallest and largest X (or Y) of slots 1..n.
struct Extremes {
  double low;
  double high;
};

template <class Table>
Extremes ExtremesOf(const Table& table, int n, bool y) {
  Extremes e{INFINITY, -INFINITY};
  for (int i = 1; i <= n; ++i) {
    const double v = (y ? table.Y(i) : table.X(i)).value();
    e.low = std::min(e.low, v);
    e.high = std::max(e.high, v);
  }
  return e;
}

}  // namespace pairstat::fuzzing
