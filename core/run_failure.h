#pragma once

#include <exception>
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
inline constexpr int kNotFound = 2;           // the file does not exist, its folder does
inline constexpr int kPathNotFound = 3;       // a folder of the path does not exist
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;       // also: the path names a folder
inline constexpr int kNoStandardHandle = 6;   // an empty file name
inline constexpr int kWriteFault = 29;        // any other write error
inline constexpr int kReadFault = 30;         // any other read error
inline constexpr int kSharingViolation = 32;  // the report names the open data file, or is in use
inline constexpr int kOpenFailed = 110;       // any other open or create error
inline constexpr int kDiskFull = 112;
inline constexpr int kNameTooLong = 206;
}  // namespace file_code

// A failure that ends the run: thrown where it happens, never caught inside
// the run, and shown to the user with its message.
class RunFailure : public std::exception {
 public:
  explicit RunFailure(FailureKind kind, int file_code = 0);

  FailureKind kind() const { return kind_; }
  // The file error code; 0 for the other kinds.
  int code() const { return code_; }
  // The system's own message, UTF-8: "ﾌｧｲﾙが見つかりません", "I/O ｴﾗｰ (112)".
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  FailureKind kind_;
  int code_;
  std::string message_;
};

// The message as the error box shows it: with "." appended when its last
// character sorts after "." in code page 932, that is when that character's
// first byte is above 0x2E. "範囲ﾁｪｯｸｴﾗｰ" → "範囲ﾁｪｯｸｴﾗｰ."; "I/O ｴﾗｰ (2)" stays.
std::string DisplayedMessage(const std::string& message);

}  // namespace pairstat
