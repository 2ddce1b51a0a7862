// rankpair's run in memory on arbitrary data files: each input ends in a
// complete, well-formed report or in a failure the run may end with.
#include <cmath>

#include "apps/deliverables.h"
#include "fuzz/report_harness.h"

namespace pairstat::fuzzing {
namespace {

// Ties are decided in 64 bits against 1e-6; a double judges a column safely
// only away from that edge. All the values of a column form one tie group
// exactly when its largest is tied with its smallest: past the smallest, a
// larger value is tied with it only while it is close enough, so the first
// group is a prefix of the ordered column.
double TieGap(Extremes e) { return (e.high - e.low) - 1e-6 * (std::fabs(e.high) + std::fabs(e.low)); }
bool SurelyOneTieGroup(Extremes e) { return TieGap(e) <= -1e-9 * (std::fabs(e.high) + std::fabs(e.low)); }
bool SurelyTwoTieGroups(Extremes e) { return TieGap(e) > 1e-9 * (std::fabs(e.high) + std::fabs(e.low)); }

// Fewer than two pairs end at a missing slot (the maximum of 0 pairs, the
// first quartile of one); from two pairs on, only a column that is one tie
// group can fail, with 0/0 in the coefficient.
void CheckFailure(FailureKind kind, const TRecordTable& as_read, int n) {
  if (n <= 1) return Require(kind == FailureKind::kRange, "fewer than two pairs without the range failure", n);
  Require(kind == FailureKind::kInvalidOperation, "a stage failure other than 0/0", static_cast<long>(kind));
  Require(!SurelyTwoTieGroups(ExtremesOf(as_read, n, false)) || !SurelyTwoTieGroups(ExtremesOf(as_read, n, true)),
          "0/0 though both columns have two tie groups", n);
}

// The five numbers come from the column's own values: the smallest, the
// largest, and three in order between them; the coefficient is a
// correlation of exact rank sums, so its magnitude is at most 1.
void CheckValues(const ReportValues& values, const TRecordTable& as_read, int n) {
  Require(n >= 2, "a report for fewer than two pairs", n);
  for (const bool y : {false, true}) {
    const Extremes e = ExtremesOf(as_read, n, y);
    const auto& five = y ? values.y : values.x;
    Require(!SurelyOneTieGroup(e), "a report for a column that is one tie group", y);
    Require(five[0].value() == e.low && five[4].value() == e.high, "minimum or maximum not the column's", y);
    Require(five[0] <= five[1] && five[1] <= five[2] && five[2] <= five[3] && five[3] <= five[4],
            "five numbers out of order", y);
  }
  Require(std::fabs(values.coefficient.value()) <= 1, "a rank correlation beyond ±1");
}

const ReportTarget<TRecordTable> kTarget{
    .deliverable = kRankpairDeliverable,
    .label_bytes = 18,
    .check_stage_failure = CheckFailure,
    .check_values = CheckValues,
};

}  // namespace
}  // namespace pairstat::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pairstat::fuzzing::RunInMemory(pairstat::fuzzing::kTarget, data, size);
  return 0;
}
