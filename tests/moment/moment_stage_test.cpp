#include "moment/moment_stage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cp932.h"
#include "core/decimal.h"
#include "core/extended.h"
#include "core/format_fixed.h"

namespace pairstat {
namespace {

// The values a data file with these tokens would give.
TParallelTable TableOf(const std::vector<std::pair<std::string, std::string>>& pairs) {
  TParallelTable table;
  int slot = 0;
  for (const auto& [x, y] : pairs) {
    ++slot;
    table.X(slot) = ConvertToken(x).value;
    table.Y(slot) = ConvertToken(y).value;
  }
  return table;
}

// The eleven values as the report shows them, FormatFixed(v, 15, 5).
std::vector<std::string> Shown(const ReportValues& v) {
  std::vector<std::string> shown;
  for (TStoredReal x : v.x) shown.push_back(FormatFixed(x, 15, 5));
  for (TStoredReal y : v.y) shown.push_back(FormatFixed(y, 15, 5));
  shown.push_back(FormatFixed(v.coefficient, 15, 5));
  return shown;
}

std::vector<std::string> Padded(const std::vector<std::string>& texts) {
  std::vector<std::string> padded;
  for (const std::string& t : texts) padded.push_back(std::string(15 - t.size(), ' ') + t);
  return padded;
}

TEST(MomentSummary, MeansSpreadsAndCorrelation) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> pairs;
    // mean, unbiased sd, unbiased var, sd, var of X, the same of Y, r
    std::vector<std::string> shown;
  } cases[] = {
      {"straight_line",
       {{"1", "2"}, {"2", "4"}, {"3", "6"}},
       {"2.00000", "1.00000", "1.00000", "0.81650", "0.66667", "4.00000", "2.00000", "4.00000", "1.63299",
        "2.66667", "1.00000"}},
      {"falling_line",
       {{"1", "3"}, {"2", "2"}, {"3", "1"}},
       {"2.00000", "1.00000", "1.00000", "0.81650", "0.66667", "2.00000", "1.00000", "1.00000", "0.81650",
        "0.66667", "-1.00000"}},
      {"two_pairs_unbiased_twice_population",
       {{"1", "10"}, {"3", "30"}},
       {"2.00000", "1.41421", "2.00000", "1.00000", "1.00000", "20.00000", "14.14214", "200.00000",
        "10.00000", "100.00000", "1.00000"}},
      // The stored mean of 0.9 differs from the stored 0.9 in its last bits,
      // so the spreads are tiny but not zero and r is computed.
      {"constant_x_with_inexact_mean",
       {{"0.9", "1"}, {"0.9", "2"}, {"0.9", "3"}},
       {"0.90000", "0.00000", "0.00000", "0.00000", "0.00000", "2.00000", "1.00000", "1.00000", "0.81650",
        "0.66667", "0.00000"}},
      // Deviations of 1e-19 still square to stored values: the run completes.
      {"tiny_x_that_still_square",
       {{"1e-19", "1"}, {"2e-19", "2"}, {"3e-19", "3"}},
       {"0.00000", "0.00000", "0.00000", "0.00000", "0.00000", "2.00000", "1.00000", "1.00000", "0.81650",
        "0.66667", "1.00000"}},
  };
  for (const auto& c : cases) {
    TParallelTable table = TableOf(c.pairs);
    const ReportValues values = MomentSummary(table, static_cast<int>(c.pairs.size()));
    EXPECT_EQ(Shown(values), Padded(c.shown)) << c.name;
  }
}

TEST(MomentSummary, StoresEverySumAfterEachAddition) {
  // 2^40 + 1 + 1: a sum stored after each addition loses each 1 (the tie at
  // 2^40 + 1 goes away from zero, to 2^40 + 2, and then 2^40 + 3 is a tie
  // again, to 2^40 + 4); summed in 64 bits and stored once it would be 2^40 + 2.
  TParallelTable table = TableOf({{"1099511627776", "1"}, {"1", "2"}, {"1", "3"}});
  const ReportValues values = MomentSummary(table, 3);
  EXPECT_EQ(values.x[0], TStoredReal(Extended(1099511627780.0) / 3)) << std::hexfloat << values.x[0].value();
}

TEST(MomentSummary, Failures) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> pairs;
    FailureKind kind;
  } cases[] = {
      {"no_pairs", {}, FailureKind::kInvalidOperation},
      {"one_pair", {{"1", "2"}}, FailureKind::kInvalidOperation},
      {"x_all_equal", {{"5", "1"}, {"5", "2"}, {"5", "3"}}, FailureKind::kInvalidOperation},
      {"y_all_equal", {{"1", "2"}, {"2", "2"}}, FailureKind::kInvalidOperation},
      {"squares_too_small_to_store", {{"1e-25", "1"}, {"2e-25", "2"}, {"3e-25", "3"}}, FailureKind::kDivisionByZero},
      {"sum_too_large", {{"1e38", "1"}, {"1e38", "2"}}, FailureKind::kOverflow},
      {"squares_too_large", {{"1e20", "1"}, {"-1e20", "2"}}, FailureKind::kOverflow},
  };
  for (const auto& c : cases) {
    TParallelTable table = TableOf(c.pairs);
    try {
      MomentSummary(table, static_cast<int>(c.pairs.size()));
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.kind(), c.kind) << c.name << ": " << failure.message();
    }
  }
}

TEST(MomentLayout, LabelsAreTwentyOneBytesInTheReport) {
  std::vector<std::string_view> labels(kMomentLayout.x_labels.begin(), kMomentLayout.x_labels.end());
  labels.insert(labels.end(), kMomentLayout.y_labels.begin(), kMomentLayout.y_labels.end());
  labels.push_back(kMomentLayout.coefficient_label);
  for (std::string_view label : labels) {
    EXPECT_EQ(ToCp932(label).size(), 21u) << label;
    EXPECT_TRUE(label.ends_with("= ")) << label;
    EXPECT_TRUE(FixedTextCp932(label).has_value()) << label << ": written without loading the converter";
  }
}

}  // namespace
}  // namespace pairstat
