#pragma once

#include <optional>
#include <string>

#include "core/file_access.h"
#include "core/run_driver.h"
#include "tests/support/expect_failure.h"
#include "tests/support/run_callbacks.h"

namespace pairstat::testing_support {

// A stage that reports its first pair (X five times, Y five times) and n as
// the coefficient, so that a report shows which data it came from and the
// run's own steps are what a test sees; no pairs is 0/0, as in both
// deliverables.
inline ReportValues FirstPairStage(TParallelTable& table, int n) {
  if (n == 0) throw RunFailure(FailureKind::kInvalidOperation);
  const TStoredReal x = table.X(1);
  const TStoredReal y = table.Y(1);
  return ReportValues{.x = {x, x, x, x, x}, .y = {y, y, y, y, y}, .coefficient = TStoredReal::Round(n)};
}

inline const BodyLayout kTestLayout{
    .x_labels = {"a(X) = ", "b(X) = ", "c(X) = ", "d(X) = ", "e(X) = "},
    .y_labels = {"a(Y) = ", "b(Y) = ", "c(Y) = ", "d(Y) = ", "e(Y) = "},
    .width = 9,
    .decimals = 2,
    .coefficient_label = "r    = ",
    .coefficient_width = 9,
    .coefficient_decimals = 3,
};
inline const Deliverable<TParallelTable> kTestDeliverable{.StatisticsStage = FirstPairStage, .layout = kTestLayout};

// The message a whole run of the test deliverable on the real files ends
// with; "" when it succeeds. `naming` is how the report's new file is made.
inline std::string DiskRunMessage(const std::string& data, const std::string& report,
                                  NewFileNaming naming = NewFileNaming::kUnnamedWherePossible) {
  QuietCallbacks quiet;
  DiskFileSystem disk(naming);
  const std::optional<Failure> failure = FailureOf([&] { Run(kTestDeliverable, disk, data, report, quiet); });
  return failure ? failure->message() : "";
}

}  // namespace pairstat::testing_support
