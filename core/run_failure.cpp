#include "core/run_failure.h"

#include <string_view>

#include "core/cp932.h"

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
  }
  return {};
}

// Whether a code page 932 byte starts a double-byte character.
bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace

RunFailure::RunFailure(FailureKind kind, int file_code)
    : kind_(kind), code_(kind == FailureKind::kFile ? file_code : 0), message_(MessageFor(kind, code_)) {}

std::string DisplayedMessage(const std::string& message) {
  const std::string bytes = ToCp932(message);
  // Walk from the start: a trail byte can look like a lead byte or like ASCII.
  std::size_t last = std::string::npos;
  for (std::size_t i = 0; i < bytes.size(); i += IsLeadByte(static_cast<unsigned char>(bytes[i])) ? 2 : 1) {
    last = i;
  }
  if (last != std::string::npos && static_cast<unsigned char>(bytes[last]) > 0x2E) return message + ".";
  return message;
}

}  // namespace pairstat
