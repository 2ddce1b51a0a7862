#include "rank/ordering.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/stored_values.h"

namespace pairstat {
namespace {

using testing_support::FailureOf;
using testing_support::S;

// The closing x the reader leaves in slot n + 1: below every key, so a sort
// or summary that strays past slot n picks it up.
constexpr double kClosing = -99;

std::string Describe(const TPairRecord& r) {
  std::ostringstream os;
  os << "{X " << testing::PrintToString(r.X) << ", Y " << testing::PrintToString(r.Y) << ", RankX "
     << testing::PrintToString(r.RankX) << ", RankY " << testing::PrintToString(r.RankY) << "}";
  return os.str();
}

bool Same(const TPairRecord& a, const TPairRecord& b) {
  return a.X == b.X && a.Y == b.Y && a.RankX == b.RankX && a.RankY == b.RankY;
}

struct SortCase {
  const char* name;
  std::vector<double> x;
  std::vector<double> y;
  Key key;
  std::vector<int> order;  // the input positions, in slot order after the sort
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

// Input record i (from 1): the case's X and Y, with RankX = i and RankY = 100 + i
// as tags that must travel with the pair.
TPairRecord InputRecord(const SortCase& c, int i) { return {S(c.x[i - 1]), S(c.y[i - 1]), S(i), S(100 + i)}; }

class SortPairsByTest : public testing::TestWithParam<SortCase> {};

TEST_P(SortPairsByTest, ExchangesWholeRecords) {
  const SortCase& c = GetParam();
  const int n = static_cast<int>(c.x.size());
  TRecordTable table;
  for (int i = 1; i <= n; ++i) table[i] = InputRecord(c, i);
  table[n + 1].X = S(kClosing);
  table[n + 1].Y = S(kClosing);

  SortPairsBy(table, n, c.key);

  for (int k = 1; k <= n; ++k) {
    const TPairRecord expected = InputRecord(c, c.order[k - 1]);
    EXPECT_TRUE(Same(table[k], expected))
        << "slot " << k << "\n  expected " << Describe(expected) << "\n  actual   " << Describe(table[k]);
  }
  EXPECT_EQ(table[n + 1].X, S(kClosing)) << "slot n + 1 is not part of the table being ordered";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, SortPairsByTest,
    testing::Values(
        SortCase{"distinct_by_x", {3, 1, 2}, {30, 10, 20}, Key::X, {2, 3, 1}},
        SortCase{"by_y_carries_x_and_ranks", {1, 2, 3}, {5, 9, 1}, Key::Y, {3, 1, 2}},
        SortCase{"descending", {5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}, Key::X, {5, 4, 3, 2, 1}},
        SortCase{"negative_and_zero", {0, -1, 1}, {1, 2, 3}, Key::X, {2, 1, 3}},
        // Slot 1 swaps with slot 3, which carries the first 2 behind the second:
        // a stable sort would give 3, 1, 2.
        SortCase{"equal_keys_after_exchange", {2, 2, 1}, {1, 2, 3}, Key::X, {3, 2, 1}},
        // The 2 in slot 4 swaps with the first 3; a stable sort would give 1, 4, 2, 3.
        SortCase{"equal_keys_pass_a_smaller", {1, 3, 3, 2}, {1, 2, 3, 4}, Key::X, {1, 4, 3, 2}},
        // The first of two equal smallest keys is chosen: with ">=" the second
        // would be, giving 3, 2, 1.
        SortCase{"strict_comparison_keeps_first", {2, 1, 1}, {1, 2, 3}, Key::X, {2, 3, 1}},
        // The 1 in slot 4 swaps with the first 2, which lands behind the
        // second: the run of 2s takes the second first.
        SortCase{"exchange_puts_equal_key_behind", {2, 3, 2, 1}, {1, 2, 3, 4}, Key::X, {4, 3, 1, 2}},
        SortCase{"equal_y_keys", {1, 2, 3}, {7, 7, 6}, Key::Y, {3, 2, 1}},
        SortCase{"single_pair", {5}, {6}, Key::X, {1}},
        SortCase{"no_pairs", {}, {}, Key::X, {}}),
    [](const testing::TestParamInfo<SortCase>& case_info) { return case_info.param.name; });
// clang-format on

struct SummaryCase {
  const char* name;
  std::vector<double> keys;  // already ascending, as SortPairsBy leaves them
  Key key;
  double minimum, first_quartile, median, third_quartile, maximum;
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

class FiveNumberSummaryTest : public testing::TestWithParam<SummaryCase> {};

TEST_P(FiveNumberSummaryTest, ReadsOrderedKeys) {
  const SummaryCase& c = GetParam();
  const int n = static_cast<int>(c.keys.size());
  TRecordTable table;
  for (int i = 1; i <= n; ++i) {
    // The other field descends, so reading the wrong field shows.
    const TStoredReal other = S(1000 - i);
    table[i] =
        c.key == Key::X ? TPairRecord{S(c.keys[i - 1]), other, {}, {}} : TPairRecord{other, S(c.keys[i - 1]), {}, {}};
  }
  table[n + 1] = {S(kClosing), S(kClosing), {}, {}};

  const TFiveNumbers got = FiveNumberSummary(table, n, c.key);

  EXPECT_EQ(got.minimum, S(c.minimum));
  EXPECT_EQ(got.first_quartile, S(c.first_quartile));
  EXPECT_EQ(got.median, S(c.median));
  EXPECT_EQ(got.third_quartile, S(c.third_quartile));
  EXPECT_EQ(got.maximum, S(c.maximum));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, FiveNumberSummaryTest,
    testing::Values(
        // Q1 at p = 1, Q3 at p = 2: whole positions.
        SummaryCase{"two", {1, 5}, Key::X, 1, 1, 3, 5, 5},
        // p = 1.25 and 2.75: Q1 = 0.75 × 1 + 0.25 × 2, Q3 = 0.25 × 2 + 0.75 × 3.
        SummaryCase{"three", {1, 2, 3}, Key::X, 1, 1.25, 2, 2.75, 3},
        SummaryCase{"four", {1, 2, 3, 4}, Key::X, 1, 1.5, 2.5, 3.5, 4},
        SummaryCase{"five", {1, 2, 3, 4, 5}, Key::X, 1, 1.75, 3, 4.25, 5},
        SummaryCase{"eight", {1, 2, 3, 4, 5, 6, 7, 8}, Key::X, 1, 2.5, 4.5, 6.5, 8},
        SummaryCase{"four_by_y", {-3, -1, 0, 2}, Key::Y, -3, -2, -0.5, 1, 2},
        // Q1 = 0.75 × (1 + 1414 × 2^-40) + 0.25 × (1 + 1416 × 2^-40) = 1 + 1414.5 × 2^-40,
        // stored once: 1 + 1414 × 2^-40. Storing 0.75 × w[1] first (ties away)
        // would give 1 + 1416 × 2^-40.
        SummaryCase{"quartile_stored_once",
                    {0x1.0000000586p0, 0x1.0000000588p0, 0x1.0000000588p0},
                    Key::X,
                    0x1.0000000586p0,
                    0x1.0000000586p0,
                    0x1.0000000588p0,
                    0x1.0000000588p0,
                    0x1.0000000588p0},
        // The even median (k(2) + k(3)) × 0.5 = 1 + 2^-40 is a tie: stored away from zero.
        SummaryCase{"even_median_tie_goes_away",
                    {1, 1, 0x1.0000000002p0, 0x1.0000000002p0},
                    Key::X,
                    1,
                    1,
                    0x1.0000000002p0,
                    0x1.0000000002p0,
                    0x1.0000000002p0}),
    [](const testing::TestParamInfo<SummaryCase>& case_info) { return case_info.param.name; });
// clang-format on

TEST(FiveNumberSummaryFailure, TooFewPairsAskForSlotZero) {
  TRecordTable table;
  table[1] = {S(4), S(5), {}, {}};
  // n = 0: the maximum reads slot 0. n = 1: Q1 sits at p = 0.75, between slots 0 and 1.
  for (const int n : {0, 1}) {
    EXPECT_EQ(FailureOf([&] { FiveNumberSummary(table, n, Key::X); }), FailureKind::kRange) << "n = " << n;
  }
}

}  // namespace
}  // namespace pairstat
