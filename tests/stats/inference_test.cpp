// RankInference and MomentInference on runs made by hand: every figure
// against R's for the same stored values, at the limits of n, on an exact
// line, on a column without spread and with ties, and the notes that say
// what is left out. The runs the program refuses (a column of one value) are
// here too: the figures hold up for them anyway.
#include "stats/inference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

namespace pairstat {
namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();  // no such figure
constexpr double kInf = std::numeric_limits<double>::infinity();

const std::string kRankTiesNote = "同順位があるため、p 値は t 近似 (自由度 n − 2) です";
const std::string kNoIntervalNote = "n が 4 未満のため、信頼区間はありません";
const std::string kNotCountedNote = "n が 9 を超えるため、正確な並べ替え p 値は数えません";

// Average ranks 1..n of `values`, tied values sharing the mean of their
// places, as R's rank() gives them and a stage stores them.
std::vector<double> AverageRanks(const std::vector<double>& values) {
  std::vector<std::size_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  std::vector<double> ranks(values.size());
  for (std::size_t s = 0; s < order.size();) {
    std::size_t e = s;
    while (e + 1 < order.size() && values[order[e + 1]] == values[order[s]]) ++e;
    for (std::size_t i = s; i <= e; ++i) ranks[order[i]] = static_cast<double>(s + e + 2) / 2;
    s = e + 1;
  }
  return ranks;
}

// A run of the pairs (x, y) as a stage leaves it: the stored pairs, their
// ranks and the report's coefficient (`coefficient`, which the figures
// repeat as they are given it).
RunResult RunOf(const std::vector<double>& x, const std::vector<double>& y, double coefficient = 0.5) {
  RunResult result;
  const std::vector<double> rank_x = AverageRanks(x), rank_y = AverageRanks(y);
  for (std::size_t i = 0; i < x.size(); ++i) {
    result.pairs.push_back({TStoredReal::Round(x[i]), TStoredReal::Round(y[i])});
    result.ranks.push_back({TStoredReal::Round(rank_x[i]), TStoredReal::Round(rank_y[i])});
  }
  result.values.coefficient = TStoredReal::Round(coefficient);
  return result;
}

// A figure against R's: NaN where R's is NaN (kNone), the same infinity,
// otherwise within 1e-9 of R's, relative (absolute for R's 0).
void ExpectFigure(double got, double expected, const char* what) {
  SCOPED_TRACE(what);
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(got)) << got;
  } else if (std::isinf(expected)) {
    EXPECT_EQ(got, expected);
  } else {
    EXPECT_LE(std::fabs(got - expected), 1e-9 * std::fabs(expected) + (expected == 0 ? 1e-300 : 0))
        << "got " << got << ", R " << expected;
  }
}

// The interval, absent where `lower` is kNone.
void ExpectInterval(const InferenceFigures& f, double lower, double upper, const char* method) {
  if (std::isnan(lower)) {
    EXPECT_FALSE(f.interval.has_value());
    return;
  }
  ASSERT_TRUE(f.interval.has_value());
  EXPECT_EQ(f.interval->level, 0.95);
  EXPECT_EQ(f.interval->method, method);
  ExpectFigure(f.interval->lower, lower, "lower");
  ExpectFigure(f.interval->upper, upper, "upper");
}

// rankpair's figures. Made with R 4.2, for each x, y (options(digits = 17)):
//   n <- length(x); s <- cor.test(x, y, method = "spearman"); rho <- s$estimate; s$statistic; s$p.value
//   tanh(atanh(rho) + c(-1, 1) * qnorm(0.975) * sqrt((1 + rho^2 / 2) / (n - 3)))      (n ≥ 4)
//   rho * sqrt((n - 2) / (1 - rho^2))                                                 (ties)
// and the exact permutation p (n ≤ 9) over all n! orders of the centred ranks:
//   perms <- function(v) if (length(v) <= 1) list(v) else
//     do.call(c, lapply(seq_along(v), function(i) lapply(perms(v[-i]), function(p) c(v[i], p))))
//   cx <- 2 * rank(x) - n - 1; cy <- 2 * rank(y) - n - 1; t0 <- abs(sum(cx * cy))
//   mean(sapply(perms(cy), function(p) abs(sum(cx * p))) >= t0)
// Without ties R's p for n ≤ 9 is the exact count and beyond it AS 89's
// series; with ties it is Student's t with n − 2 degrees of freedom. At
// n = 2 R's S, 2e-16, is its rounding of ρ = 1: S is 0.
struct RankCase {
  const char* name;
  std::vector<double> x, y;
  double s, p;
  bool exact, ties;
  double t;  // kNone without ties
  double lower, upper, exact_p;
  std::vector<std::string> notes;
};

