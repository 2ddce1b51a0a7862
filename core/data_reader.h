#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/file_system.h"
#include "core/pair_table.h"
#include "core/run_failure.h"
#include "core/run_notes.h"

namespace pairstat {

// Reads the paired-data file: two heading lines, the end value, then x y
// pairs until an x at or below the end value.
//
// Bytes: a line ends at CR, at CR LF or at LF alone; the file ends at its
// physical end or at the first 0x1A. Blanks are the bytes 0x00..0x20 but
// 0x1A. A number token is at most 64 non-blank bytes; a longer run is cut
// and its rest starts the next token. Reading a number at the end of the file
// gives 0. A read error looks like the end of the file to the step that met
// it, and the test after that step ends the run with its file error.
//
// The reader counts lines as it goes (a CR LF is one line end), so that a
// failure can say where it happened: a token that is not a number or too
// large carries its line and the token as written, more pairs than the table
// holds the line of the 1000th pair, and data whose closing value never came
// (the end of the file read as 0 again and again) says so. The file name is
// the caller's to add.
//
// Nothing is read without end: a heading line, the rest of a line after a
// value, and a run of blanks before a token each end within kLineLimit
// bytes, or the run ends with the range failure and a detail that says
// which (so /dev/zero as the data file fails at once). Counting what was
// left out after the value that ended the data stops at a bound too.
class DataReader {
 public:
  // The buffer is not cleared: only what a read fills is looked at, and the
  // pages a small file never reaches are never touched.
  explicit DataReader(ByteSource& source)
      : source_(source), buffer_(std::make_unique_for_overwrite<unsigned char[]>(kBufferSize + kPlainTokenRoom)) {}

  // Skips the two heading lines, whatever they hold; each one's bytes (at
  // most kHeadingLimit of them, without its line end) are kept.
  void SkipHeadings();
  // The first and the second heading line as read by SkipHeadings, in the
  // file's own bytes.
  // Example: "Heights 2024\r\nx  y\r\n..." → "Heights 2024" and "x  y".
  const std::string& FirstHeading() const { return first_heading_; }
  const std::string& SecondHeading() const { return second_heading_; }
  static constexpr std::size_t kHeadingLimit = 256;
  // The longest heading line, rest of a line or run of blanks: far more than
  // a data file of 999 pairs needs, little enough to be read at once.
  static constexpr std::size_t kLineLimit = 1024 * 1024;
  // LeftOut counts this many pairs at most; past them it says "more than".
  static constexpr std::int64_t kLeftOutLimit = SlotLimit - 1;

  // Reads the end value and then the pairs into slots 1, 2, ...; slot n + 1
  // receives, as its X, the value that ended the data. Returns n.
  // Example: "h1\r\nh2\r\n-99\r\n1 2\r\n3 4\r\n-99\r\n" → n = 2.
  template <class Table>
  int ReadPairs(Table& table) {
    end_value_ = ReadNumber();
    end_token_ = token_at_end_ ? "0" : std::string(token_, token_length_);
    SkipRestOfLine();
    long k = 0;
    do {
      ++k;
      if (k > SlotLimit) TableFull();  // slot 1001 is the range failure, said with its cause
      TStoredReal& x = table.X(k);
      x = ReadNumber();
      x_line_ = token_line_;
      x_at_end_ = token_at_end_;
      if (k == 1) lines_.first_pair = x_line_;
      if (x > end_value_) {
        table.Y(k) = ReadNumber();
        SkipRestOfLine();
      }
    } while (table.X(k) > end_value_);
    lines_.end = x_line_;
    return static_cast<int>(k - 1);
  }

  TStoredReal EndValue() const { return end_value_; }
  // The first pair's line and the line of the value that ended the data
  // (for data that ran into the end of the file, the last line that held a
  // token), once ReadPairs has returned.
  const DataLines& Lines() const { return lines_; }

  // After ReadPairs: when the value that ended the data stood in the file and
  // the rest of the file still holds pairs, what was left out. Reads on to
  // the end of the file; what it meets there changes nothing of the run (a
  // read error or a token that is not a number only ends the count). Pairs
  // are counted as the reader would take them; a last lone value at or below
  // the end value is the closing line the file meant and is not counted, and
  // a y beside the value that ended the data counts that line as a pair.
  // The count stops past kLeftOutLimit pairs, and then says "more than
  // kLeftOutLimit" ("999 組を超える組").
  // Example: "-99", "1 2", "-100.2 5", "6 7", "-99" → line 5, 2 pairs.
  std::optional<FileNote> LeftOut();

  // Skips blanks, then converts one token: 0 at the end of the file, the
  // not-a-number failure for a token outside the grammar.
  TStoredReal ReadNumber();
  // Reads up to and including the next line end, at most kLineLimit bytes
  // before it.
  void SkipRestOfLine();

 private:
  // The next byte, or −1 at the end of the file.
  int Peek() {
    if (pos_ == end_ && !Fill()) return -1;
    return buffer_[pos_];
  }
  bool Fill();
  // Takes the token that starts with the byte `b` at the read position, at
  // most kTokenLimit bytes up to a blank or the end of the file, into
  // token_; returns it.
  std::string_view TakeToken(int b);
  // The common token read and converted in one pass over the buffer, where it
  // stands whole: an optional "-" and 1 to 19 digits with at most one "."
  // among them, followed by a blank. Anything else is nullopt and takes
  // nothing.
  std::optional<TStoredReal> TakePlainNumber();
  // Such a token's bytes are at most 21; this many are copied to token_ at
  // once, the buffer having as many to spare past its end.
  static constexpr std::size_t kPlainTokenRoom = 32;
  void TestRead() const {
    if (error_code_ != 0) throw RunFailure(FailureKind::kFile, error_code_);
  }
  // Takes the byte at the read position, counting the line end it may be.
  void Take(int b) {
    ++pos_;
    if (b == kCR || (b == kLF && !after_cr_)) ++line_;
    after_cr_ = b == kCR;
  }
  // More pairs than the table holds: the range failure.
  [[noreturn]] void TableFull() const;
  // What ran past kLineLimit.
  enum class Stretch { kHeading, kLine, kBlanks };
  // Such a stretch: the range failure, with the line where it is.
  [[noreturn]] void TooLong(Stretch stretch) const;
  // Skips a line's bytes up to its line end (not taken), keeping the first
  // kHeadingLimit in `kept` when it is given.
  void SkipLineBytes(Stretch stretch, std::string* kept);

  static constexpr int kCR = 0x0D;
  static constexpr int kLF = 0x0A;
  static constexpr std::size_t kTokenLimit = 64;
  static_assert(kPlainTokenRoom <= kTokenLimit);

  ByteSource& source_;
  // One read takes a whole file of 999 pairs, where reading in small pieces
  // would cost a system call every few lines; what is read is the same. It
  // lives off the stack, which may be small.
  static constexpr std::size_t kBufferSize = 64 * 1024;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  int error_code_ = 0;
  TStoredReal end_value_;
  // Where the reading stands: the line of the byte at the read position.
  std::int64_t line_ = 1;
  bool after_cr_ = false;
  // The last number read: its bytes, its line, and whether it was the end of
  // the file read as 0.
  char token_[kTokenLimit] = {};
  std::size_t token_length_ = 0;
  std::int64_t token_line_ = 0;
  bool token_at_end_ = false;
  std::string end_token_;
  std::int64_t x_line_ = 0;
  bool x_at_end_ = false;
  DataLines lines_;
  std::string first_heading_;
  std::string second_heading_;
};

}  // namespace pairstat
