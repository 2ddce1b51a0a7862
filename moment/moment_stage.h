#pragma once

#include "core/pair_table.h"
#include "core/report_layout.h"

namespace pairstat {

// momentpair's statistics stage. From slots 1..n of X and Y, in this order:
// the sums; the means (sum / n); the sums of squared and crossed deviations
// from the stored means; the population variance (S / n) and the unbiased
// variance (S / (n − 1)) with the square root of each stored variance; and
// r = Sxy / √(Sxx × Syy). Every named quantity is stored after each
// assignment, a running sum after every addition.
//
// Returns mean, unbiased deviation, unbiased variance, population deviation,
// population variance of X, the same of Y, then r. Failures: 0/0 (n = 0,
// n = 1, a column without spread), Sxy / 0 with Sxy ≠ 0 (squares too small to
// store), a sum too large to store.
// Reads slots 1..n and changes nothing.
// Example: (1, 2), (2, 4), (3, 6) → means 2 and 4, unbiased variances 1 and 4,
// r = 1.
// Computed in the x87 unit's registers where the build takes that path
// (PAIRSTAT_X87, x86-64) and the unit rounds as it does from the start, else
// through MPFR: the same bits.
ReportValues MomentSummary(TParallelTable& table, int n);

// The portable path: the same stage through MPFR's arithmetic on every
// processor. MomentSummary's own on every build without the x87 path, and
// on the x87 build whenever the unit's control word rounds otherwise; the
// tests and the moment fuzzer hold the x87 path to it.
ReportValues MomentSummaryPortable(TParallelTable& table, int n);

// momentpair's report lines: labels of 21 bytes, values in 15 places with 5
// decimals, the coefficient likewise.
extern const BodyLayout kMomentLayout;

}  // namespace pairstat