// clang-format off
const RankCase kRankCases[] = {
    // name, x, y, S, p, exact, ties, t, interval, exact p, notes
    {"two", {1, 2}, {1, 2}, 0, 1, true, false, kNone, kNone, kNone, 1, {kNoIntervalNote}},
    {"three", {1, 2, 3}, {1, 3, 2}, 2, 1, true, false, kNone, kNone, kNone, 1, {kNoIntervalNote}},
    {"four", {1, 2, 3, 4}, {2, 1, 4, 3}, 4, 0.41666666666666669, true, false, kNone,
     -0.89287313511715549, 0.99295057921945018, 0.41666666666666669, {}},
    {"nine", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {2, 1, 4, 3, 6, 5, 8, 9, 7}, 12, 0.0020282186948853615, true, false,
     kNone, 0.48061047491189612, 0.98433052512955310, 0.0020282186948853615, {}},
    {"ten", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {3, 1, 2, 5, 4, 8, 6, 7, 10, 9}, 16, 0.0008802249947541434, false,
     false, kNone, 0.54374863662745121, 0.98258255843396214, kNone, {kNotCountedNote}},
    {"ties", {1, 2, 2, 3, 4, 5}, {1, 3, 2, 2, 5, 4}, 6.691176470588239056, 0.051329063199674334, false, true,
     2.7508597780419533, -0.17804813739092654, 0.98453257351972723, 0.063888888888888884, {kRankTiesNote}},
    // ρ = 1 with ties: t is infinite and p is 0; the interval shrinks to 1.
    {"ties_on_a_line", {1, 2, 2, 3}, {5, 6, 6, 7}, 0, 0, false, true, kInf, 1, 1, 0.16666666666666666,
     {kRankTiesNote, "|ρ| = 1 のため、t は無限大です"}},
};
// clang-format on

// Cases are named by their name in the test's output.
void PrintTo(const RankCase& c, std::ostream* out) { *out << c.name; }

class RankInferenceAgainstR : public testing::TestWithParam<RankCase> {};

TEST_P(RankInferenceAgainstR, FiguresAreRs) {
  const RankCase& c = GetParam();
  const InferenceFigures f = RankInference(RunOf(c.x, c.y, 0.75));
  EXPECT_EQ(f.n, static_cast<int>(c.x.size()));
  EXPECT_EQ(f.coefficient, 0.75);  // the report's, as the run gives it
  ExpectFigure(f.test.statistic, c.s, "S");
  ExpectFigure(f.test.p_value, c.p, "p");
  EXPECT_EQ(f.test.exact, c.exact);
  EXPECT_EQ(f.test.ties, c.ties);
  if (c.ties) {
    EXPECT_EQ(f.test.df, static_cast<int>(c.x.size()) - 2);
    ASSERT_TRUE(f.test.t_statistic.has_value());
    ExpectFigure(*f.test.t_statistic, c.t, "t");
    EXPECT_EQ(f.test.method, "Spearman's rank correlation rho, Student's t with n - 2 degrees of freedom");
  } else {
    EXPECT_FALSE(f.test.df.has_value());
    EXPECT_FALSE(f.test.t_statistic.has_value());
    EXPECT_EQ(f.test.method, c.exact ? "Spearman's rank correlation rho, exact count of all n! orders"
                                     : "Spearman's rank correlation rho, Edgeworth series for S (AS 89)");
  }
  ExpectInterval(f, c.lower, c.upper, "Fisher's z with the Bonett-Wright standard error");
  if (std::isnan(c.exact_p)) {
    EXPECT_FALSE(f.exact_p_value.has_value());
  } else {
    ASSERT_TRUE(f.exact_p_value.has_value());
    ExpectFigure(*f.exact_p_value, c.exact_p, "exact p");
  }
  EXPECT_FALSE(f.regression.has_value());
  EXPECT_EQ(f.notes, c.notes);
}

INSTANTIATE_TEST_SUITE_P(Runs, RankInferenceAgainstR, testing::ValuesIn(kRankCases),
                         [](const testing::TestParamInfo<RankCase>& param) { return std::string(param.param.name); });

// A column of one rank (which a run refuses) gives no test, no interval and
// no count, and says so; the ties are still told.
TEST(RankInference, ColumnOfOneRankHasNoTest) {
  const InferenceFigures f = RankInference(RunOf({4, 4, 4}, {1, 2, 3}));
  EXPECT_TRUE(std::isnan(f.test.statistic));
  EXPECT_TRUE(std::isnan(f.test.p_value));
  EXPECT_EQ(f.test.ties, true);
  EXPECT_FALSE(f.interval.has_value());
  EXPECT_FALSE(f.exact_p_value.has_value());
  EXPECT_EQ(f.notes, std::vector<std::string>{"順位がすべて等しい列があるため、検定と信頼区間はありません"});
}

// momentpair's figures. Made with R 4.2, for each x, y (options(digits = 17)):
//   p <- cor.test(x, y); p$statistic; p$p.value; p$conf.int     (n ≥ 3; the interval n ≥ 4)
//   coef(lm(y ~ x)); summary(lm(y ~ x))$r.squared
// On the exact line R's r, from its sums, is −1 + 2e-16, so its t of −8.2e7
// and p of 4e-24 are rounding: here r is exactly −1, t is −∞ and p is 0.
struct MomentCase {
  const char* name;
  std::vector<double> x, y;
  double t, p, lower, upper, intercept, slope, r_squared;
  std::vector<std::string> notes;
};

