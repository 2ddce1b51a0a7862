#pragma once

#include <array>
#include <string_view>

#include "core/stored_real.h"

namespace pairstat {

// A deliverable's statistics lines: labels as UTF-8 text (written in code
// page 932, where each is padded to one byte length), and the width and
// decimals of the values.
struct BodyLayout {
  std::array<std::string_view, 5> x_labels;
  std::array<std::string_view, 5> y_labels;
  int width;
  int decimals;
  std::string_view coefficient_label;
  int coefficient_width;
  int coefficient_decimals;
};

// What a statistics stage returns: five values of X, five of Y and the
// coefficient, in the order of the deliverable's report lines.
struct ReportValues {
  std::array<TStoredReal, 5> x{};
  std::array<TStoredReal, 5> y{};
  TStoredReal coefficient;
};

}  // namespace pairstat
