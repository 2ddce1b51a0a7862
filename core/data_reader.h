#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "core/file_system.h"
#include "core/pair_table.h"
#include "core/run_failure.h"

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
class DataReader {
 public:
  // The buffer is not cleared: only what a read fills is looked at, and the
  // pages a small file never reaches are never touched.
  explicit DataReader(ByteSource& source)
      : source_(source), buffer_(std::make_unique_for_overwrite<unsigned char[]>(kBufferSize)) {}

  // Skips the two heading lines, whatever they hold.
  void SkipHeadings();

  // Reads the end value and then the pairs into slots 1, 2, ...; slot n + 1
  // receives, as its X, the value that ended the data. Returns n.
  // Example: "h1\r\nh2\r\n-99\r\n1 2\r\n3 4\r\n-99\r\n" → n = 2.
  template <class Table>
  int ReadPairs(Table& table) {
    end_value_ = ReadNumber();
    SkipRestOfLine();
    long k = 0;
    do {
      ++k;
      TStoredReal& x = table.X(k);  // slot 1001 is the range failure
      x = ReadNumber();
      if (x > end_value_) {
        table.Y(k) = ReadNumber();
        SkipRestOfLine();
      }
    } while (table.X(k) > end_value_);
    return static_cast<int>(k - 1);
  }

  TStoredReal EndValue() const { return end_value_; }

  // Skips blanks, then converts one token: 0 at the end of the file, the
  // not-a-number failure for a token outside the grammar.
  TStoredReal ReadNumber();
  // Reads up to and including the next line end.
  void SkipRestOfLine();

 private:
  // The next byte, or −1 at the end of the file.
  int Peek() {
    if (pos_ == end_ && !Fill()) return -1;
    return buffer_[pos_];
  }
  bool Fill();
  void TestRead() const {
    if (error_code_ != 0) throw RunFailure(FailureKind::kFile, error_code_);
  }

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
};

}  // namespace pairstat
