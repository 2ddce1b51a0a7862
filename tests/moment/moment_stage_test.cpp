#include "moment/moment_stage.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/cp932.h"
#include "core/extended.h"
#include "core/format_fixed.h"
#include "core/x87_extended.h"
#include "tests/support/expect_failure.h"
#include "tests/support/stored_values.h"

namespace pairstat {
namespace {

// The values a data file with these tokens would give.
TParallelTable TableOf(const std::vector<std::pair<std::string, std::string>>& pairs) {
  TParallelTable table;
  int slot = 0;
  for (const auto& [x, y] : pairs) {
    ++slot;
    table.X(slot) = testing_support::D(x);
    table.Y(slot) = testing_support::D(y);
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
  padded.reserve(texts.size());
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
       {"2.00000", "1.00000", "1.00000", "0.81650", "0.66667", "4.00000", "2.00000", "4.00000", "1.63299", "2.66667",
        "1.00000"}},
      {"falling_line",
       {{"1", "3"}, {"2", "2"}, {"3", "1"}},
       {"2.00000", "1.00000", "1.00000", "0.81650", "0.66667", "2.00000", "1.00000", "1.00000", "0.81650", "0.66667",
        "-1.00000"}},
      {"two_pairs_unbiased_twice_population",
       {{"1", "10"}, {"3", "30"}},
       {"2.00000", "1.41421", "2.00000", "1.00000", "1.00000", "20.00000", "14.14214", "200.00000", "10.00000",
        "100.00000", "1.00000"}},
      // The stored mean of 0.9 differs from the stored 0.9 in its last bits,
      // so the spreads are tiny but not zero and r is computed.
      {"constant_x_with_inexact_mean",
       {{"0.9", "1"}, {"0.9", "2"}, {"0.9", "3"}},
       {"0.90000", "0.00000", "0.00000", "0.00000", "0.00000", "2.00000", "1.00000", "1.00000", "0.81650", "0.66667",
        "0.00000"}},
      // Deviations of 1e-19 still square to stored values: the run completes.
      {"tiny_x_that_still_square",
       {{"1e-19", "1"}, {"2e-19", "2"}, {"3e-19", "3"}},
       {"0.00000", "0.00000", "0.00000", "0.00000", "0.00000", "2.00000", "1.00000", "1.00000", "0.81650", "0.66667",
        "1.00000"}},
  };
  for (const auto& c : cases) {
    TParallelTable table = TableOf(c.pairs);
    const ReportValues values = MomentSummary(table, static_cast<int>(c.pairs.size()));
    EXPECT_EQ(Shown(values), Padded(c.shown)) << c.name;
  }
}

// Every named quantity as stored, in hex. Each table was picked because
// leaving out one store, or adding one, changes some of these bits: the sums
// or the sums of squares kept in 64 bits and stored once, the deviations taken
// from the unstored means, the deviations or their products stored, a standard
// deviation taken from the unstored variance, and in r the product Sxx × Syy
// or its root stored before the division. The values come from an exact model
// of the same rules (tests/apps/reference_model.py), not from this code.
TEST(MomentSummary, StoresEachNamedQuantity) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> pairs;
    // mean, unbiased sd, unbiased var, sd, var of X, the same of Y, r
    std::array<double, 11> stored;
  } cases[] = {
      {"five_pairs_a",
       {{"81.7", "5.37"}, {"71.2", "6.65"}, {"52.9", "0.32"}, {"46.2", "4.05"}, {"22.9", "6.92"}},
       {0x1.b7d70a3d70000p+5, 0x1.6d8562feda000p+4, 0x1.04f2d0e55e000p+9, 0x1.46ee94d7e8000p+4, 0x1.a184816efc000p+8,
        0x1.2a5e353f7e000p+2, 0x1.57567102a8000p+1, 0x1.cc78c0053e000p+2, 0x1.33172da982000p+1, 0x1.7060999dcc000p+2,
        -0x1.cb219fd4c8000p-6}},
      {"five_pairs_b",
       {{"90.9", "7.89"}, {"50.1", "1.07"}, {"13.9", "3.29"}, {"59.4", "0.41"}, {"56.5", "4.17"}},
       {0x1.b147ae147c000p+5, 0x1.b7a4f520f8000p+4, 0x1.7983958108000p+9, 0x1.893ad9126e000p+4, 0x1.2e02de00d4000p+9,
        0x1.aed916872c000p+1, 0x1.7b5292ca6a000p+1, 0x1.1906cca2da000p+3, 0x1.5346c27a0c000p+1, 0x1.c1a47a9e2a000p+2,
        0x1.0357d6d0de000p-1}},
      {"four_pairs",
       {{"40.1", "0.66"}, {"32.1", "9.36"}, {"40.9", "3.25"}, {"6.5", "9.94"}},
       {0x1.de66666666000p+4, 0x1.01918b0eb6000p+4, 0x1.03258bf25a000p+8, 0x1.be1f2cc8a8000p+3, 0x1.84b851eb86000p+7,
        0x1.735c28f5c4000p+2, 0x1.24ab027c58000p+2, 0x1.4e968fe7fa000p+4, 0x1.faea75a00c000p+1, 0x1.f5e1d7dbf6000p+3,
        -0x1.8903463c70000p-1}},
      {"four_pairs_wide_y",
       {{"65.6", "86.829"}, {"30.2", "11.14"}, {"51.2", "59.944"}, {"0.5", "85.827"}},
       {0x1.2700000000000p+5, 0x1.c45cc1d520000p+4, 0x1.8fabd70a3e000p+9, 0x1.87c1dc9062000p+4, 0x1.2bc0e147ae000p+9,
        0x1.e77ae147b0000p+5, 0x1.1b9eadd03e000p+5, 0x1.3a3836a56a000p+10, 0x1.eb3e74f90e000p+4, 0x1.d75451f81e000p+9,
        0x1.aa795a8a4c000p-5}},
      {"three_pairs",
       {{"6.2", "63.809"}, {"47.7", "23.289"}, {"81.7", "89.402"}},
       {0x1.699999999a000p+5, 0x1.2e7f0c4502000p+5, 0x1.656ffffffe000p+10, 0x1.edf96f8bce000p+4, 0x1.dc95555552000p+9,
        0x1.d6aaaaaaaa000p+5, 0x1.0ab0792886000p+5, 0x1.15d3356f06000p+10, 0x1.b3807b6460000p+4, 0x1.726ef1e95e000p+9,
        0x1.524a09b4a8000p-2}},
  };
  constexpr const char* kNames[] = {"MeanX", "USdX",  "UVarX", "SdX",  "VarX", "MeanY",
                                    "USdY",  "UVarY", "SdY",   "VarY", "r"};
  for (const auto& c : cases) {
    TParallelTable table = TableOf(c.pairs);
    const ReportValues values = MomentSummary(table, static_cast<int>(c.pairs.size()));
    std::array<double, 11> actual{};
    for (int k = 0; k < 5; ++k) {
      actual[k] = values.x[k].value();
      actual[k + 5] = values.y[k].value();
    }
    actual[10] = values.coefficient.value();
    for (std::size_t k = 0; k < actual.size(); ++k) {
      EXPECT_EQ(actual[k], c.stored[k]) << c.name << " " << kNames[k] << ": expected " << std::hexfloat << c.stored[k]
                                        << " (" << std::defaultfloat << c.stored[k] << "), actual " << std::hexfloat
                                        << actual[k] << " (" << std::defaultfloat << actual[k] << ")";
    }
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
    const int n = static_cast<int>(c.pairs.size());
    EXPECT_EQ(testing_support::FailureOf([&] { MomentSummary(table, n); }), c.kind) << c.name;
    EXPECT_EQ(testing_support::FailureOf([&] { MomentSummaryPortable(table, n); }), c.kind) << c.name << ", MPFR";
  }
}

