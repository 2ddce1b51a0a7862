#include "core/inference.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/boost_math.h"
#include "core/null_distribution.h"
#include "core/run_failure.h"

namespace pairstat {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kLevel = 0.95;

// Two-sided p of Student's t with `df` degrees of freedom (df ≥ 1).
double TwoSidedT(double t, int df) {
  if (std::isnan(t)) return kNaN;
  if (std::isinf(t)) return 0;
  const boost::math::students_t_distribution<double> student(df);
  return std::min(1.0, 2 * boost::math::cdf(boost::math::complement(student, std::fabs(t))));
}

// tanh(atanh r ± h) with h = z₀.₉₇₅ × se, as (r ± tanh h)/(1 ± r tanh h), the
// same by the addition rule of tanh; at r = ±1 the interval shrinks to ±1.
IntervalFigures FisherInterval(double r, double standard_error, const char* method) {
  IntervalFigures interval{.level = kLevel, .lower = r, .upper = r, .method = method};
  if (std::fabs(r) < 1) {
    const double h =
        std::tanh(boost::math::quantile(boost::math::normal_distribution<double>(), (1 + kLevel) / 2) * standard_error);
    interval.lower = (r - h) / (1 - r * h);
    interval.upper = (r + h) / (1 + r * h);
  }
  return interval;
}

// A rank as a doubled, centred whole number: 2 × rank − (n + 1) (a rank is
// a whole or half number, so its double is exact).
int Centred(TStoredReal rank, int n) { return static_cast<int>(2 * rank.value()) - (n + 1); }

double RootOf(double a, double b) { return std::sqrt(a / b); }

}  // namespace

InferenceFigures RankInference(const RunResult& result) {
  InferenceFigures f;
  const int n = static_cast<int>(result.ranks.size());
  const double rho = result.values.coefficient.value();
  f.n = n;
  f.coefficient = rho;
  // The sums below stay whole: (n³ − n)/3 ≤ 3.3e8 for n ≤ 999.
  std::vector<int> c(static_cast<std::size_t>(n)), d(static_cast<std::size_t>(n));
  long sum_cc = 0, sum_dd = 0, cross = 0;
  for (int i = 0; i < n; ++i) {
    c[i] = Centred(result.ranks[i].x, n);
    d[i] = Centred(result.ranks[i].y, n);
    sum_cc += static_cast<long>(c[i]) * c[i];
    sum_dd += static_cast<long>(d[i]) * d[i];
    cross += static_cast<long>(c[i]) * d[i];
  }
  // Averaging ranks lowers their sum of squares, so 1..n has the largest.
  const long untied = (static_cast<long>(n) * n * n - n) / 3;
  const bool ties = sum_cc != untied || sum_dd != untied;
  const double cube = static_cast<double>(n) * n * n - n;
  f.test.statistic = cube * (1 - rho) / 6;
  f.test.ties = ties;
  // The orders at least as far out as the observed T on either side; at
  // T = 0 that is every order (and S is at its mean: p = 1 either way).
  std::optional<OrderTails> counted;
  const long far = std::labs(cross);
  if (n <= kCountedOrderLimit) {
    counted = far == 0 ? OrderTails{} : CountOrderTails(c, d, far, -far);
  }
  if (!ties) {
    // S = Σ d² = ((n³ − n)/3 − T)/2 exactly, an even whole number.
    const long s = (untied - cross) / 2;
    const bool upper = static_cast<double>(s) > cube / 6;
    double tail = 0;
    if (counted) {
      // S ≥ s exactly when T ≤ (n³ − n)/3 − 2s = T₀, and S ≤ s when T ≥ T₀.
      const std::uint64_t count = upper ? counted->at_most : counted->at_least;
      tail = far == 0 ? 1 : static_cast<double>(count) / static_cast<double>(counted->orders);
      f.test.method = "Spearman's rank correlation rho, S's exact null distribution (AS 89)";
      f.test.exact = true;
    } else {
      tail =
          upper ? EdgeworthTail(n, static_cast<double>(s), true) : EdgeworthTail(n, static_cast<double>(s + 2), false);
      f.test.method = "Spearman's rank correlation rho, Edgeworth series for S (AS 89)";
    }
    f.test.p_value = std::min(1.0, 2 * tail);
  } else {
    // Ties leave at least three pairs: two would make a column of one group.
    const double t = n >= 3 ? (std::fabs(rho) < 1 ? rho * RootOf(n - 2, 1 - rho * rho) : rho * kInfinity) : kNaN;
    f.test.method = "Spearman's rank correlation rho, t approximation with n - 2 degrees of freedom";
    f.test.df = n - 2;
    f.test.t_statistic = t;
    f.test.p_value = n >= 3 ? TwoSidedT(t, n - 2) : kNaN;
    f.notes.emplace_back("同順位があるため、p 値は t 近似 (自由度 n − 2) です");
    if (std::isinf(t)) f.notes.emplace_back("|ρ| = 1 のため、t は無限大です");
  }
  if (n >= 4) {
    f.interval = FisherInterval(rho, std::sqrt((1 + rho * rho / 2) / (n - 3)),
                                "Fisher's z with the Bonett-Wright standard error");
  } else {
    f.notes.emplace_back("n が 4 未満のため、信頼区間はありません");
  }
  if (counted) {
    f.exact_p_value =
        far == 0 ? 1 : static_cast<double>(counted->at_least + counted->at_most) / static_cast<double>(counted->orders);
  } else {
    f.notes.emplace_back("n が 9 を超えるため、正確な並べ替え p 値は数えません");
  }
  for (const FileNote& warning : result.warnings) f.notes.push_back(WarningLine(warning));
  return f;
}

InferenceFigures MomentInference(const RunResult& result) {
  InferenceFigures f;
  const int n = static_cast<int>(result.pairs.size());
  const double r = result.values.coefficient.value();
  f.n = n;
  f.coefficient = r;
  f.test.method = "Pearson's product-moment correlation, Student's t with n - 2 degrees of freedom";
  f.test.exact = true;
  if (n >= 3) {
    f.test.df = n - 2;
    f.test.statistic = std::fabs(r) < 1 ? r * RootOf(n - 2, 1 - r * r) : r * kInfinity;
    f.test.p_value = TwoSidedT(f.test.statistic, n - 2);
    if (std::isinf(f.test.statistic)) f.notes.emplace_back("|r| = 1 のため、t は無限大です");
  } else {
    f.test.statistic = kNaN;
    f.test.p_value = kNaN;
    f.notes.emplace_back("n が 3 未満のため、検定はありません");
  }
  if (n >= 4) {
    f.interval = FisherInterval(r, 1 / std::sqrt(n - 3.0), "Fisher's z");
  } else {
    f.notes.emplace_back("n が 4 未満のため、信頼区間はありません");
  }
  const double slope = r * result.values.y[1].value() / result.values.x[1].value();
  f.regression = RegressionFigures{
      .intercept = result.values.y[0].value() - slope * result.values.x[0].value(),
      .slope = slope,
      .r_squared = r * r,
  };
  for (const FileNote& warning : result.warnings) f.notes.push_back(WarningLine(warning));
  return f;
}

}  // namespace pairstat
