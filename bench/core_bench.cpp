/*
 * Times single steps of a run without the disk: reading the data file, writing the listing,
 * formatting numbers and converting tokens. The file is generated before the timed loop and read
 * through the in-memory file system, while report bytes go to a sink that just counts them.
 * Results pass through DoNotOptimize, which keeps the compiler from dropping the work being timed.
 */
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "core/data_reader.h"
#include "core/decimal.h"
#include "core/format_fixed.h"
#include "core/memory_files.h"
#include "core/pair_table.h"
#include "core/report_writer.h"

namespace pairstat {
namespace {

// Counts the bytes and drops them, so the listing's time includes no storing of its text.
class CountingSink : public ByteSink {
 public:
  void Write(std::string_view bytes) override { size += bytes.size(); }
  std::size_t size = 0;
};

void BM_ReadPairs999(benchmark::State& state) {
  const std::string file = bench::RandomDataFile(999);
  MemoryFileSystem files;
  files.Put("data.txt", file);
  for (auto _ : state) {
    // Each iteration opens the source anew, so no pass starts where the last one stopped; this
    // set-up is part of the time.
    const std::unique_ptr<DataSource> source = files.OpenData("data.txt");
    DataReader reader(*source);
    reader.SkipHeadings();
    TParallelTable table;
    benchmark::DoNotOptimize(reader.ReadPairs(table));
  }
  // Counts the whole file per iteration, headings included, since SkipHeadings is timed too.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadPairs999);

// The benchmark's 999 pairs, read as a run reads them; returns n.
int ReadBenchmarkPairs(TParallelTable& table) {
  MemoryFileSystem files;
  files.Put("data.txt", bench::RandomDataFile(999));
  const std::unique_ptr<DataSource> source = files.OpenData("data.txt");
  DataReader reader(*source);
  reader.SkipHeadings();
  return reader.ReadPairs(table);
}

void BM_WriteListing999(benchmark::State& state) {
  TParallelTable table;
  const int n = ReadBenchmarkPairs(table);
  for (auto _ : state) {
    CountingSink sink;
    ReportWriter writer(sink);
    writer.WriteHead("data.txt");
    writer.WriteListing(table, n);
    // Flushed inside the loop, so that the size read next covers the whole listing.
    writer.Flush();
    benchmark::DoNotOptimize(sink.size);
  }
}
BENCHMARK(BM_WriteListing999);

// The listing's 1998 fields alone, (9, 2) each, into one buffer.
void BM_WriteFixedListingFields(benchmark::State& state) {
  TParallelTable table;
  const int n = ReadBenchmarkPairs(table);
  // Sized for width 9 with 2 decimals; the calls below must pass the same numbers.
  char text[FixedTextRoom(9, 2)];
  for (auto _ : state) {
    for (int i = 1; i <= n; ++i) {
      benchmark::DoNotOptimize(WriteFixed(text, table.X(i), 9, 2));
      benchmark::DoNotOptimize(WriteFixed(text, table.Y(i), 9, 2));
    }
    benchmark::ClobberMemory();
  }
  // Two fields per pair: 999 pairs make 1998 items per iteration.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * n);
}
BENCHMARK(BM_WriteFixedListingFields);

void BM_FormatFixed(benchmark::State& state) {
  // Rounded outside the loop; the MPFR benchmark uses the same value, width and decimals, so the
  // two times compare directly.
  const TStoredReal value = TStoredReal::Round(123456.789);
  for (auto _ : state) benchmark::DoNotOptimize(FormatFixed(value, 15, 5));
}
BENCHMARK(BM_FormatFixed);

// The same text through MPFR, the reference the integer path is held to.
void BM_FormatFixedThroughMpfr(benchmark::State& state) {
  const TStoredReal value = TStoredReal::Round(123456.789);
  for (auto _ : state) benchmark::DoNotOptimize(FormatFixedThroughMpfr(value, 15, 5));
}
BENCHMARK(BM_FormatFixedThroughMpfr);

// One token of the usual kind, by the integer path and through GMP.
void BM_ConvertToken(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ConvertToken("123456.789"));
}
BENCHMARK(BM_ConvertToken);

void BM_ConvertTokenThroughGmp(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ConvertTokenThroughGmp("123456.789"));
}
BENCHMARK(BM_ConvertTokenThroughGmp);

}  // namespace
}  // namespace pairstat
