#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/file_system.h"
#include "core/format_fixed.h"
#include "core/pair_table.h"
#include "core/report_layout.h"

namespace pairstat {

// Writes the report in code page 932 with CR LF after every line, the last one
// included, through a 128-byte buffer: the buffer goes to the sink whenever it
// becomes full (also when a write fills it exactly) and at Flush(); a line end
// writes nothing out by itself.
//
// Layout for n pairs, n + 32 lines: "データファイル = " and the data path;
// an empty line; "入力データ..."; one line per pair,
// "(x[3], y[3]) = (     1.50,    20.00)"; then the body of 29 lines.
class ReportWriter {
 public:
  explicit ReportWriter(ByteSink& sink) : sink_(sink) {}

  // Line 1; the path (UTF-8) is written in code page 932, "?" for each
  // character that has no code there.
  void WriteHead(std::string_view data_path);

  // The empty line, "入力データ..." and the listing of slots 1..n.
  template <class Table>
  void WriteListing(const Table& table, int n) {
    EndLine();
    PutText("入力データ...");
    EndLine();
    PairLineStart start;
    for (int i = 1; i <= n; ++i, start.Next()) WritePairLine(start, table.X(i), table.Y(i));
  }

  // Everything from the empty line after the listing to the coefficient line.
  void WriteBody(const BodyLayout& layout, const ReportValues& values);

  // Writes out what the buffer still holds.
  void Flush();

 private:
  // "(x[i], y[i]) = (" for i = 1, 2, ... in turn: the units digits are
  // counted up in place, and the text is made anew when one of them carries.
  class PairLineStart {
   public:
    // The longest text: "(x[", the 10 digits of the largest int, "], y[",
    // the digits again, "]) = (". A copy of the text may cover kRoom bytes.
    static constexpr std::size_t kLongest = 3 + 10 + 5 + 10 + 6;
    static constexpr std::size_t kRoom = 48;
    static_assert(kLongest <= kRoom);
    PairLineStart() { Set(1); }
    void Next();
    // kRoom characters, of which the first size() are the text.
    const char* data() const { return text_.data(); }
    std::size_t size() const { return size_; }

   private:
    void Set(int i);
    int i_ = 0;
    int digits_ = 0;
    std::size_t size_ = 0;
    std::array<char, kRoom> text_{};
  };

  void WritePairLine(const PairLineStart& start, TStoredReal x, TStoredReal y);
  void Put(std::string_view bytes);
  void PutText(std::string_view utf8);
  void EndLine() { Put("\r\n"); }

  static constexpr std::size_t kBufferSize = 128;
  static constexpr int kListingWidth = 9;
  static constexpr int kListingDecimals = 2;
  // A pair line is composed in place after the bytes held, and may run past
  // the first kBufferSize bytes by as much as its longest text: the start, two
  // fields with the room WriteFixed asks, a comma and ")\r\n". The room is
  // kBufferSize more, so that what ran past moves back in one copy of a fixed
  // length that does not overlap.
  static constexpr std::size_t kLineRoom =
      std::max(PairLineStart::kRoom, PairLineStart::kLongest + 2 * FixedTextRoom(kListingWidth, kListingDecimals) + 4);
  static_assert(kLineRoom <= kBufferSize);
  ByteSink& sink_;
  std::array<char, 2 * kBufferSize> buffer_{};
  std::size_t used_ = 0;  // below kBufferSize between calls
};

}  // namespace pairstat
