// The rank stage's faster forms against the steps written out: the sort
// makes the selection sort's exchanges, so the same records end in the same
// slots, ties included; the tie test and the coefficient give the same
// answers; whole runs write the same report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "apps/deliverables.h"
#include "core/memory_files.h"
#include "core/run_driver.h"
#include "rank/ordering.h"
#include "rank/rank_stage.h"
#include "rank/ranks.h"
#include "tests/rank/reference_stage.h"
#include "tests/support/run_callbacks.h"
#include "tests/support/stored_values.h"

namespace pairstat {
namespace {

using testing_support::FailureOf;
using testing_support::LiteralSortPairsBy;
using testing_support::S;

constexpr int kMostPairs = SlotLimit - 1;

struct KeysCase {
  const char* name;
  std::function<std::vector<double>(int n, std::mt19937& random)> keys;
};

void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

std::vector<double> Generate(int n, const std::function<double(int i)>& key) {
  std::vector<double> keys;
  for (int i = 1; i <= n; ++i) keys.push_back(key(i));
  return keys;
}

// 0..n−1 in a random order.
std::vector<int> Shuffled(int n, std::mt19937& random) {
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), random);
  return order;
}

std::vector<double> Drawn(int n, std::mt19937& random, std::vector<double> levels) {
  std::uniform_int_distribution<std::size_t> pick(0, levels.size() - 1);
  return Generate(n, [&](int) { return levels[pick(random)]; });
}

// clang-format off
const KeysCase kKeyCases[] = {
    {"ascending", [](int n, std::mt19937&) { return Generate(n, [](int i) { return i; }); }},
    {"descending", [](int n, std::mt19937&) { return Generate(n, [n](int i) { return n - i; }); }},
    {"all_equal", [](int n, std::mt19937&) { return Generate(n, [](int) { return 7; }); }},
    {"all_equal_but_one_first", [](int n, std::mt19937&) { return Generate(n, [](int i) { return i == 1 ? 9 : 7; }); }},
    {"all_equal_but_one_last", [](int n, std::mt19937&) { return Generate(n, [n](int i) { return i == n ? 1 : 7; }); }},
    {"all_equal_but_one_middle",
     [](int n, std::mt19937&) { return Generate(n, [n](int i) { return i == n / 2 + 1 ? 1 : 7; }); }},
    {"two_levels", [](int n, std::mt19937& r) { return Drawn(n, r, {1, 2}); }},
    {"five_levels", [](int n, std::mt19937& r) { return Drawn(n, r, {1.5, 3, 4.5, 6, 7.5}); }},
    {"five_levels_descending_runs",
     [](int n, std::mt19937&) { return Generate(n, [n](int i) { return 5 - (i - 1) * 5 / n; }); }},
    // Tied for the ranks (within 1e-6), distinct for the sort.
    {"equal_within_tie_tolerance",
     [](int n, std::mt19937& r) { return Drawn(n, r, {1, 1.0000005, 1.000001, 1.0000015, 2, 2.000001}); }},
    {"zeros_and_signs", [](int n, std::mt19937& r) { return Drawn(n, r, {0, -0.0, -1, 1, -1e-30, 1e30}); }},
    {"random_distinct",
     [](int n, std::mt19937& r) {
       std::uniform_real_distribution<double> value(-1e6, 1e6);
       return Generate(n, [&](int) { return value(r); });
     }},
    // Distinct but for the first and the last: no neighbours are equal, and
    // the tie shows only once the keys are in order.
    {"distinct_but_one_tie_far_apart",
     [](int n, std::mt19937& r) {
       std::uniform_real_distribution<double> value(-1e6, 1e6);
       std::vector<double> keys = Generate(n, [&](int) { return value(r); });
       if (n >= 3) keys.back() = keys.front();
       return keys;
     }},
    {"random_few_digits",
     [](int n, std::mt19937& r) {
       std::uniform_int_distribution<int> value(0, 50);
       return Generate(n, [&](int) { return value(r) / 4.0; });
     }},
    // Two-decimal readings from a few hundred values, as a gauge gives them:
    // distinct keys with a few ties in small tables, runs of two to five
    // equal keys in large ones.
    {"two_decimal_measurements",
     [](int n, std::mt19937& r) {
       std::uniform_int_distribution<int> hundredths(1000, 1299);
       return Generate(n, [&](int) { return hundredths(r) / 100.0; });
     }},
    {"sawtooth", [](int n, std::mt19937&) { return Generate(n, [](int i) { return i % 7; }); }},
    // Distinct keys that differ only in their lowest kept bits, in a few
    // bits about zero with both signs, and in two bit ranges with every bit
    // between them shared.
    {"differ_in_lowest_kept_bits",
     [](int n, std::mt19937& r) {
       const std::vector<int> order = Shuffled(n, r);
       return Generate(n, [&](int i) { return 1 + std::ldexp(order[i - 1], -39); });
     }},
    {"both_signs_about_zero",
     [](int n, std::mt19937& r) {
       const std::vector<int> order = Shuffled(n, r);
       return Generate(n, [&](int i) { return order[i - 1] - n / 2; });
     }},
    {"shared_middle_bits",
     [](int n, std::mt19937& r) {
       const std::vector<int> order = Shuffled(n, r);
       return Generate(n, [&](int i) { return (order[i - 1] % 32) * 1024.0 + std::ldexp(order[i - 1] / 32, -20); });
     }},
};
// clang-format on

