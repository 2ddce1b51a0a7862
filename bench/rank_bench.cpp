#include <benchmark/benchmark.h>

#include <random>
#include <utility>

#include "bench/bench_support.h"
#include "core/pair_table.h"
#include "rank/rank_stage.h"

namespace pairstat {
namespace {

// The most pairs a table holds: slot 1000 is left for the closing x.
constexpr int kPairs = SlotLimit - 1;

// 999 pairs whose X and Y are each a shuffled 1/16, 2/16, ..., 999/16: no
// two values of a column tie.
TRecordTable DistinctPairs() {
  std::mt19937 random(1);
  TRecordTable table;
  for (int i = 1; i <= kPairs; ++i) {
    table[i].X = TStoredReal::Round(i / 16.0);
    table[i].Y = TStoredReal::Round(i / 16.0);
  }
  for (int i = kPairs; i > 1; --i) {
    std::swap(table[i].X, table[std::uniform_int_distribution<int>(1, i)(random)].X);
    std::swap(table[i].Y, table[std::uniform_int_distribution<int>(1, i)(random)].Y);
  }
  table[kPairs + 1].X = TStoredReal::Round(-99);
  return table;
}

// 999 pairs whose X and Y are each drawn from five levels: groups of about
// 200 tied values.
TRecordTable FiveLevelPairs() {
  std::mt19937 random(2);
  std::uniform_int_distribution<int> level(1, 5);
  TRecordTable table;
  for (int i = 1; i <= kPairs; ++i) {
    table[i].X = TStoredReal::Round(level(random) * 1.5);
    table[i].Y = TStoredReal::Round(level(random) * 2.5);
  }
  table[kPairs + 1].X = TStoredReal::Round(-99);
  return table;
}

// The stage reorders its table, so every iteration starts from a fresh copy
// (32 kB, a few microseconds at most).
void RunStage(benchmark::State& state, const TRecordTable& input) {
  for (auto _ : state) {
    TRecordTable table = input;
    benchmark::DoNotOptimize(StatisticsStage(table, kPairs));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

void BM_RankStage999Distinct(benchmark::State& state) { RunStage(state, DistinctPairs()); }
BENCHMARK(BM_RankStage999Distinct)->Unit(benchmark::kMillisecond);

void BM_RankStage999FiveLevels(benchmark::State& state) { RunStage(state, FiveLevelPairs()); }
BENCHMARK(BM_RankStage999FiveLevels)->Unit(benchmark::kMillisecond);

void BM_RankRun999(benchmark::State& state) { bench::WholeRuns(state, RunRankpair); }
BENCHMARK(BM_RankRun999)->Arg(0)->Arg(1)->ArgName("in_memory")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pairstat
