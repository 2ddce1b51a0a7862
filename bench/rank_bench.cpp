#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <utility>

#include "apps/deliverables.h"
#include "bench/bench_support.h"
#include "core/data_reader.h"
#include "core/memory_files.h"
#include "core/pair_table.h"
#include "tests/rank/reference_stage.h"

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

// 999 pairs whose X and Y are all 7 but one 1 in the middle: one step of the
// selection sort after another finds its smallest key only at the end.
TRecordTable AllEqualButOnePairs() {
  TRecordTable table;
  for (int i = 1; i <= kPairs; ++i) {
    table[i].X = TStoredReal::Round(i == kPairs / 2 ? 1 : 7);
    table[i].Y = TStoredReal::Round(i == kPairs / 2 + 1 ? 1 : 7);
  }
  table[kPairs + 1].X = TStoredReal::Round(-99);
  return table;
}

// The pairs of a data file, read as a run reads them.
TRecordTable PairsOfFile(const std::string& file) {
  MemoryFileSystem files;
  files.Put("data.txt", file);
  const std::unique_ptr<DataSource> source = files.OpenData("data.txt");
  DataReader reader(*source);
  reader.SkipHeadings();
  TRecordTable table;
  (void)reader.ReadPairs(table);
  return table;
}

// 999 pairs as a gauge reads them, two decimals each: X from the 400 values
// 10.00..13.99, so that most come two or three times, Y from 0.00..999.99,
// so that a few come twice (bench/process_ratio.py's measured file).
std::string MeasuredDataFile() {
  std::mt19937 random(2);
  std::uniform_int_distribution<int> x(1000, 1399);
  std::uniform_int_distribution<int> y(0, 99999);
  const auto decimal = [](int hundredths) {
    const std::string cents = std::to_string(hundredths % 100);
    return std::to_string(hundredths / 100) + (cents.size() == 1 ? ".0" : ".") + cents;
  };
  std::string file = "measured data\r\nx y\r\n-99\r\n";
  for (int i = 0; i < kPairs; ++i) {
    const int xi = x(random);
    file += decimal(xi) + " " + decimal(y(random)) + "\r\n";
  }
  return file + "-99\r\n";
}

// The tables by state.range(0): 0 distinct keys, 1 five levels, 2 all equal
// but one, 3 the whole runs' data (X below 10^6 with 2 decimals, Y below
// 1000 with 6, so that every byte of a key varies, unlike the sixteenths of
// DistinctPairs), 4 measured pairs with repeated values.
TRecordTable TableOf(const benchmark::State& state) {
  switch (state.range(0)) {
    case 0: return DistinctPairs();
    case 1: return FiveLevelPairs();
    case 2: return AllEqualButOnePairs();
    case 3: return PairsOfFile(bench::RandomDataFile(kPairs));
    default: return PairsOfFile(MeasuredDataFile());
  }
}

// One ordering by X and one by Y, from a fresh copy each time.
template <void (*Sort)(TRecordTable&, int, Key)>
void SortBoth(benchmark::State& state) {
  const TRecordTable input = TableOf(state);
  for (auto _ : state) {
    TRecordTable table = input;
    Sort(table, kPairs, Key::X);
    Sort(table, kPairs, Key::Y);
    benchmark::DoNotOptimize(table);
    benchmark::ClobberMemory();
  }
}

void BM_SortPairsBy999(benchmark::State& state) { SortBoth<SortPairsBy>(state); }
BENCHMARK(BM_SortPairsBy999)->DenseRange(0, 4)->ArgName("table")->Unit(benchmark::kMicrosecond);

void BM_LiteralSelectionSort999(benchmark::State& state) { SortBoth<testing_support::LiteralSortPairsBy>(state); }
BENCHMARK(BM_LiteralSelectionSort999)->DenseRange(0, 4)->ArgName("table")->Unit(benchmark::kMicrosecond);

// The stage reorders its table, so every iteration starts from a fresh copy
// (32 kB, a few microseconds at most).
template <ReportValues (*Stage)(TRecordTable&, int)>
void RunStage(benchmark::State& state, const TRecordTable& input) {
  for (auto _ : state) {
    TRecordTable table = input;
    benchmark::DoNotOptimize(Stage(table, kPairs));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

void BM_RankStage999(benchmark::State& state) { RunStage<RankSummary>(state, TableOf(state)); }
BENCHMARK(BM_RankStage999)->DenseRange(0, 4)->ArgName("table")->Unit(benchmark::kMicrosecond);

void BM_RankStage999Literal(benchmark::State& state) {
  RunStage<testing_support::LiteralRankStage>(state, TableOf(state));
}
BENCHMARK(BM_RankStage999Literal)->DenseRange(0, 4)->ArgName("table")->Unit(benchmark::kMicrosecond);

void BM_RankRun999(benchmark::State& state) { bench::WholeRuns(state, kRankpairDeliverable); }
BENCHMARK(BM_RankRun999)->DenseRange(0, 2)->ArgName("files")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pairstat
