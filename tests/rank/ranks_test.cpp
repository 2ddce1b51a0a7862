#include "rank/ranks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "core/extended.h"
#include "rank/ordering.h"
#include "tests/support/stored_values.h"

namespace pairstat {
namespace {

using testing_support::D;
using testing_support::FailureOf;
using testing_support::S;

struct TieCase {
  const char* name;
  const char* first;  // data-file tokens, converted as the reader would
  const char* second;
  bool tied;
};

void PrintTo(const TieCase& c, std::ostream* os) { *os << c.name; }

class TiedWithTest : public testing::TestWithParam<TieCase> {};

TEST_P(TiedWithTest, RelativeToleranceOfOneMillionth) {
  const TieCase& c = GetParam();
  TRecordTable table;
  table[1].X = D(c.first);
  table[2].X = D(c.second);
  EXPECT_EQ(TiedWith(table, 2, Key::X, 1, 1), c.tied)
      << testing::PrintToString(table[1].X) << " and " << testing::PrintToString(table[2].X);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, TiedWithTest,
    testing::Values(
        // Difference 1, tolerance 1e-6 × 2000001, a little over 2.
        TieCase{"million_and_one", "1000000", "1000001", true},
        // Difference 3e-6, tolerance about 2.000003e-6.
        TieCase{"three_millionths_apart", "1", "1.000003", false},
        TieCase{"one_millionth_apart", "1", "1.000001", true},
        // Difference 2 and tolerance exactly 2 (see TiedWithBoundary): equal counts as tied.
        TieCase{"difference_equals_tolerance", "999999", "1000001", true},
        // One stored step (2^-20 here) either side of that boundary.
        TieCase{"one_step_inside", "999999.00000095367431640625", "1000001", true},
        TieCase{"one_step_outside", "999999", "1000001.00000095367431640625", false},
        TieCase{"two_zeros", "0", "0", true},
        TieCase{"zero_and_tiny", "0", "1e-30", false},
        TieCase{"negatives_by_magnitude", "-1000001", "-1000000", true},
        TieCase{"opposite_signs", "-0.000001", "0.000001", false}),
    [](const testing::TestParamInfo<TieCase>& case_info) { return case_info.param.name; });
// clang-format on

// 999999 and 1000001 sit exactly on the boundary: the 64-bit tolerance
// RN64(1e-6) × 2000000 rounds to 2, the difference.
TEST(TiedWithBoundary, ToleranceOfTheBoundaryPairIsExactlyTwo) {
  const Extended tolerance = Extended::FromDecimal("1e-6") * (Extended(999999) + Extended(1000001));
  EXPECT_EQ(tolerance, Extended(2)) << tolerance.ToHex();
}

// 999999·q and 1000001·q, of one sign and scaled by 2^k, differ by 2q where
// the tolerance is 1e-6 × 2000000q: exactly on the boundary, like 999999 and
// 1000001 above. They are tied only because the 64-bit value nearest 1e-6
// lies just above it, so that the tolerance, a hair over 2q before its
// rounding, rounds to 2q; the double nearest 1e-6 lies just below, and the
// same comparison against it would leave them untied. The doubles' quick
// decision must hand every such pair over to the 64-bit one.
TEST(TiedWithBoundary, PairsExactlyOnTheToleranceAreTied) {
  EXPECT_LT(Extended(1e-6) * Extended(2000000), Extended(2)) << "with the double's 1e-6 these pairs would be untied";
  // q up to 2^20 − 1 keeps 1000001·q within 40 bits; k keeps both values in
  // the stored range.
  for (const double q : {1.0, 3.0, 5.0, 999.0, 65535.0, 1048575.0}) {
    for (const int k : {-140, -64, -21, 0, 1, 30, 86}) {
      for (const double sign : {1.0, -1.0}) {
        const TStoredReal low = S(sign * std::ldexp(999999 * q, k));
        const TStoredReal high = S(sign * std::ldexp(1000001 * q, k));
        ASSERT_EQ(low.value(), sign * std::ldexp(999999 * q, k)) << "q = " << q << ", k = " << k;
        ASSERT_EQ(high.value(), sign * std::ldexp(1000001 * q, k)) << "q = " << q << ", k = " << k;
        TRecordTable table;
        table[1].X = low;
        table[2].X = high;
        table[1].Y = high;
        table[2].Y = low;
        EXPECT_TRUE(TiedWith(table, 2, Key::X, 1, 1))
            << testing::PrintToString(low) << " then " << testing::PrintToString(high);
        EXPECT_TRUE(TiedWith(table, 2, Key::Y, 1, 1))
            << testing::PrintToString(high) << " then " << testing::PrintToString(low);
      }
    }
  }
}

TEST(TiedWithGroup, ComparesWithTheFirstMember) {
  TRecordTable table;
  table[1].X = D("1.0");
  table[2].X = D("1.0000015");
  table[3].X = D("1.000003");
  EXPECT_TRUE(TiedWith(table, 3, Key::X, 1, 1));
  EXPECT_FALSE(TiedWith(table, 3, Key::X, 1, 2)) << "1.000003 is compared with 1.0";
  EXPECT_TRUE(TiedWith(table, 3, Key::X, 2, 2)) << "1.000003 is within tolerance of 1.0000015";
}

TEST(TiedWithGroup, ReadsNoSlotPastN) {
  TRecordTable table;
  for (int i = 1; i <= SlotLimit; ++i) table[i].Y = S(5);
  EXPECT_FALSE(TiedWith(table, 3, Key::Y, 1, 3)) << "slot 4 equals slot 1 but is not in use";
  bool tied = true;
  EXPECT_EQ(FailureOf([&] { tied = TiedWith(table, SlotLimit, Key::Y, 1, SlotLimit); }), testing_support::kNoFailure)
      << "j = n = 1000 must not read slot 1001";
  EXPECT_FALSE(tied);
}

struct RankCase {
  const char* name;
  std::vector<const char*> keys;  // in file order
  Key key;
  std::vector<double> ranks;  // of each input pair, in file order
};

void PrintTo(const RankCase& c, std::ostream* os) { *os << c.name; }

class AssignAverageRanksTest : public testing::TestWithParam<RankCase> {};

// The pairs are ordered with SortPairsBy first, as the stage does; each pair
// carries its input position in the other field, so its rank can be checked.
TEST_P(AssignAverageRanksTest, TieGroupsShareTheirMeanPosition) {
  const RankCase& c = GetParam();
  const int n = static_cast<int>(c.keys.size());
  const TStoredReal untouched = S(-1);
  TRecordTable table;
  for (int i = 1; i <= n; ++i) {
    const TStoredReal key = D(c.keys[i - 1]);
    table[i] =
        c.key == Key::X ? TPairRecord{key, S(i), untouched, untouched} : TPairRecord{S(i), key, untouched, untouched};
  }
  SortPairsBy(table, n, c.key);
  // Slot n + 1 equal to the largest key: a group that ran past n would take it in.
  if (n >= 1) table[n + 1] = table[n];

  AssignAverageRanks(table, n, c.key);

  for (int k = 1; k <= n; ++k) {
    const TPairRecord& r = table[k];
    const int input = static_cast<int>(c.key == Key::X ? r.Y.value() : r.X.value());
    const TStoredReal rank = c.key == Key::X ? r.RankX : r.RankY;
    const TStoredReal other = c.key == Key::X ? r.RankY : r.RankX;
    EXPECT_EQ(rank, S(c.ranks[input - 1])) << "pair " << input << " (key " << c.keys[input - 1] << ")";
    EXPECT_EQ(other, untouched) << "pair " << input << ": the other rank field is not written";
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, AssignAverageRanksTest,
    testing::Values(
        RankCase{"distinct", {"3", "1", "2"}, Key::X, {3, 1, 2}},
        RankCase{"two_tied", {"1", "2", "2", "3"}, Key::X, {1, 2.5, 2.5, 4}},
        RankCase{"three_tied_above_one", {"5", "5", "5", "1"}, Key::X, {3, 3, 3, 1}},
        RankCase{"two_groups", {"2", "1", "2", "1", "1"}, Key::X, {4.5, 2, 4.5, 2, 2}},
        // 1.0000015 joins the group of 1.0; 1.000003 is compared with 1.0, not
        // with its neighbour, and starts its own.
        RankCase{"group_anchored_at_first", {"1.0", "1.0000015", "1.000003"}, Key::X, {1.5, 1.5, 3}},
        RankCase{"all_tied_by_y", {"7", "7", "7"}, Key::Y, {2, 2, 2}},
        RankCase{"two_zeros", {"0", "1", "0"}, Key::X, {1.5, 3, 1.5}},
        RankCase{"group_at_the_end", {"2", "1", "2"}, Key::Y, {2.5, 1, 2.5}},
        RankCase{"near_negatives", {"-1000000", "-1000001", "5"}, Key::X, {1.5, 1.5, 3}},
        RankCase{"single", {"4"}, Key::X, {1}}),
    [](const testing::TestParamInfo<RankCase>& case_info) { return case_info.param.name; });
// clang-format on

struct CorrelationCase {
  const char* name;
  std::vector<double> rank_x;
  std::vector<double> rank_y;
  double rs;
};

void PrintTo(const CorrelationCase& c, std::ostream* os) { *os << c.name; }

TRecordTable RankTable(const std::vector<double>& rank_x, const std::vector<double>& rank_y) {
  TRecordTable table;
  for (std::size_t i = 0; i < rank_x.size(); ++i) {
    table[static_cast<long>(i) + 1] = {{}, {}, S(rank_x[i]), S(rank_y[i])};
  }
  return table;
}

class RankCorrelationTest : public testing::TestWithParam<CorrelationCase> {};

TEST_P(RankCorrelationTest, CorrelatesTheRankColumns) {
  const CorrelationCase& c = GetParam();
  const TRecordTable table = RankTable(c.rank_x, c.rank_y);
  EXPECT_EQ(RankCorrelation(table, static_cast<int>(c.rank_x.size())), S(c.rs));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, RankCorrelationTest,
    testing::Values(
        CorrelationCase{"same_order", {1, 2, 3}, {1, 2, 3}, 1},
        CorrelationCase{"reverse_order", {1, 2, 3}, {3, 2, 1}, -1},
        CorrelationCase{"two_pairs_reversed", {1, 2}, {2, 1}, -1},
        // Sxy = 4, Sxx = Syy = 5: 4 / 5 rounded to 64 bits, then stored.
        CorrelationCase{"one_swap_of_four", {1, 2, 3, 4}, {1, 3, 2, 4}, 0x1.999999999ap-1},
        // Sxy = 1.5, Sxx = 2, Syy = 1.5: 1.5 / √3 in 64 bits stores as
        // 0x1.bb67ae8584p-1; storing √(Sxx × Syy) before dividing would give
        // 0x1.bb67ae8586p-1 (worked out separately in exact arithmetic).
        CorrelationCase{"tied_y_root_kept_in_64_bits", {1, 2, 3}, {1.5, 1.5, 3}, 0x1.bb67ae8584p-1},
        CorrelationCase{"uncorrelated", {1, 2, 3}, {3, 1, 2}, -0.5}),
    [](const testing::TestParamInfo<CorrelationCase>& case_info) { return case_info.param.name; });
// clang-format on

TEST(RankCorrelationFailure, ColumnOfEqualRanksIsZeroOverZero) {
  struct Case {
    const char* name;
    std::vector<double> rank_x, rank_y;
  };
  for (const Case& c : {Case{"all_x_tied", {2, 2, 2}, {1, 2, 3}}, Case{"all_y_tied", {1, 2, 3}, {2, 2, 2}},
                        Case{"one_pair", {1}, {1}}}) {
    const TRecordTable table = RankTable(c.rank_x, c.rank_y);
    EXPECT_EQ(FailureOf([&] { RankCorrelation(table, static_cast<int>(c.rank_x.size())); }),
              FailureKind::kInvalidOperation)
        << c.name;
  }
}

// The ranks are positions: whole or half numbers in 1..n. Anything else
// reaches no report; it ends the computation as a position outside the table.
TEST(RankCorrelationFailure, RanksThatAreNoPositionsAreTheRangeFailure) {
  struct Case {
    const char* name;
    std::vector<double> rank_x, rank_y;
  };
  for (const Case& c : {Case{"quarter_rank", {1, 2.25, 3}, {1, 2, 3}}, Case{"rank_zero", {1, 2, 3}, {0, 2, 3}},
                        Case{"rank_past_n", {1, 2, 4}, {1, 2, 3}}, Case{"negative_rank", {-1, 2, 3}, {1, 2, 3}},
                        Case{"tenth_above_half", {1, 2, 3}, {1.6, 1.6, 3}}}) {
    const TRecordTable table = RankTable(c.rank_x, c.rank_y);
    EXPECT_EQ(FailureOf([&] { RankCorrelation(table, static_cast<int>(c.rank_x.size())); }), FailureKind::kRange)
        << c.name;
  }
}

}  // namespace
}  // namespace pairstat
