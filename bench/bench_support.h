#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/file_access.h"
#include "core/memory_files.h"
#include "core/run_driver.h"
#include "tests/support/run_callbacks.h"

namespace pairstat::bench {

// A data file of `pairs` random pairs with 2 to 6 decimals, CR LF line
// ends, closed by -99; the same bytes on every run.
inline std::string RandomDataFile(int pairs, std::uint32_t seed = 1) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(0, 999999);
  std::string file = "benchmark data\r\nx y\r\n-99\r\n";
  for (int i = 0; i < pairs; ++i) {
    file += std::to_string(value(random)) + "." + std::to_string(value(random) % 100) + " " +
            std::to_string(value(random) % 1000) + "." + std::to_string(value(random)) + "\r\n";
  }
  return file + "-99\r\n";
}

// Whole runs of `deliverable` on a file of 999 pairs, files included: open,
// read, write the temporary report, flush it to disk and rename it into
// place. With state.range(0) = 0 the files are in the system's temporary
// folder, on disk; with 1 in /dev/shm, memory, where the flush costs nothing;
// with 2 in the in-memory file system, where what is left is the run's own
// work.
template <class Table>
void WholeRuns(benchmark::State& state, const Deliverable<Table>& deliverable) {
  testing_support::QuietCallbacks quiet;
  if (state.range(0) == 2) {
    MemoryFileSystem files;
    files.Put("data.txt", RandomDataFile(999));
    for (auto _ : state) Run(deliverable, files, "data.txt", "report.txt", quiet);
    return;
  }
  const std::filesystem::path base = state.range(0) == 0 ? std::filesystem::temp_directory_path() : "/dev/shm";
  if (!std::filesystem::is_directory(base)) {
    state.SkipWithError("no such folder");
    return;
  }
  const std::filesystem::path dir = base / "pairstat-bench";
  std::filesystem::create_directories(dir);
  const std::string data = (dir / "data.txt").string();
  const std::string report = (dir / "report.txt").string();
  std::ofstream(data, std::ios::binary) << RandomDataFile(999);
  DiskFileSystem disk;
  for (auto _ : state) Run(deliverable, disk, data, report, quiet);
  std::filesystem::remove_all(dir);
}

}  // namespace pairstat::bench