// Every record carries its input position in RankX and RankY, so a record
// in the wrong slot shows even where keys are equal. Only comparisons slot
// by slot, these and SortPairsByTest's table, guard the sort's choice among
// equal keys: a wrong choice changes no report, as equal keys share their
// rank, so no golden or whole-run test would notice it.
TRecordTable Tagged(const std::vector<double>& x, const std::vector<double>& y) {
  TRecordTable table;
  const int n = static_cast<int>(x.size());
  for (int i = 1; i <= n; ++i) table[i] = {S(x[i - 1]), S(y[i - 1]), S(i), S(2000 + i)};
  if (n < SlotLimit) table[n + 1] = {S(-99), S(-99), S(-1), S(-1)};  // the closing x
  return table;
}

void ExpectSameSlots(const TRecordTable& got, const TRecordTable& want, int n) {
  for (int k = 1; k <= n; ++k) {
    ASSERT_TRUE(got[k].X == want[k].X && got[k].Y == want[k].Y && got[k].RankX == want[k].RankX &&
                got[k].RankY == want[k].RankY)
        << "slot " << k << ": input record " << got[k].RankX.value() << " where the selection sort leaves "
        << want[k].RankX.value();
  }
  if (n < SlotLimit) {
    EXPECT_EQ(got[n + 1].RankX, S(-1)) << "slot n + 1 is not part of the table being ordered";
  }
}

class SortPairsByAgainstReference : public testing::TestWithParam<KeysCase> {};

TEST_P(SortPairsByAgainstReference, SameExchangesAsTheSelectionSort) {
  for (const int n : {1, 2, 3, 4, 5, 16, 17, 100, 511, 512, 513, kMostPairs, SlotLimit}) {
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
      std::mt19937 random(seed);
      const std::vector<double> x = GetParam().keys(n, random);
      const std::vector<double> y = GetParam().keys(n, random);
      TRecordTable fast = Tagged(x, y);
      TRecordTable reference = fast;
      // By X, then by Y from the X order, as the stage does.
      for (const Key key : {Key::X, Key::Y}) {
        SortPairsBy(fast, n, key);
        LiteralSortPairsBy(reference, n, key);
        SCOPED_TRACE(testing::Message() << "n = " << n << ", seed " << seed << ", by " << (key == Key::X ? "X" : "Y"));
        ExpectSameSlots(fast, reference, n);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, SortPairsByAgainstReference, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeysCase>& case_info) { return case_info.param.name; });

TEST(SortPairsByAgainstReference, RandomTablesOfEverySize) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 300; ++round) {
    const int n = std::uniform_int_distribution<int>(0, kMostPairs)(random);
    const int levels = std::uniform_int_distribution<int>(1, 40)(random);
    std::uniform_int_distribution<int> level(0, levels);
    std::vector<double> x, y;
    for (int i = 0; i < n; ++i) {
      x.push_back(level(random));
      y.push_back(level(random) * 0.5);
    }
    TRecordTable fast = Tagged(x, y);
    TRecordTable reference = fast;
    for (const Key key : {Key::Y, Key::X}) {
      SortPairsBy(fast, n, key);
      LiteralSortPairsBy(reference, n, key);
      SCOPED_TRACE(testing::Message() << "round " << round << ", n = " << n << ", " << levels + 1 << " levels");
      ExpectSameSlots(fast, reference, n);
    }
  }
}

