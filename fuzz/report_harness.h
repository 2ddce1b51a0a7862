#pragma once

// What the two report targets share: the reader held to the layout model,
// then the real Run over the in-memory file system, and the checks that
// every input ends either in a well-formed report or in a failure the run
// may end with.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/memory_files.h"
#include "core/run_driver.h"
#include "core/run_failure.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/layout_model.h"
#include "fuzz/report_shape.h"
#include "tests/support/run_callbacks.h"

namespace pairstat::fuzzing {

// One whole run in memory for a deliverable, through the real Run:
// `check_stage_failure` judges a stage failure against the data as read;
// `check_values` judges the report values likewise.
template <class Table>
struct ReportTarget {
  const Deliverable<Table>& deliverable;
  std::size_t label_bytes;
  void (*check_stage_failure)(FailureKind kind, const Table& as_read, int n);
  void (*check_values)(const ReportValues& values, const Table& as_read, int n);
};

template <class Table>
void RunInMemory(const ReportTarget<Table>& target, const std::uint8_t* data, std::size_t size) {
  Table as_read;
  Table again;
  const ReadOutcome read = ReadAndCheck(data, size, as_read, again);
  // The run reads in pieces of yet another size.
  MemoryFileSystem files({.read_piece = 1 + size % 61});
  files.Put(std::string(kDataPath), std::string(reinterpret_cast<const char*>(data), size));
  testing_support::QuietCallbacks quiet;
  RunResult result;
  try {
    result = Run(target.deliverable, files, std::string(kDataPath), "report.txt", quiet);
  } catch (const RunFailure& failure) {
    Require(files.Paths().size() == 1, "a failed run left a report");
    if (read.failed()) return Require(failure.kind() == *read.failure, "the run failed otherwise than its reading");
    Require(failure.kind() != FailureKind::kFile, "a file error without a file");
    target.check_stage_failure(failure.kind(), as_read, read.n);
    return;
  }
  Require(!read.failed(), "a run succeeded where its reading failed");
  Require(result.pairs.size() == static_cast<std::size_t>(read.n), "the run kept another number of pairs", read.n);
  for (int i = 1; i <= read.n; ++i) {
    const StoredPair& pair = result.pairs[static_cast<std::size_t>(i - 1)];
    Require(pair.x == as_read.X(i) && pair.y == as_read.Y(i), "the run kept another pair", i);
  }
  const std::string report = files.File("report.txt");
  Require(report.size() <= 256 * 1024, "the report outgrew any report of 999 pairs");
  // The writer's buffer holds 128 bytes and goes out whole whenever it
  // fills, so every write but the one of Flush is 128 bytes.
  const std::vector<std::size_t>& writes = files.WriteSizes();
  for (std::size_t i = 0; i < writes.size(); ++i) {
    Require(writes[i] > 0 && (writes[i] == 128 || (i + 1 == writes.size() && writes[i] < 128)),
            "a write of another size than the writer's buffer", static_cast<long>(writes[i]));
  }
  const BodyLayout& layout = target.deliverable.layout;
  CheckReport(report, read.n, layout, target.label_bytes);
  const ReportValues& values = result.values;
  for (const TStoredReal v : values.x) Require(IsStoredValue(v.value()), "an X statistic is no stored value");
  for (const TStoredReal v : values.y) Require(IsStoredValue(v.value()), "a Y statistic is no stored value");
  Require(IsStoredValue(values.coefficient.value()), "the coefficient is no stored value");
  target.check_values(values, as_read, read.n);
}

// The smallest and largest X (or Y) of slots 1..n.
struct Extremes {
  double low;
  double high;
};

template <class Table>
Extremes ExtremesOf(const Table& table, int n, bool y) {
  Extremes e{INFINITY, -INFINITY};
  for (int i = 1; i <= n; ++i) {
    const double v = (y ? table.Y(i) : table.X(i)).value();
    e.low = std::min(e.low, v);
    e.high = std::max(e.high, v);
  }
  return e;
}

}  // namespace pairstat::fuzzing
