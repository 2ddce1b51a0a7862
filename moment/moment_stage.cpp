#include "moment/moment_stage.h"

#include "core/extended.h"

namespace pairstat {

ReportValues MomentSummary(TParallelTable& table, int n) {
  // Step 1: the sums, stored after every addition.
  TStoredReal sum_x, sum_y;
  for (int i = 1; i <= n; ++i) {
    sum_x = TStoredReal(sum_x + table.X(i));
    sum_y = TStoredReal(sum_y + table.Y(i));
  }
  // Step 2: the means.
  const TStoredReal mean_x(sum_x / n);
  const TStoredReal mean_y(sum_y / n);
  // Step 3: deviations from the stored means, in a second pass.
  TStoredReal sxx, syy, sxy;
  for (int i = 1; i <= n; ++i) {
    const Extended dx = table.X(i) - mean_x;
    const Extended dy = table.Y(i) - mean_y;
    sxx = TStoredReal(sxx + Square(dx));
    syy = TStoredReal(syy + Square(dy));
    sxy = TStoredReal(sxy + dx * dy);
  }
  // Steps 4 to 7: each deviation is the square root of its stored variance.
  const TStoredReal var_x(sxx / n);
  const TStoredReal sd_x(Sqrt(var_x));
  const TStoredReal uvar_x(sxx / (n - 1));
  const TStoredReal usd_x(Sqrt(uvar_x));
  const TStoredReal var_y(syy / n);
  const TStoredReal sd_y(Sqrt(var_y));
  const TStoredReal uvar_y(syy / (n - 1));
  const TStoredReal usd_y(Sqrt(uvar_y));
  // Step 8: the product in 64 bits, its root taken before the division.
  const TStoredReal r(sxy / Sqrt(sxx * syy));
  return ReportValues{
      .x = {mean_x, usd_x, uvar_x, sd_x, var_x}, .y = {mean_y, usd_y, uvar_y, sd_y, var_y}, .coefficient = r};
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
