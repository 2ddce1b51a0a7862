#include "core/data_reader.h"

#include "core/decimal.h"

namespace pairstat {
namespace {

constexpr int kCR = 0x0D;
constexpr int kLF = 0x0A;
constexpr int kEndOfFile = 0x1A;
constexpr std::size_t kTokenLimit = 64;

bool IsBlank(int b) { return b >= 0 && b <= 0x20 && b != kEndOfFile; }

}  // namespace

bool DataReader::Fill() {
  if (at_end_) return false;
  const std::ptrdiff_t got = source_.Read(buffer_.get(), kBufferSize, error_code_);
  if (got <= 0) {
    at_end_ = true;  // a read error looks like the end; TestRead reports it
    return false;
  }
  pos_ = 0;
  end_ = static_cast<std::size_t>(got);
  return true;
}

void DataReader::SkipRestOfLine() {
  for (;;) {
    const int b = Peek();
    if (b < 0 || b == kEndOfFile) break;
    ++pos_;
    if (b == kLF) break;
    if (b == kCR) {
      if (Peek() == kLF) ++pos_;
      break;
    }
  }
  TestRead();
}

void DataReader::SkipHeadings() {
  first_heading_.clear();
  for (int b = Peek(); b >= 0 && b != kEndOfFile && b != kCR && b != kLF; b = Peek()) {
    if (first_heading_.size() < kHeadingLimit) first_heading_.push_back(static_cast<char>(b));
    ++pos_;
  }
  SkipRestOfLine();
  SkipRestOfLine();
}

TStoredReal DataReader::ReadNumber() {
  int b = Peek();
  while (IsBlank(b)) {
    ++pos_;
    b = Peek();
  }
  TestRead();
  if (b < 0 || b == kEndOfFile) return TStoredReal();

  char token[kTokenLimit];
  std::size_t length = 0;
  while (length < kTokenLimit && b >= 0 && b != kEndOfFile && !IsBlank(b)) {
    token[length++] = static_cast<char>(b);
    ++pos_;
    b = Peek();
  }
  TestRead();
  const TokenValue converted = ConvertToken({token, length});
  if (!converted.is_number) throw RunFailure(FailureKind::kNotANumber);
  return converted.value;
}

}  // namespace pairstat
