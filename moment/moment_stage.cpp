#include "moment/moment_stage.h"

#include "core/extended.h"
#include "core/x87_extended.h"

namespace pairstat {

namespace {

// The stage in the arithmetic `Real`: Extended (MPFR) or X87Extended, which
// give the same bits.
template <class Real>
ReportValues MomentSummaryIn(TParallelTable& table, int n) {
  // Step 1: the sums, stored after every addition.
  TStoredReal sum_x, sum_y;
  for (int i = 1; i <= n; ++i) {
    sum_x = TStoredReal(Real(sum_x) + table.X(i));
    sum_y = TStoredReal(Real(sum_y) + table.Y(i));
  }
  // Step 2: the means.
  const TStoredReal mean_x(Real(sum_x) / n);
  const TStoredReal mean_y(Real(sum_y) / n);
  // Step 3: deviations from the stored means, in a second pass.
  TStoredReal sxx, syy, sxy;
  for (int i = 1; i <= n; ++i) {
    const Real dx = Real(table.X(i)) - mean_x;
    const Real dy = Real(table.Y(i)) - mean_y;
    sxx = TStoredReal(Real(sxx) + Square(dx));
    syy = TStoredReal(Real(syy) + Square(dy));
    sxy = TStoredReal(Real(sxy) + dx * dy);
  }
  // Steps 4 to 7: each deviation is the square root of its stored variance.
  const TStoredReal var_x(Real(sxx) / n);
  const TStoredReal sd_x(Sqrt(Real(var_x)));
  const TStoredReal uvar_x(Real(sxx) / (n - 1));
  const TStoredReal usd_x(Sqrt(Real(uvar_x)));
  const TStoredReal var_y(Real(syy) / n);
  const TStoredReal sd_y(Sqrt(Real(var_y)));
  const TStoredReal uvar_y(Real(syy) / (n - 1));
  const TStoredReal usd_y(Sqrt(Real(uvar_y)));
  // Step 8: the product in 64 bits, its root taken before the division.
  const TStoredReal r(Real(sxy) / Sqrt(Real(sxx) * syy));
  return ReportValues{
      .x = {mean_x, usd_x, uvar_x, sd_x, var_x}, .y = {mean_y, usd_y, uvar_y, sd_y, var_y}, .coefficient = r};
}

}  // namespace

ReportValues MomentSummaryPortable(TParallelTable& table, int n) { return MomentSummaryIn<Extended>(table, n); }

ReportValues MomentSummary(TParallelTable& table, int n) {
#if PAIRSTAT_X87
  if (X87RoundsAsExtended()) return MomentSummaryIn<X87Extended>(table, n);
#endif
  return MomentSummaryPortable(table, n);
}

const BodyLayout kMomentLayout{
    .x_labels =
        {
            "平均値(X)          = ",
            "標準偏差(不偏)(X)  = ",
            "分散(不偏)(X)      = ",
            "標準偏差(X)        = ",
            "分散(X)            = ",
        },
    .y_labels =
        {
            "平均値(Y)          = ",
            "標準偏差(不偏)(Y)  = ",
            "分散(不偏)(Y)      = ",
            "標準偏差(Y)        = ",
            "分散(Y)            = ",
        },
    .width = 15,
    .decimals = 5,
    .coefficient_label = "相関係数           = ",
    .coefficient_width = 15,
    .coefficient_decimals = 5,
};

}  // namespace pairstat
