#include "core/run_failure.h"

namespace pairstat {
namespace {

std::string MessageFor(FailureKind kind, int code) {
  switch (kind) {
    case FailureKind::kFile:
      switch (code) {
        case file_code::kNotFound: return "ﾌｧｲﾙが見つかりません";
        case file_code::kPathNotFound: return "不正なﾌｧｲﾙ名です";
        case file_code::kTooManyOpenFiles: return "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます";
        case file_code::kAccessDenied: return "ﾌｧｲﾙへのｱｸｾｽが拒否されました";
        default: return "I/O ｴﾗｰ (" + std::to_string(code) + ")";
      }
    case FailureKind::kNotANumber: return "入力値が数値ではありません";
    case FailureKind::kRange: return "範囲ﾁｪｯｸｴﾗｰ";
    case FailureKind::kInvalidOperation: return "不正な浮動小数点数演算命令";
    case FailureKind::kDivisionByZero: return "0 による浮動小数点数除算";
    case FailureKind::kOverflow: return "浮動小数点数のｵｰﾊﾞｰﾌﾛｰ";
    case FailureKind::kOutOfMemory: return "ﾒﾓﾘが不足しています";
  }
  return {};
}

}  // namespace

RunFailure::RunFailure(FailureKind kind, int file_code)
    : kind_(kind), code_(kind == FailureKind::kFile ? file_code : 0), message_(MessageFor(kind, code_)) {}

std::string NoteLine(const FileNote& note) {
  std::string line = note.file;
  if (note.line > 0) (line += ':') += std::to_string(note.line);
  if (note.line > 0 && note.column > 0) (line += ':') += std::to_string(note.column);
  return (line += ": ") += note.text;
}

std::string WarningLine(const FileNote& note) {
  FileNote warning = note;
  warning.text.insert(0, "警告: ");
  return NoteLine(warning);
}

std::string DisplayedMessage(const std::string& message) {
  // In code page 932 every character beyond ASCII starts with a byte of 0x81
  // or more (one without a code becomes "?", 0x3F), so only an ASCII last
  // character can stay without the stop. Deciding it on the UTF-8 text needs
  // no converter, which may be out of reach when the run failed for want of
  // file descriptors.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > 0x2E) return message + ".";
  return message;
}

}  // namespace pairstat