// What a stage run comes to: the eleven values' bits, or its failure.
std::string OutcomeOf(ReportValues (*stage)(TParallelTable&, int), TParallelTable& table, int n) {
  try {
    const ReportValues v = stage(table, n);
    std::string bits;
    for (TStoredReal x : v.x) bits += std::to_string(std::bit_cast<std::uint64_t>(x.value())) + " ";
    for (TStoredReal y : v.y) bits += std::to_string(std::bit_cast<std::uint64_t>(y.value())) + " ";
    return bits + std::to_string(std::bit_cast<std::uint64_t>(v.coefficient.value()));
  } catch (const RunFailure& failure) {
    return "failure " + std::to_string(static_cast<int>(failure.kind()));
  }
}

// The stage as it runs (in the x87 unit's registers in a build with that
// path) against the same stage through MPFR, on random tables: values of every
// magnitude, of one magnitude, nearly equal (deviations that cancel),
// small integers with ties, tiny values whose squares store as zero, and
// values near the top of the range, whose sums overflow. Every value, bit
// for bit, and every failure is the same.
TEST(MomentSummary, SameBitsAsPortablePath) {
  if (!kHasX87) GTEST_SKIP() << "this build has no x87 path (PAIRSTAT_X87 is off): the stage is MPFR's";
  std::mt19937_64 random(20261222);
  const auto stored = [&](int low, int high) {
    const auto top41 = (std::uint64_t{1} << 40) | (random() & ((std::uint64_t{1} << 40) - 1));
    const int exponent = std::uniform_int_distribution<int>(low, high)(random);
    return TStoredReal::FromTop41((random() & 1) != 0, top41, exponent - 40);
  };
  const std::function<TStoredReal()> kinds[] = {
      [&] { return stored(-128, 126); },
      [&] { return stored(10, 12); },
      [&] { return TStoredReal(Extended(stored(20, 20)) * Extended(1e-9) + 1000000); },
      [&] { return TStoredReal(Extended(std::uniform_int_distribution<int>(-5, 5)(random))); },
      [&] { return stored(-128, -120); },
      [&] { return stored(120, 126); },
  };
  int compared = 0;
  for (const auto& kind : kinds) {
    for (const int n : {2, 3, 10, 100, 999}) {
      for (int round = 0; round < 20; ++round) {
        TParallelTable table;
        for (int i = 1; i <= n; ++i) {
          table.X(i) = kind();
          table.Y(i) = round % 2 == 0 ? kind() : stored(-10, 10);
        }
        const std::string mpfr = OutcomeOf(MomentSummaryPortable, table, n);
        EXPECT_EQ(OutcomeOf(MomentSummary, table, n), mpfr) << "kind " << (&kind - kinds) << ", n = " << n;
        compared += mpfr.rfind("failure", 0) != 0;
      }
    }
  }
  EXPECT_GT(compared, 300) << "too few tables came to values";
}

