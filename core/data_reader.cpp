#include "core/data_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/decimal.h"

namespace pairstat {
namespace {

constexpr int kEndOfFile = 0x1A;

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

void DataReader::SkipLineBytes(Stretch stretch, std::string* kept) {
  std::size_t length = 0;
  for (int b = Peek(); b >= 0 && b != kEndOfFile && b != kCR && b != kLF; b = Peek()) {
    if (++length > kLineLimit) TooLong(stretch);
    if (kept != nullptr && kept->size() < kHeadingLimit) kept->push_back(static_cast<char>(b));
    Take(b);
  }
}

void DataReader::SkipRestOfLine() {
  SkipLineBytes(Stretch::kLine, nullptr);
  const int b = Peek();
  if (b == kCR || b == kLF) {
    Take(b);
    if (b == kCR && Peek() == kLF) Take(kLF);
  }
  TestRead();
}

void DataReader::SkipHeadings() {
  first_heading_.clear();
  SkipLineBytes(Stretch::kHeading, &first_heading_);
  SkipRestOfLine();
  second_heading_.clear();
  SkipLineBytes(Stretch::kHeading, &second_heading_);
  SkipRestOfLine();
}

void DataReader::TooLong(Stretch stretch) const {
  TestRead();  // a read error met on the way is said as such
  const std::string limit = std::to_string(kLineLimit / (1024 * 1024)) + " MB";
  std::string text;
  switch (stretch) {
    case Stretch::kHeading: text = "見出しの行が " + limit + " を超えています。"; break;
    case Stretch::kLine: text = "行が " + limit + " を超えています。"; break;
    case Stretch::kBlanks: text = "空白や空行が " + limit + " を超えて続いています。"; break;
  }
  throw RunFailure(FailureKind::kRange,
                   FileNote{.line = line_, .text = text + "行が改行で終わるデータファイルか確かめてください"});
}

std::string_view DataReader::TakeToken(int b) {
  // Where the token ends within the buffer, as it nearly always does, it is
  // read there: no byte of it is a line end.
  const std::size_t limit = std::min(end_, pos_ + kTokenLimit);
  std::size_t end = pos_;
  while (end < limit && buffer_[end] != kEndOfFile && !IsBlank(buffer_[end])) ++end;
  if (end < end_ || end - pos_ == kTokenLimit) {
    token_length_ = end - pos_;
    std::copy_n(buffer_.get() + pos_, token_length_, token_);
    after_cr_ = false;  // the token's bytes are no line end
    pos_ = end;
    return {token_, token_length_};
  }
  token_length_ = 0;
  while (token_length_ < kTokenLimit && b >= 0 && b != kEndOfFile && !IsBlank(b)) {
    token_[token_length_++] = static_cast<char>(b);
    Take(b);
    b = Peek();
  }
  TestRead();
  return {token_, token_length_};
}

std::optional<TStoredReal> DataReader::TakePlainNumber() {
  const unsigned char* const first = buffer_.get() + pos_;
  const unsigned char* const stop = buffer_.get() + end_;
  const bool negative = *first == '-';
  const unsigned char* p = first + (negative ? 1 : 0);
  std::uint64_t digits = 0;
  int count = 0;
  int point = -1;  // the number of digits before the point, once it is met
  for (; p != stop; ++p) {
    const unsigned digit = static_cast<unsigned>(*p) - '0';
    if (digit < 10) {
      digits = digits * 10 + digit;
      ++count;
    } else if (*p == '.' && point < 0) {
      point = count;
    } else {
      break;
    }
  }
  // The token must end inside the buffer, at a blank, with 1 to 19 digits:
  // every other one, whatever it is, is read the general way from its start.
  if (p == stop || !IsBlank(*p) || count == 0 || count > 19) return std::nullopt;
  token_length_ = static_cast<std::size_t>(p - first);
  std::memcpy(token_, first, kPlainTokenRoom);  // the buffer's slack keeps this inside it
  after_cr_ = false;                            // the token's bytes are no line end
  pos_ += token_length_;
  return ConvertPlainDecimal(negative, digits, point < 0 ? 0 : count - point);
}

TStoredReal DataReader::ReadNumber() {
  int b = Peek();
  for (std::size_t blanks = 0; IsBlank(b); b = Peek()) {
    if (++blanks > kLineLimit) TooLong(Stretch::kBlanks);
    Take(b);
  }
  TestRead();
  token_at_end_ = b < 0 || b == kEndOfFile;
  if (token_at_end_) return TStoredReal();

  token_line_ = line_;
  if (const std::optional<TStoredReal> plain = TakePlainNumber()) return *plain;
  const std::string_view token = TakeToken(b);
  TokenValue converted;
  try {
    converted = ConvertToken(token);
  } catch (RunFailure& failure) {
    failure.SetDetail({.line = token_line_, .text = TooLargeText(token)});
    throw;
  }
  if (!converted.is_number) {
    throw RunFailure(FailureKind::kNotANumber, FileNote{.line = token_line_, .text = NotANumberText(token)});
  }
  return converted.value;
}

void DataReader::TableFull() const {
  if (x_at_end_) {
    // The end of the file reads as 0, which is above a negative end value:
    // the slots filled with (0, 0) until the table ran out.
    throw RunFailure(FailureKind::kRange,
                     FileNote{.line = token_line_,
                              .text = "終わりの値が来ないままファイルが終わりました。最後の組の後に終わりの値 " +
                                      end_token_ + " 以下の x を書いてください"});
  }
  throw RunFailure(FailureKind::kRange,
                   FileNote{.line = x_line_,
                            .text = std::to_string(SlotLimit - 1) + " 組を超えています (" + std::to_string(SlotLimit) +
                                    " 組目は " + std::to_string(x_line_) + " 行目)"});
}

std::optional<FileNote> DataReader::LeftOut() {
  if (x_at_end_) return std::nullopt;
  const std::string closing(token_, token_length_);
  const std::int64_t closing_line = x_line_;
  std::int64_t beside = 0;  // values on the closing line after the closing x
  std::int64_t later = 0;   // values on the lines after it
  std::int64_t last_line = 0;
  std::int64_t line_before_last = 0;
  bool last_at_or_below_end = false;
  bool last_alone = false;
  // Enough values to tell more than kLeftOutLimit pairs from fewer, where
  // the last lone value is not counted.
  constexpr std::int64_t kValues = 2 * kLeftOutLimit + 2;
  try {
    for (;;) {
      // Past kValues on a line of their own or after it, what follows is not looked at.
      if (later > kValues || beside > kValues) break;
      const TStoredReal v = ReadNumber();
      if (token_at_end_) break;
      if (token_line_ == closing_line) {
        ++beside;
        continue;
      }
      ++later;
      line_before_last = last_line;
      last_line = token_line_;
      last_at_or_below_end = v <= end_value_;
      // A value after it on its line would be the last one instead, so the
      // last is alone when the one before it stands on another line.
      last_alone = line_before_last != last_line;
    }
  } catch (const RunFailure&) {
    // What lies past the data is not the run's business: the count ends here.
  }
  error_code_ = 0;
  if (later > 0 && last_alone && last_at_or_below_end) --later;
  const std::int64_t pairs = later / 2;
  if (pairs == 0) return std::nullopt;
  const std::int64_t left_out = pairs + (beside > 0 ? 1 : 0);
  const std::string count =
      pairs > kLeftOutLimit ? std::to_string(kLeftOutLimit) + " 組を超える組" : std::to_string(left_out) + " 組";
  return FileNote{.line = closing_line,
                  .text = "x = " + ShownToken(closing) + " が終わりの値 " + end_token_ +
                          " 以下なので、ここでデータを終えました。後の " + count +
                          "は使われていません。終わりの値はすべての x より小さくしてください"};
}

}  // namespace pairstat
