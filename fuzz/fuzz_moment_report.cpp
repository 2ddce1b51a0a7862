// momentpair's run in memory on arbitrary data files: each input ends in a
// complete, well-formed report or in a failure the run may end with.
#include <cmath>

#include "apps/deliverables.h"
#include "fuzz/report_harness.h"
#include "moment/moment_stage.h"

namespace pairstat::fuzzing {
namespace {

// Values of magnitude 2^-20..2^40 (or 0) keep every step in range: the sums
// stay far below the largest stored value, and a column that is not
// constant has a deviation of at least 2^-60 from its stored mean, whose
// square (2^-120) still stores, so Sxx > 0 and Syy > 0.
bool Moderate(const TParallelTable& table, int n) {
  for (int i = 1; i <= n; ++i) {
    for (const double v : {table.X(i).value(), table.Y(i).value()}) {
      if (v != 0 && (std::fabs(v) < 0x1p-20 || std::fabs(v) > 0x1p40)) return false;
    }
  }
  return true;
}

// The stage through MPFR's arithmetic on the data as read, which the run's
// own must match bit for bit: the kind of its failure, or -1 with its values.
long Portable(const TParallelTable& as_read, int n, ReportValues& values) {
  TParallelTable table = as_read;
  try {
    values = MomentSummaryPortable(table, n);
  } catch (const RunFailure& failure) {
    return static_cast<long>(failure.kind());
  }
  return -1;
}

// The stage reads slots 1..n only, so it has no range failure; 0 pairs make
// 0/0 in the mean and one pair 0/0 in the unbiased variance.
void CheckFailure(FailureKind kind, const TParallelTable& as_read, int n) {
  Require(
      kind == FailureKind::kInvalidOperation || kind == FailureKind::kDivisionByZero || kind == FailureKind::kOverflow,
      "a stage failure it cannot have", static_cast<long>(kind));
  ReportValues unused;
  Require(Portable(as_read, n, unused) == static_cast<long>(kind), "a failure other than MPFR's",
          static_cast<long>(kind));
  if (n <= 1) return Require(kind == FailureKind::kInvalidOperation, "fewer than two pairs without 0/0", n);
  const Extremes x = ExtremesOf(as_read, n, false);
  const Extremes y = ExtremesOf(as_read, n, true);
  Require(!(Moderate(as_read, n) && x.low < x.high && y.low < y.high), "moderate data with spread failed",
          static_cast<long>(kind));
}

// Variances are not negative and the population one, over n, is at most
// the unbiased one, over n − 1, and so are their roots. The mean lies
// between the column's extremes but for the rounding of the running sum:
// at most 2^-40 of a partial sum (below n × the largest magnitude) at each
// of n additions.
void CheckValues(const ReportValues& values, const TParallelTable& as_read, int n) {
  Require(n >= 2, "a report for fewer than two pairs", n);
  ReportValues mpfr;
  Require(Portable(as_read, n, mpfr) == -1, "values where MPFR's arithmetic fails", n);
  for (std::size_t i = 0; i < values.x.size(); ++i) {
    Require(values.x[i] == mpfr.x[i] && values.y[i] == mpfr.y[i], "a value other than MPFR's", static_cast<long>(i));
  }
  Require(values.coefficient == mpfr.coefficient, "a coefficient other than MPFR's", n);
  for (const bool y : {false, true}) {
    const Extremes e = ExtremesOf(as_read, n, y);
    const auto& five = y ? values.y : values.x;
    const double mean = five[0].value(), unbiased_sd = five[1].value(), unbiased_var = five[2].value();
    const double sd = five[3].value(), var = five[4].value();
    Require(0 <= var && var <= unbiased_var && 0 <= sd && sd <= unbiased_sd, "spreads out of order", y);
    const double slack = double(n) * n * 0x1p-39 * std::max(std::fabs(e.low), std::fabs(e.high));
    Require(e.low - slack <= mean && mean <= e.high + slack, "a mean outside its column", y);
  }
}

const ReportTarget<TParallelTable> kTarget{
    .deliverable = kMomentpairDeliverable,
    .label_bytes = 21,
    .check_stage_failure = CheckFailure,
    .check_values = CheckValues,
};

}  // namespace
}  // namespace pairstat::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pairstat::fuzzing::RunInMemory(pairstat::fuzzing::kTarget, data, size);
  return 0;
}
