#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/bench_data.h"
#include "moment/moment_stage.h"

namespace pairstat {
namespace {

class Quiet : public RunCallbacks {
 public:
  void ShowStatus(std::string_view, bool) override {}
  void FocusExit() override {}
};

void BM_MomentSummary999(benchmark::State& state) {
  TParallelTable table;
  for (int i = 1; i <= 999; ++i) {
    table.X(i) = TStoredReal::Round(i * 0.37 + 3);
    table.Y(i) = TStoredReal::Round(1000.0 / i);
  }
  for (auto _ : state) benchmark::DoNotOptimize(MomentSummary(table, 999));
}
BENCHMARK(BM_MomentSummary999);

// A whole run, files included: open, read, write the temporary report,
// flush it to disk and rename it into place.
void BM_MomentRun999(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "pairstat-bench";
  std::filesystem::create_directories(dir);
  const std::string data = (dir / "data.txt").string();
  const std::string report = (dir / "report.txt").string();
  std::ofstream(data, std::ios::binary) << bench::RandomDataFile(999);
  Quiet quiet;
  for (auto _ : state) RunMomentpair(data, report, quiet);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MomentRun999)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pairstat
