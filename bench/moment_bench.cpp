/*
 * Times the moment summary alone on a table filled in memory, then whole runs with their files,
 * where the argument 0 to 2 selects the file location in WholeRuns.
 */
#include <benchmark/benchmark.h>

#include "apps/deliverables.h"
#include "bench/bench_support.h"

namespace pairstat {
namespace {

void BM_MomentSummary999(benchmark::State& state) {
  TParallelTable table;
  for (int i = 1; i <= 999; ++i) {
    // X rises from 3.37 to 372.63 while Y falls from 1000 to about 1.001.
    table.X(i) = TStoredReal::Round(i * 0.37 + 3);
    table.Y(i) = TStoredReal::Round(1000.0 / i);
  }
  for (auto _ : state) benchmark::DoNotOptimize(MomentSummary(table, 999));
}
BENCHMARK(BM_MomentSummary999);

void BM_MomentRun999(benchmark::State& state) { bench::WholeRuns(state, kMomentpairDeliverable); }
BENCHMARK(BM_MomentRun999)->DenseRange(0, 2)->ArgName("files")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pairstat
