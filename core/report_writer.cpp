#include "core/report_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/cp932.h"

namespace pairstat {
namespace {

constexpr std::string_view kSectionRule = "-------------------------------------";
constexpr std::string_view kCoefficientRule = "=====================================";
static_assert(kSectionRule.size() == 37 && kCoefficientRule.size() == 37);

}  // namespace

void ReportWriter::WriteHead(std::string_view data_path) {
  PutText("データファイル = ");
  PutText(data_path);
  EndLine();
}

void ReportWriter::PairLineStart::Set(int i) {
  i_ = i;
  char number[11];
  const char* const end = std::to_chars(number, number + sizeof number, i).ptr;
  const std::string_view digits(number, static_cast<std::size_t>(end - number));
  digits_ = static_cast<int>(digits.size());
  char* put = text_.data();
  for (const std::string_view part :
       {std::string_view("(x["), digits, std::string_view("], y["), digits, std::string_view("]) = (")}) {
    put = std::copy(part.begin(), part.end(), put);
  }
  size_ = static_cast<std::size_t>(put - text_.data());
}

void ReportWriter::PairLineStart::Next() {
  char& x_units = text_[static_cast<std::size_t>(2 + digits_)];
  char& y_units = text_[static_cast<std::size_t>(7 + 2 * digits_)];
  ++i_;
  if (x_units == '9') return Set(i_);
  ++x_units;
  ++y_units;
}

void ReportWriter::WritePairLine(const PairLineStart& start, TStoredReal x, TStoredReal y) {
  // ASCII throughout, so the line is composed straight into the buffer after
  // what it holds; the first kBufferSize bytes then go out once they are
  // there, and the rest move to the front.
  char* put = buffer_.data() + used_;
  std::memcpy(put, start.data(), PairLineStart::kRoom);  // a fixed length: a few wide moves
  put += start.size();
  put += WriteFixedOf<kListingWidth, kListingDecimals>(put, x);
  *put++ = ',';
  put += WriteFixedOf<kListingWidth, kListingDecimals>(put, y);
  put = std::copy_n(")\r\n", 3, put);
  const auto held = static_cast<std::size_t>(put - buffer_.data());
  if (held < kBufferSize) {
    used_ = held;
    return;
  }
  // used_ stays as it was until the sink has taken the bytes: a writer whose
  // sink failed is still one whose next line stays within the buffer.
  sink_.Write({buffer_.data(), kBufferSize});
  std::memcpy(buffer_.data(), buffer_.data() + kBufferSize, kBufferSize);
  used_ = held - kBufferSize;
}

void ReportWriter::WriteBody(const BodyLayout& layout, const ReportValues& values) {
  const auto rule = [this](std::string_view line) {
    EndLine();
    Put(line);
    EndLine();
    EndLine();
  };
  const auto statistics_line = [this](std::string_view label, TStoredReal value, int width, int decimals) {
    PutText(label);
    Put(FormatFixed(value, width, decimals));
    EndLine();
  };
  const auto five_lines = [&](const std::array<std::string_view, 5>& labels, const std::array<TStoredReal, 5>& five) {
    for (std::size_t i = 0; i < 5; ++i) {
      if (i > 0) EndLine();
      statistics_line(labels[i], five[i], layout.width, layout.decimals);
    }
  };
  rule(kSectionRule);
  five_lines(layout.x_labels, values.x);
  rule(kSectionRule);
  five_lines(layout.y_labels, values.y);
  EndLine();
  rule(kCoefficientRule);
  statistics_line(layout.coefficient_label, values.coefficient, layout.coefficient_width, layout.coefficient_decimals);
}

void ReportWriter::Flush() {
  if (used_ == 0) return;
  sink_.Write({buffer_.data(), used_});
  used_ = 0;
}

void ReportWriter::Put(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t count = std::min(bytes.size(), kBufferSize - used_);
    std::copy_n(bytes.data(), count, buffer_.data() + used_);
    used_ += count;
    bytes.remove_prefix(count);
    if (used_ == kBufferSize) {
      sink_.Write({buffer_.data(), kBufferSize});
      used_ = 0;
    }
  }
}

void ReportWriter::PutText(std::string_view utf8) { Put(ToCp932(utf8)); }

}  // namespace pairstat
