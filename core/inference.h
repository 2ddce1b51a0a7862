#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/run_driver.h"

namespace pairstat {

// What is figured beside a report: the coefficient's test, its interval and,
// for the linear correlation, the fitted line. They are statistics of what the
// run stored (the pairs, or their ranks), summed exactly (a stored value is a
// 40-bit whole number times a power of two) rather than taken from the
// report's rounded r, means and SDs, which only `coefficient` repeats; the
// figures themselves are doubles. A figure that is not defined is NaN or
// absent, and `notes` says why.

// The coefficient's test of independence, two-sided.
struct TestFigures {
  std::string method;
  double statistic = 0;      // t (linear), S = (n³ − n)(1 − ρ)/6 (rank); NaN or ±∞ when not finite
  std::optional<int> df;     // of the Student's t the p value comes from
  double p_value = 0;        // NaN when not defined; below 2^−1022 a subnormal double, 0 only at |r| = 1
  bool exact = false;        // p counted over all n! orders (rank, n ≤ 9, no ties); every other p is approximate
  std::optional<bool> ties;  // whether X or Y holds a tie group (rank only)
  // The t = r √((n − 2)/(1 − r²)) the p value comes from (the linear test, and
  // the rank test with ties); ±∞ on an exact line.
  std::optional<double> t_statistic;
};

// The 95 % interval of the coefficient by Fisher's z.
struct IntervalFigures {
  double level = 0.95;
  double lower = 0;
  double upper = 0;
  std::string method;
};

// The least-squares line y = intercept + slope × x.
struct RegressionFigures {
  double intercept = 0;
  double slope = 0;
  double r_squared = 0;
};

struct InferenceFigures {
  int n = 0;
  double coefficient = 0;
  TestFigures test;
  std::optional<IntervalFigures> interval;      // n ≥ 4
  std::optional<double> exact_p_value;          // rank only, n ≤ 9: the share of orders at least as far
  std::optional<RegressionFigures> regression;  // linear only
  // Plain sentences, one per figure left out or computed another way, then
  // the run's warnings (data cut short by its end value) as their lines; a
  // caller may append its own before showing them.
  std::vector<std::string> notes;
};

// rankpair's figures from a run's ranks: ρ is their correlation from whole
// sums. Without a tie group (the ranks are 1..n) S is the whole number Σ d²
// and the p value twice the smaller tail of S's null distribution at it:
// counted over all n! orders for n ≤ 9, AS 89's Edgeworth series beyond.
// With ties, Student's t with n − 2 degrees of freedom. The interval uses the
// Bonett–Wright standard error √((1 + ρ²/2)/(n − 3)). For n ≤ 9 also the
// exact permutation p, with or without ties, counted in whole quarters.
// Example: ranks of y = x with its first two values swapped give S = 2.
InferenceFigures RankInference(const RunResult& result);

// momentpair's figures from a run's pairs, whose sums n Σx² − (Σx)²,
// n Σy² − (Σy)², n Σxy − Σx Σy are exact: r, Student's t with n − 2 degrees
// of freedom, the interval tanh(atanh r ± z₀.₉₇₅/√(n − 3)) and the
// least-squares line. Points on one exact line give t = ±∞, p = 0 and the
// interval [±1, ±1]; a column whose values are all equal gives no test,
// interval or line (a note says so). Example: (2, 0), (4, −2), (5, −3),
// (6, −4), (7, −5) give r = −1 and t = −∞.
InferenceFigures MomentInference(const RunResult& result);

}  // namespace pairstat
