#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/run_driver.h"

namespace pairstat {

// What is figured beside a report: the coefficient's test, its interval and,
// for the linear correlation, the fitted line. Every input is a value the run
// stored (the report values, the ranks, n), read as a double; the figures
// themselves are doubles. A figure that is not defined is NaN or absent, and
// `notes` says why.

// The coefficient's test of independence, two-sided.
struct TestFigures {
  std::string method;
  double statistic = 0;      // t (linear), S = (n³ − n)(1 − ρ)/6 (rank); NaN or ±∞ when not finite
  std::optional<int> df;     // of the Student's t the p value comes from
  double p_value = 0;        // NaN when not defined
  bool exact = false;        // from the exact null distribution rather than an approximation
  std::optional<bool> ties;  // whether X or Y holds a tie group (rank only)
  // The rank correlation with ties: the t = ρ √((n − 2)/(1 − ρ²)) its p comes from.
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

// rankpair's figures from a run's ranks and coefficient. Without a tie group
// (the ranks are 1..n) the p value is twice the smaller tail of S's null
// distribution at the observed S: counted over all n! orders for n ≤ 9,
// AS 89's Edgeworth series beyond. With ties, Student's t with n − 2 degrees
// of freedom. The interval uses the Bonett–Wright standard error
// √((1 + ρ²/2)/(n − 3)). For n ≤ 9 also the exact permutation p, with or
// without ties, counted in whole quarters.
InferenceFigures RankInference(const RunResult& result);

// momentpair's figures from a run's report values: Student's t with n − 2
// degrees of freedom, the interval tanh(atanh r ± z₀.₉₇₅/√(n − 3)) and the
// line with slope r × SdY / SdX through the means.
InferenceFigures MomentInference(const RunResult& result);

}  // namespace pairstat
