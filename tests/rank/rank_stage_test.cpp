/*
 * Runs RankSummary on small tables built from data-file tokens and checks its results, the state
 * it leaves the table in, its failures and the labels its values are printed under. PairTable
 * fills the slots the way the reader would, so token conversion, ordering, ranking and correlation
 * are exercised together. The stage reorders the table it is given, which is why each run builds
 * its own. Expected values go through S and are compared for exact equality, with no tolerance.
 */
#include "rank/rank_stage.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cp932.h"
#include "tests/support/stored_values.h"

namespace pairstat {
namespace {

using testing_support::D;
using testing_support::FailureOf;
using testing_support::S;

// Pairs as data-file tokens, in file order, in slots 1..n.
TRecordTable PairTable(const std::vector<std::pair<const char*, const char*>>& pairs) {
  TRecordTable table;
  // Slots count from 1. The rank fields stay unset here, since the stage has to fill them.
  long slot = 0;
  for (const auto& [x, y] : pairs) {
    ++slot;
    table[slot].X = D(x);
    table[slot].Y = D(y);
  }
  // With no pairs this lands in slot 1. It is below every X used here, so a stage that read one
  // slot too far would report -99 as the X minimum.
  table[slot + 1].X = S(-99);  // the closing x, as the reader leaves it
  return table;
}

// The two summaries are independent: each is read with the table ordered by its own field. For X =
// 10, 20, 30 the first quartile sits at position 1.25, giving 0.75 × 10 + 0.25 × 20 = 12.5.
struct StageCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> pairs;
  std::array<double, 5> x;  // minimum, Q1, median, Q3, maximum
  std::array<double, 5> y;
  // Inexact coefficients are written in hex as the stored value. For one_swap_of_four the rank
  // deviations give 4 / 5, and 0.8 is stored as 0x1.999999999ap-1.
  double rs;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

class RankSummaryTest : public testing::TestWithParam<StageCase> {};

TEST_P(RankSummaryTest, ReturnsBothSummariesAndTheCoefficient) {
  const StageCase& c = GetParam();
  TRecordTable table = PairTable(c.pairs);
  const ReportValues got = RankSummary(table, static_cast<int>(c.pairs.size()));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(got.x[i], S(c.x[i])) << "X value " << i + 1 << " of minimum, Q1, median, Q3, maximum";
    EXPECT_EQ(got.y[i], S(c.y[i])) << "Y value " << i + 1 << " of minimum, Q1, median, Q3, maximum";
  }
  EXPECT_EQ(got.coefficient, S(c.rs));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, RankSummaryTest,
    testing::Values(
        // X ranks taken after the Y ordering would equal the Y ranks (rs = 1);
        // an X summary read in Y order would give Q1 = 2.
        StageCase{"one_swap_of_four",
                  {{"4", "4"}, {"2", "3"}, {"1", "1"}, {"3", "2"}},
                  {1, 1.5, 2.5, 3.5, 4},
                  {1, 1.5, 2.5, 3.5, 4},
                  0x1.999999999ap-1},
        StageCase{"same_order",
                  {{"10", "1"}, {"20", "2"}, {"30", "3"}},
                  {10, 12.5, 20, 27.5, 30},
                  {1, 1.25, 2, 2.75, 3},
                  1},
        StageCase{"reverse_order",
                  {{"10", "3"}, {"20", "2"}, {"30", "1"}},
                  {10, 12.5, 20, 27.5, 30},
                  {1, 1.25, 2, 2.75, 3},
                  -1},
        StageCase{"two_pairs", {{"5", "1"}, {"1", "2"}}, {1, 1, 3, 5, 5}, {1, 1, 1.5, 2, 2}, -1},
        // Y ranks 1.5, 1.5, 3: rs = 1.5 / √3 as stored.
        StageCase{"tied_y",
                  {{"3", "2"}, {"1", "1"}, {"2", "1"}},
                  {1, 1.25, 2, 2.75, 3},
                  {1, 1, 1, 1.75, 2},
                  0x1.bb67ae8584p-1}),
    [](const testing::TestParamInfo<StageCase>& case_info) { return case_info.param.name; });
// clang-format on

TEST(RankSummaryOrder, LeavesTheTableByYWithRanksFollowingTheirPairs) {
  // X and Y run in opposite directions, so the second ordering has to exchange slots 1 and 3. If
  // RankX stayed behind in that exchange, slot 1 would hold X = 3 with rank 1 instead of 3.
  TRecordTable table = PairTable({{"3", "10"}, {"1", "30"}, {"2", "20"}});
  RankSummary(table, 3);
  const std::array<TPairRecord, 3> expected{{
      {S(3), S(10), S(3), S(1)},
      {S(2), S(20), S(2), S(2)},
      {S(1), S(30), S(1), S(3)},
  }};
  for (int k = 1; k <= 3; ++k) {
    const TPairRecord& want = expected[k - 1];
    const TPairRecord& got = table[k];
    EXPECT_TRUE(got.X == want.X && got.Y == want.Y && got.RankX == want.RankX && got.RankY == want.RankY)
        << "slot " << k << ": X " << testing::PrintToString(got.X) << ", Y " << testing::PrintToString(got.Y)
        << ", RankX " << testing::PrintToString(got.RankX) << ", RankY " << testing::PrintToString(got.RankY);
  }
}

// Two different failures are told apart. Below two pairs a summary asks for slot 0, a range
// failure; with one pair the correlation alone would give 0 / 0, so kRange also shows that a
// summary is taken first. When one column is a single tie group, its ranks are all equal, their
// deviations are zero and the division is 0 / 0.
struct StageFailureCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> pairs;
  FailureKind kind;
};

