/*
 * Turns a pair table into rank statistics by sorting it in place twice, by X and then by Y, and
 * taking each column's five numbers and average ranks while its order holds.
 */
#include "rank/rank_stage.h"

#include "rank/ordering.h"
#include "rank/ranks.h"

namespace pairstat {
namespace {

std::array<TStoredReal, 5> InReportOrder(const TFiveNumbers& s) {
  return {s.minimum, s.first_quartile, s.median, s.third_quartile, s.maximum};
}

}  // namespace

ReportValues RankSummary(TRecordTable& table, int n) {
  SortPairsBy(table, n, Key::X);
  // For n = 0 or 1 this ends in the range failure, before any rank is assigned or Y is sorted.
  const TFiveNumbers x = FiveNumberSummary(table, n, Key::X);
  // The X ranks come from the X order, before the table is reordered by Y.
  AssignAverageRanks(table, n, Key::X);
  // Records move whole, so each pair keeps its X rank through this second ordering.
  SortPairsBy(table, n, Key::Y);
  const TFiveNumbers y = FiveNumberSummary(table, n, Key::Y);
  AssignAverageRanks(table, n, Key::Y);
  return ReportValues{.x = InReportOrder(x), .y = InReportOrder(y), .coefficient = RankCorrelation(table, n)};
}

// Labels follow the order InReportOrder gives the values, minimum to maximum; change both
// together.
const BodyLayout kRankLayout{
    .x_labels =
        {
            "最小値(X)       = ",
            "第１四分位数(X) = ",
            "中央値(X)       = ",
            "第３四分位数(X) = ",
            "最大値(X)       = ",
        },
    .y_labels =
        {
            "最小値(Y)       = ",
            "第１四分位数(Y) = ",
            "中央値(Y)       = ",
            "第３四分位数(Y) = ",
            "最大値(Y)       = ",
        },
    .width = 15,
    .decimals = 2,
    .coefficient_label = "順位相関係数    = ",
    .coefficient_width = 18,
    .coefficient_decimals = 5,
};

}  // namespace pairstat