// clang-format off
const MomentCase kMomentCases[] = {
    // name, x, y, t, p, interval, intercept, slope, r², notes
    {"two", {1, 3}, {2, 5}, kNone, kNone, kNone, kNone, 0.5, 1.5, 1,
     {"n が 3 未満のため、検定はありません", kNoIntervalNote}},
    {"three", {1, 2, 4}, {1, 3, 2}, 0.34641016151377546, 0.78770438499034345, kNone, kNone, 1.5, 0.21428571428571402,
     0.107142857142857, {kNoIntervalNote}},
    {"four", {1, 2, 3, 4}, {2, 1, 4, 3}, 1.06066017177982164, 0.4, -0.85293256469471812, 0.99012771079969442, 1,
     0.6, 0.36, {}},
    {"six", {1, 2, 3, 4, 5, 6}, {2, 1, 4, 3, 7, 5}, 2.592701420614248686, 0.060511403362756552,
     -0.055305159673339502, 0.976114580115342578, 0.46666666666666606, 0.91428571428571448, 0.62693877551020405, {}},
    {"exact_line", {1, 2, 3, 4, 5}, {1, -1, -3, -5, -7}, -kInf, 0, -1, -1, 3, -2, 1,
     {"点がすべて一直線上にあるため (|r| = 1)、t は無限大です"}},
};
// clang-format on

void PrintTo(const MomentCase& c, std::ostream* out) { *out << c.name; }

class MomentInferenceAgainstR : public testing::TestWithParam<MomentCase> {};

TEST_P(MomentInferenceAgainstR, FiguresAreRs) {
  const MomentCase& c = GetParam();
  const InferenceFigures f = MomentInference(RunOf(c.x, c.y, 0.75));
  const int n = static_cast<int>(c.x.size());
  EXPECT_EQ(f.n, n);
  EXPECT_EQ(f.coefficient, 0.75);
  EXPECT_EQ(f.test.method, "Pearson's product-moment correlation, Student's t with n - 2 degrees of freedom");
  ExpectFigure(f.test.statistic, c.t, "t");
  ExpectFigure(f.test.p_value, c.p, "p");
  if (n >= 3) {
    EXPECT_EQ(f.test.df, n - 2);
    ASSERT_TRUE(f.test.t_statistic.has_value());
    EXPECT_EQ(*f.test.t_statistic, f.test.statistic);
  } else {
    EXPECT_FALSE(f.test.df.has_value());
    EXPECT_FALSE(f.test.t_statistic.has_value());
  }
  EXPECT_FALSE(f.test.exact);
  EXPECT_FALSE(f.test.ties.has_value());
  ExpectInterval(f, c.lower, c.upper, "Fisher's z");
  EXPECT_FALSE(f.exact_p_value.has_value());
  ASSERT_TRUE(f.regression.has_value());
  ExpectFigure(f.regression->intercept, c.intercept, "intercept");
  ExpectFigure(f.regression->slope, c.slope, "slope");
  ExpectFigure(f.regression->r_squared, c.r_squared, "r²");
  EXPECT_EQ(f.notes, c.notes);
}

INSTANTIATE_TEST_SUITE_P(Runs, MomentInferenceAgainstR, testing::ValuesIn(kMomentCases),
                         [](const testing::TestParamInfo<MomentCase>& param) { return std::string(param.param.name); });

// A column without spread (X, Y or both) gives no test, no interval and no
// line, and the note names the column.
struct FlatCase {
  const char* name;
  std::vector<double> x, y;
  const char* note;
};

const FlatCase kFlatCases[] = {
    {"x", {2, 2, 2, 2}, {1, 2, 3, 5}, "X の値がすべて等しいため、検定、信頼区間、回帰直線はありません"},
    {"y", {1, 2, 3, 5}, {0.25, 0.25, 0.25, 0.25}, "Y の値がすべて等しいため、検定、信頼区間、回帰直線はありません"},
    {"both", {7, 7, 7}, {-3, -3, -3}, "X と Y の値がすべて等しいため、検定、信頼区間、回帰直線はありません"},
};

void PrintTo(const FlatCase& c, std::ostream* out) { *out << c.name; }

class MomentInferenceWithoutSpread : public testing::TestWithParam<FlatCase> {};

TEST_P(MomentInferenceWithoutSpread, HasNoTestIntervalOrLine) {
  const FlatCase& c = GetParam();
  const InferenceFigures f = MomentInference(RunOf(c.x, c.y));
  EXPECT_TRUE(std::isnan(f.test.statistic));
  EXPECT_TRUE(std::isnan(f.test.p_value));
  EXPECT_FALSE(f.test.df.has_value());
  EXPECT_FALSE(f.interval.has_value());
  EXPECT_FALSE(f.regression.has_value());
  EXPECT_EQ(f.notes, std::vector<std::string>{c.note});
}

INSTANTIATE_TEST_SUITE_P(Columns, MomentInferenceWithoutSpread, testing::ValuesIn(kFlatCases),
                         [](const testing::TestParamInfo<FlatCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace pairstat