// Every size from 1 to SlotLimit, each with another kind of keys, by X and
// then by Y: the step followed past a run of equal keys must move the right
// record at any size, not only at the powers of two and their neighbours.
TEST(SortPairsByAgainstReference, EverySizeWithEveryKindOfKeys) {
  const std::size_t kinds = std::size(kKeyCases);
  for (int n = 1; n <= SlotLimit; ++n) {
    const KeysCase& c = kKeyCases[static_cast<std::size_t>(n) % kinds];
    std::mt19937 random(static_cast<std::uint32_t>(n));
    TRecordTable fast = Tagged(c.keys(n, random), c.keys(n, random));
    TRecordTable reference = fast;
    for (const Key key : {Key::X, Key::Y}) {
      SortPairsBy(fast, n, key);
      LiteralSortPairsBy(reference, n, key);
      SCOPED_TRACE(testing::Message() << c.name << ", n = " << n << ", by " << (key == Key::X ? "X" : "Y"));
      ExpectSameSlots(fast, reference, n);
    }
  }
}

TEST(SortPairsByAgainstReference, SlotsPastTheTableAreTheRangeFailure) {
  TRecordTable table = Tagged({3, 1, 2}, {1, 2, 3});
  EXPECT_EQ(FailureOf([&] { SortPairsBy(table, SlotLimit + 1, Key::X); }), FailureKind::kRange);
  EXPECT_EQ(FailureOf([&] { LiteralSortPairsBy(table, SlotLimit + 1, Key::X); }), FailureKind::kRange);
  EXPECT_EQ(table[1].RankX, S(1)) << "a failed sort moved nothing";
}

// Pairs around the tie boundary |a − b| = 1e-6 × (|a| + |b|), where the
// quick decision in doubles must hand over to the 64-bit one, and far from it.
TEST(TiedWithAgainstReference, SameAnswerAsTheTestIn64Bits) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> magnitude(-38, 37);
  std::uniform_int_distribution<int> nudge(-6, 6);
  int tied = 0, untied = 0;
  for (int round = 0; round < 20000; ++round) {
    const double a = std::pow(10.0, magnitude(random)) * (round % 3 == 0 ? -1 : 1);
    // b at the boundary, b = a (1 + r) with r / (2 + r) = 1e-6, then moved by
    // a few units of the stored values' last place, or by a factor.
    const double r = 2e-6 / (1 - 1e-6);
    double b = a * (1 + r);
    switch (round % 4) {
      case 0: b = std::ldexp(std::round(std::ldexp(b, 40 - std::ilogb(b))) + nudge(random), std::ilogb(b) - 40); break;
      case 1: b = a * (1 + r * (1 + nudge(random) * 1e-10)); break;
      case 2: b = a * (1 + r * nudge(random)); break;
      default: break;
    }
    double first = a;
    if (round % 8 == 3) {
      // 999999 and 1000001 times a power of two: exactly on the boundary in
      // 64 bits, or a few stored steps off it.
      const int scale = std::uniform_int_distribution<int>(-100, 100)(random);
      first = std::ldexp(999999.0, scale);
      b = std::ldexp(1000001.0 + nudge(random) / 4.0 * std::ldexp(1.0, 20 - 39), scale);
    } else if (round % 8 == 7) {
      b = round % 16 == 7 ? 0 : -a;
    }
    TRecordTable table;
    table[1].X = S(first);
    table[2].X = S(b);
    table[1].Y = S(b);
    table[2].Y = S(first);
    const bool want = testing_support::LiteralWithinTolerance(table[1].X, table[2].X);
    ASSERT_EQ(TiedWith(table, 2, Key::X, 1, 1), want)
        << std::hexfloat << table[1].X.value() << " and " << table[2].X.value();
    ASSERT_EQ(TiedWith(table, 2, Key::Y, 1, 1), want)
        << std::hexfloat << table[1].Y.value() << " and " << table[2].Y.value();
    (want ? tied : untied) += 1;
  }
  EXPECT_GT(tied, 2000);
  EXPECT_GT(untied, 2000);
}

TEST(RankCorrelationSums, SameCoefficientAsTheSumsStoredIn64Bits) {
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    const int n = std::uniform_int_distribution<int>(1, SlotLimit)(random);
    TRecordTable table;
    // Average ranks of random tie groups, as the stage writes them, or (one
    // round in eight) ranks that are no whole or half numbers, which are no
    // positions in the table: the range failure.
    for (const Key key : {Key::X, Key::Y}) {
      int s = 1;
      while (s <= n) {
        const int e = std::min(n, s + std::uniform_int_distribution<int>(0, round % 5 == 0 ? 300 : 3)(random));
        for (int i = s; i <= e; ++i) {
          TStoredReal& rank = key == Key::X ? table[i].RankX : table[i].RankY;
          rank = round % 8 == 7 ? S((s + e) * 0.5 + 0.1) : S((s + e) * 0.5);
        }
        s = e + 1;
      }
    }
    const std::optional<testing_support::Failure> want_failure =
        round % 8 == 7 ? std::optional<testing_support::Failure>(FailureKind::kRange)
                       : FailureOf([&] { testing_support::LiteralRankCorrelation(table, n); });
    ASSERT_EQ(FailureOf([&] { RankCorrelation(table, n); }), want_failure) << "round " << round << ", n = " << n;
    if (!want_failure) {
      ASSERT_EQ(RankCorrelation(table, n), testing_support::LiteralRankCorrelation(table, n))
          << "round " << round << ", n = " << n;
    }
  }
}