void PrintTo(const StageFailureCase& c, std::ostream* os) { *os << c.name; }

class RankSummaryFailures : public testing::TestWithParam<StageFailureCase> {};

TEST_P(RankSummaryFailures, EndsTheRun) {
  const StageFailureCase& c = GetParam();
  TRecordTable table = PairTable(c.pairs);
  EXPECT_EQ(FailureOf([&] { RankSummary(table, static_cast<int>(c.pairs.size())); }), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RankSummaryFailures,
    testing::Values(
        StageFailureCase{"no_pairs", {}, FailureKind::kRange},
        StageFailureCase{"one_pair", {{"1", "2"}}, FailureKind::kRange},
        StageFailureCase{"all_x_equal", {{"7", "1"}, {"7", "2"}, {"7", "3"}}, FailureKind::kInvalidOperation},
        StageFailureCase{"all_y_equal", {{"1", "7"}, {"2", "7"}, {"3", "7"}}, FailureKind::kInvalidOperation},
        // Each X within the tolerance of the smallest, though 1.0000015 is not
        // the neighbour of 1.
        StageFailureCase{"all_x_within_tolerance_of_smallest",
                         {{"1.0000015", "1"}, {"1", "2"}, {"1.000001", "3"}},
                         FailureKind::kInvalidOperation},
        StageFailureCase{"two_pairs_tied_x", {{"1", "1"}, {"1.000001", "2"}}, FailureKind::kInvalidOperation}),
    [](const testing::TestParamInfo<StageFailureCase>& case_info) { return case_info.param.name; });

TEST(RankLayout, LabelsAreEighteenBytesEndingInEquals) {
  std::vector<std::string_view> labels(kRankLayout.x_labels.begin(), kRankLayout.x_labels.end());
  labels.insert(labels.end(), kRankLayout.y_labels.begin(), kRankLayout.y_labels.end());
  labels.push_back(kRankLayout.coefficient_label);
  for (const std::string_view label : labels) {
    // The length is that of the encoded bytes, where a Japanese character can take two, so
    // counting characters in the source does not give it.
    const std::string bytes = ToCp932(label);
    EXPECT_EQ(bytes.size(), 18u) << label;
    EXPECT_TRUE(bytes.ends_with("= ")) << label;
    EXPECT_EQ(bytes.find('?'), std::string::npos) << label << ": every character has a code page 932 code";
    EXPECT_TRUE(FixedTextCp932(label).has_value()) << label << ": written as a fixed text made at build time";
  }
}

}  // namespace
}  // namespace pairstat
