#pragma once

// The reader held to a model of the data file's layout: the same input read
// by the real DataReader, in one piece and in small ones, and by the model
// straight from the bytes must end the same way, slot for slot.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/data_reader.h"
#include "core/decimal.h"
#include "core/memory_files.h"
#include "core/pair_table.h"
#include "core/run_failure.h"
#include "fuzz/fuzz_check.h"

namespace pairstat::fuzzing {

// The outcome of reading a data file: the failure that ended it, or n pairs
// and the end value.
struct ReadOutcome {
  std::optional<FailureKind> failure;
  int n = 0;
  TStoredReal end_value{};

  bool failed() const { return failure.has_value(); }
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
    return {.failure = std::nullopt, .n = n, .end_value = reader.EndValue()};
  } catch (const RunFailure& failure) {
    return {.failure = failure.kind(), .n = 0, .end_value = reader.EndValue()};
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
        if (++k > SlotLimit) return {.failure = FailureKind::kRange};
        x[k] = Number();
        if (x[k] > e) {
          y[k] = Number();
          SkipLine();
        }
      } while (x[k] > e);
      return {.failure = std::nullopt, .n = k - 1, .end_value = TStoredReal::Round(e)};
    } catch (const RunFailure& failure) {
      return {.failure = failure.kind()};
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

// The failure's kind as a number for a check's message; -1 for none.
inline long KindNumber(const std::optional<FailureKind>& failure) { return failure ? static_cast<long>(*failure) : -1; }

// Reads the input twice, in one piece and in small ones, and compares both
// with the layout model: the same outcome, and slot for slot the same
// values; every value read a stored one.
template <class Table>
ReadOutcome ReadAndCheck(const std::uint8_t* data, std::size_t size, Table& table, Table& again) {
  const ReadOutcome whole = ReadData(data, size, SIZE_MAX, table);
  // A piece size that varies from input to input, so that tokens and line
  // ends straddle the reader's refills at every offset.
  const ReadOutcome pieces = ReadData(data, size, 1 + size % 127, again);
  Require(whole.failure == pieces.failure && whole.n == pieces.n && whole.end_value == pieces.end_value,
          "reading in small pieces gave another outcome");
  for (int slot = 1; slot <= SlotLimit; ++slot) {
    Require(table.X(slot) == again.X(slot) && table.Y(slot) == again.Y(slot),
            "reading in small pieces stored another value", slot);
  }
  static std::array<double, SlotLimit + 1> x, y;
  const ReadOutcome model = LayoutModel(data, size).Read(x, y);
  Require(whole.failure == model.failure, "reading ended otherwise than the layout says", KindNumber(whole.failure));
  if (whole.failed()) return whole;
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

}  // namespace pairstat::fuzzing
