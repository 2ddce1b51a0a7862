#pragma once

// The shape of a finished report, checked line by line: CR LF line ends,
// the opening lines, the listing and each statistics line with its label and
// one number field as FormatFixed writes it.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/report_layout.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/report_bytes.h"

namespace pairstat::fuzzing {

// Whether text[from, to) is a number field as FormatFixed writes it with
// `width` and `decimals`: spaces, "-"?, digits, ".", exactly `decimals`
// digits, padded to `width` when shorter; or the scientific form
// " d.ddd…E+dddd" / "-d.ddd…E-dddd" of width − 9 decimals (at least one).
inline bool IsNumberField(std::string_view text, int width, int decimals) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto digits = [&](std::string_view s) { return std::all_of(s.begin(), s.end(), digit); };
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t e_at = text.find('E');
  if (e_at != std::string_view::npos) {
    const std::size_t shown = static_cast<std::size_t>(std::max(1, width - 9));
    return text.size() == 3 + shown + 6 && (text[0] == ' ' || text[0] == '-') && digit(text[1]) && text[1] != '0' &&
           text[2] == '.' && digits(text.substr(3, shown)) && e_at == 3 + shown &&
           (text[e_at + 1] == '+' || text[e_at + 1] == '-') && digits(text.substr(e_at + 2));
  }
  const std::size_t pad = text.find_first_not_of(' ');
  if (pad == std::string_view::npos || (pad > 0 && text.size() != w) || (pad == 0 && text.size() < w)) return false;
  std::string_view number = text.substr(pad);
  if (number[0] == '-') number.remove_prefix(1);
  const std::size_t point = number.find('.');
  const std::size_t d = static_cast<std::size_t>(decimals);
  return point != std::string_view::npos && point >= 1 && digits(number.substr(0, point)) &&
         number.size() == point + 1 + d && digits(number.substr(point + 1)) && (point == 1 || number[0] != '0');
}

// The fixed data path the report's first line names.
inline constexpr std::string_view kDataPath = "fuzz.dat";

// Checks a finished report of n pairs: CR LF after every line and nowhere
// else, n + 32 lines in the frame's shape, the listing lines numbered 1..n
// with their two fields, and each statistics line its label of
// `label_bytes` bytes (ending in "= ") and one field of `layout`.
inline void CheckReport(std::string_view report, int n, const BodyLayout& layout, std::size_t label_bytes) {
  Require(report.size() >= 2 && report.substr(report.size() - 2) == "\r\n", "the report does not end in CR LF");
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (report[i] == '\r')
      Require(i + 1 < report.size() && report[i + 1] == '\n', "a CR without LF", static_cast<long>(i));
    if (report[i] == '\n') Require(i > 0 && report[i - 1] == '\r', "an LF without CR", static_cast<long>(i));
  }
  // "データファイル = fuzz.dat", an empty line and "入力データ...".
  static const std::string kOpening = std::string(testing_support::kDataFileLabel) + std::string(kDataPath) +
                                      "\r\n\r\n" + std::string(testing_support::kInputDataLine) + "\r\n";
  Require(report.substr(0, kOpening.size()) == kOpening, "the report's first three lines");

  // The 29 lines after the listing: e empty, - and = the rules, s a
  // statistics line (the last one, line n + 32, is the coefficient).
  constexpr std::string_view kBody =
      "e-eseseseses"
      "e-eseseseses"
      "ee=es";
  static_assert(kBody.size() == 29);
  std::size_t at = kOpening.size();
  int line = 4;
  while (at < report.size()) {
    const std::size_t end = report.find("\r\n", at);
    const std::string_view text = report.substr(at, end - at);
    at = end + 2;
    if (line <= n + 3) {
      const int i = line - 3;
      char prefix[48];
      const int length = std::snprintf(prefix, sizeof prefix, "(x[%d], y[%d]) = (", i, i);
      const std::string_view fields = text.substr(std::min(text.size(), static_cast<std::size_t>(length)));
      const std::size_t comma = fields.find(',');
      Require(text.substr(0, static_cast<std::size_t>(length)) == prefix && comma != std::string_view::npos &&
                  fields.back() == ')' && IsNumberField(fields.substr(0, comma), 9, 2) &&
                  IsNumberField(fields.substr(comma + 1, fields.size() - comma - 2), 9, 2),
              "a listing line", line);
    } else {
      Require(line - n - 4 < static_cast<int>(kBody.size()), "more than n + 32 lines", line);
      switch (kBody[static_cast<std::size_t>(line - n - 4)]) {
        case 'e': Require(text.empty(), "a line that should be empty", line); break;
        case '-': Require(text == "-------------------------------------", "a section rule", line); break;
        case '=': Require(text == "=====================================", "the coefficient rule", line); break;
        default: {
          const bool coefficient = line == n + 32;
          Require(text.size() > label_bytes && text.substr(label_bytes - 2, 2) == "= " &&
                      IsNumberField(text.substr(label_bytes), coefficient ? layout.coefficient_width : layout.width,
                                    coefficient ? layout.coefficient_decimals : layout.decimals),
                  "a statistics line", line);
        }
      }
    }
    ++line;
  }
  Require(line - 1 == n + 32, "a report of another length than n + 32 lines", line - 1);
}

}  // namespace pairstat::fuzzing
