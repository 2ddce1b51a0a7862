#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace pairstat {

// The kinds of failure that end a run.
enum class FailureKind {
  kFile,              // a file error, told apart by its code
  kNotANumber,        // a data token that is not a number
  kRange,             // a slot number outside 1..1000
  kInvalidOperation,  // such as 0/0
  kDivisionByZero,    // a non-zero value divided by zero
  kOverflow,          // a value too large to store
  kOutOfMemory,       // memory ran out (a program entry turns std::bad_alloc into it)
};

// File error codes, in the system error numbering the messages use.
namespace file_code {
inline constexpr int kNotFound = 2;      // the file does not exist, its folder does
inline constexpr int kPathNotFound = 3;  // a folder of the path does not exist
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;       // also: the path names a folder
inline constexpr int kNoStandardHandle = 6;   // an empty file name
inline constexpr int kWriteFault = 29;        // any other write error
inline constexpr int kReadFault = 30;         // any other read error
inline constexpr int kSharingViolation = 32;  // the report names the open data file, or is in use
inline constexpr int kOpenFailed = 110;       // any other open or create error
inline constexpr int kDiskFull = 112;
inline constexpr int kNameTooLong = 206;
inline constexpr int kCancelled = 995;  // the user left the run while its data file was read
}  // namespace file_code

// A place in a file and what it means for the user: the file as named, the
// line (from 1; 0 when the note is about the whole file), the column of a
// spreadsheet file (from 1; 0 for none) and the text, UTF-8: the token as
// written where there is one, then one sentence on what to change.
struct FileNote {
  std::string file{};
  std::int64_t line = 0;
  int column = 0;
  std::string text{};
};

// The note in one line, as compilers write one:
// {"data.txt", 4, 0, "x"} → "data.txt:4: x"; {"a.csv", 5, 2, "x"} →
// "a.csv:5:2: x"; {"data.txt", 0, 0, "x"} → "data.txt: x".
std::string NoteLine(const FileNote& note);

// A note that a run which succeeded left something out, in one line:
// "data.txt:6: 警告: x".
std::string WarningLine(const FileNote& note);

// A failure that ends the run: thrown where it happens, never caught inside
// the run, and shown to the user with its message. Beside the message it may
// carry a detail: where in which file it happened and what to change. The
// detail never changes the message, which stays the first thing shown.
class RunFailure : public std::exception {
 public:
  explicit RunFailure(FailureKind kind, int file_code = 0);
  RunFailure(FailureKind kind, FileNote detail) : RunFailure(kind) { detail_ = std::move(detail); }

  FailureKind kind() const { return kind_; }
  // The file error code; 0 for the other kinds.
  int code() const { return code_; }
  // The system's own message, UTF-8: "ﾌｧｲﾙが見つかりません", "I/O ｴﾗｰ (112)".
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  // Where and what to change; none when nothing more can be said.
  const std::optional<FileNote>& detail() const { return detail_; }
  void SetDetail(FileNote detail) { detail_ = std::move(detail); }

 private:
  FailureKind kind_;
  int code_;
  std::string message_;
  std::optional<FileNote> detail_;
};

// The message as the error box shows it: with "." appended when its last
// character sorts after "." in code page 932, that is when that character's
// first byte is above 0x2E. "範囲ﾁｪｯｸｴﾗｰ" → "範囲ﾁｪｯｸｴﾗｰ."; "I/O ｴﾗｰ (2)" stays.
std::string DisplayedMessage(const std::string& message);

}  // namespace pairstat
