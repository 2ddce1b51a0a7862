#include "core/report_writer.h"

#include <algorithm>
#include <charconv>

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

void ReportWriter::WritePairLine(int i, TStoredReal x, TStoredReal y) {
  // ASCII throughout, so the bytes go out as they are, the line composed
  // first and written at once.
  constexpr int kWidth = 9;
  constexpr int kDecimals = 2;
  char line[2 * 11 + 2 * FixedTextRoom(kWidth, kDecimals) + 20];
  char number[11];
  const std::size_t digits = static_cast<std::size_t>(std::to_chars(number, number + sizeof number, i).ptr - number);
  char* put = line;
  const auto text = [&put](std::string_view bytes) { put = std::copy(bytes.begin(), bytes.end(), put); };
  text("(x[");
  text({number, digits});
  text("], y[");
  text({number, digits});
  text("]) = (");
  put += WriteFixed(put, x, kWidth, kDecimals);
  text(",");
  put += WriteFixed(put, y, kWidth, kDecimals);
  text(")\r\n");
  Put({line, static_cast<std::size_t>(put - line)});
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
