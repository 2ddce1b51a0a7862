#pragma once

#include "core/pair_table.h"
#include "core/report_layout.h"

namespace pairstat {

// rankpair's statistics stage: orders by X, summarises X, ranks X; orders by
// Y, summarises Y, ranks Y; then the rank correlation. Returns minimum, Q1,
// median, Q3, maximum of X, the same of Y, then the coefficient. Leaves the
// table ordered by Y with both rank fields filled.
// Example: pairs (4, 4), (2, 3), (1, 1), (3, 2) → X and Y both 1, 1.5, 2.5,
// 3.5, 4; coefficient 0.8 as stored. Failures: n = 0 or 1, the range failure;
// all X (or all Y) in one tie group, the invalid operation.
ReportValues RankSummary(TRecordTable& table, int n);

// rankpair's report lines: labels of 18 bytes, values in 15 places with 2
// decimals, the coefficient in 18 places with 5.
extern const BodyLayout kRankLayout;

}  // namespace pairstat