void ExpectSameSummary(const TFiveNumbers& got, const TFiveNumbers& want) {
  EXPECT_EQ(got.minimum, want.minimum);
  EXPECT_EQ(got.first_quartile, want.first_quartile);
  EXPECT_EQ(got.median, want.median);
  EXPECT_EQ(got.third_quartile, want.third_quartile);
  EXPECT_EQ(got.maximum, want.maximum);
}

// Ordered keys of every size, with up to 40 significant bits and magnitudes
// far apart, so that the interpolations round.
TEST(FiveNumberSummaryAgainstReference, SameSummaryAsTheStepsWrittenOut) {
  std::mt19937 random(1222);
  for (int round = 0; round < 400; ++round) {
    const int n = round < 20 ? round + 2 : std::uniform_int_distribution<int>(2, kMostPairs)(random);
    const int spread = std::uniform_int_distribution<int>(0, 60)(random);
    std::uniform_real_distribution<double> exponent(-spread, spread);
    std::vector<double> keys;
    for (int i = 0; i < n; ++i) {
      const double magnitude = std::exp2(exponent(random)) * (1 + std::ldexp(static_cast<double>(random()), -32));
      keys.push_back(random() % 3 == 0 ? -magnitude : magnitude);
    }
    std::sort(keys.begin(), keys.end());
    const TRecordTable table = Tagged(keys, keys);
    for (const Key key : {Key::X, Key::Y}) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", n = " << n);
      ExpectSameSummary(FiveNumberSummary(table, n, key), testing_support::LiteralFiveNumberSummary(table, n, key));
    }
  }
}

// Ranks of many ties (keys from a few values) and of few, the sums taken in
// whole quarters against the stored sums of the steps written out.
TEST(RankCorrelationSums, SameCoefficientAsTheStepsWrittenOutOnTiedRanks) {
  std::mt19937 random(31);
  for (int round = 0; round < 50; ++round) {
    const int n = std::uniform_int_distribution<int>(2, kMostPairs)(random);
    std::vector<double> x, y;
    for (int i = 0; i < n; ++i) {
      x.push_back(std::uniform_int_distribution<int>(0, 30)(random));
      y.push_back(std::uniform_int_distribution<int>(0, 1000)(random));
    }
    TRecordTable table = Tagged(x, y);
    for (const Key key : {Key::X, Key::Y}) {
      testing_support::LiteralSortPairsBy(table, n, key);
      testing_support::LiteralAssignAverageRanks(table, n, key);
    }
    ASSERT_EQ(RankCorrelation(table, n), testing_support::LiteralRankCorrelation(table, n)) << "round " << round;
  }
}

// The report, or the failure's message.
template <class Table>
std::string Outcome(const Deliverable<Table>& deliverable, MemoryFileSystem& files) {
  testing_support::QuietCallbacks quiet;
  const std::optional<testing_support::Failure> failure =
      FailureOf([&] { pairstat::Run(deliverable, files, "pairs.dat", "report.txt", quiet); });
  return failure ? "failure: " + failure->message() : files.File("report.txt");
}

TEST(RankSummaryAgainstReference, WholeRankRunsWriteTheReferenceReport) {
  const Deliverable<TRecordTable> reference{.StatisticsStage = testing_support::LiteralRankStage,
                                            .layout = kRankLayout};
  std::mt19937 random(7);
  int reports = 0;
  for (const int n : {1, 2, 3, 10, 200, 998, kMostPairs}) {
    for (const KeysCase& c : kKeyCases) {
      const std::vector<double> x = c.keys(n, random);
      const std::vector<double> y = c.keys(n, random);
      std::string file = "heading\r\nheading\r\n-1e35\r\n";
      for (int i = 0; i < n; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "%.9g %.9g\r\n", x[i], y[i]);
        file += line;
      }
      MemoryFileSystem files;
      files.Put("pairs.dat", file + "-1e36\r\n");
      const std::string fast = Outcome(kRankpairDeliverable, files);
      const std::string slow = Outcome(reference, files);
      ASSERT_EQ(fast, slow) << c.name << ", n = " << n;
      reports += fast.starts_with("failure: ") ? 0 : 1;
    }
  }
  EXPECT_GT(reports, 50) << "most of these runs write a report";
}

}  // namespace
}  // namespace pairstat
