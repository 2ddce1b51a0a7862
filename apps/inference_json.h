#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/inference.h"
#include "core/run_driver.h"
#include "core/run_failure.h"

namespace pairstat {

enum class JsonProgram { kRankpair, kMomentpair };

// One JSON object (UTF-8, names in a fixed order) with what a run of
// `program` on `data` left and the figures beside it: "program", "data",
// "report" (or null), "n", "x" and "y" (the five report values of each by
// name), "coefficient" (the report's), "test" ("method", "statistic", "t" and
// "df" of the Student's t its p comes from or null, "p_value", "exact": true
// only for a p counted over all n! orders, "ties"), "interval" (or null),
// rankpair's "exact_p_value" or momentpair's "regression" (or null), and
// "notes". A number is the
// shortest decimal that reads back to the same double; one that is not
// finite or not defined is null. Text that is not UTF-8 (a path in another
// code) has each bad byte replaced by U+FFFD.
std::string InferenceJson(JsonProgram program, const std::string& data, const std::optional<std::string>& report,
                          const RunResult& result, const InferenceFigures& figures);

// A run of `program` on the real files, the report written to `report` when
// one is given and to nowhere otherwise, then its JSON; the run's warnings
// are among the notes, and copied to `warnings` when given. Failures are the
// run's own RunFailure.
std::string RunToJson(JsonProgram program, const std::string& data, const std::optional<std::string>& report,
                      RunCallbacks& callbacks, std::vector<FileNote>* warnings = nullptr);

}  // namespace pairstat