// Tables whose running sums land on a point halfway between two stored
// values or one unit of the 64-bit sum's last bit either side of it (where
// the nearest double is that point, and only the 64 bits can tell), and
// whose squares land just below the smallest stored value (stored as zero,
// Sxx = 0) or on it. The stage as it runs against MPFR's, and for two pairs
// the mean of X worked out by hand: the stored sum, halved.
TEST(MomentSummary, SumsAtHalfwayPointsAndRangeEndsAsPortablePath) {
  const struct {
    const char* name;
    std::vector<std::pair<double, double>> pairs;
    double mean_x;  // 0: not checked
  } cases[] = {
      {"sum_halfway_goes_away", {{1, 1}, {0x1p-40, 2}}, 0.5 + 0x1p-40},
      {"sum_a_unit_below_halfway", {{1, 1}, {0x1p-40 - 0x1p-63, 2}}, 0.5},
      {"sum_a_unit_above_halfway", {{1, 1}, {0x1p-40 + 0x1p-63, 2}}, 0.5 + 0x1p-40},
      {"negative_sum_a_unit_below_halfway", {{-1, 1}, {-0x1p-40 + 0x1p-63, 2}}, -0.5},
      {"negative_sum_a_unit_above_halfway", {{-1, 1}, {-0x1p-40 - 0x1p-63, 2}}, -0.5 - 0x1p-40},
      {"third_sum_a_unit_below_halfway", {{1, 1}, {0x1p-39, 2}, {0x1p-40 - 0x1p-63, 3}}, 0},
      // Deviations of ±1.5 × 2^-65: squares of 1.125 × 2^-129, stored as zero.
      {"squares_below_the_smallest", {{0, 1}, {0x1.8p-64, 2}}, 0},
      // Deviations of ±2^-64: squares of 2^-128, the smallest stored value.
      {"squares_at_the_smallest", {{0, 1}, {0x1p-63, 2}}, 0},
  };
  for (const auto& c : cases) {
    TParallelTable table;
    int n = 0;
    for (const auto& [x, y] : c.pairs) {
      ++n;
      table.X(n) = testing_support::S(x);
      table.Y(n) = testing_support::S(y);
      ASSERT_EQ(table.X(n).value(), x) << c.name << ": not a stored value";
    }
    EXPECT_EQ(OutcomeOf(MomentSummary, table, n), OutcomeOf(MomentSummaryPortable, table, n)) << c.name;
    if (c.mean_x != 0) {
      EXPECT_EQ(MomentSummary(table, n).x[0].value(), c.mean_x) << c.name;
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
    EXPECT_TRUE(FixedTextCp932(label).has_value()) << label << ": written as a fixed text made at build time";
  }
}

}  // namespace
}  // namespace pairstat
