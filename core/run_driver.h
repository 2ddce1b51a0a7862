#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_reader.h"
#include "core/file_system.h"
#include "core/pair_table.h"
#include "core/report_writer.h"
#include "core/run_notes.h"

namespace pairstat {

inline constexpr std::string_view kStatusRunning = "計算中です";
inline constexpr std::string_view kStatusFinished = "計算を終了しました";

// What the window lends a run.
class RunCallbacks {
 public:
  // Sets the status text; with `at_once`, repaints the window before returning.
  virtual void ShowStatus(std::string_view text, bool at_once) = 0;
  // Gives the Exit button the input focus.
  virtual void FocusExit() = 0;
  // Whether the run's caller looks at the pairs, and at the ranks, that the
  // run leaves (a plot, the figures beside the report). Without, the run
  // keeps them not.
  virtual bool KeepsPairs() const { return true; }
  virtual bool KeepsRanks() const { return true; }
  // Asked after each piece of the data file is read, with the bytes read so
  // far: whether the run goes on. A run that may not ends there with the
  // file error kCancelled on the data file, as a read error would end it.
  virtual bool GoOn(std::uint64_t /*bytes_read*/) { return true; }

 protected:
  ~RunCallbacks() = default;
};

// The data file's bytes as a run reads them, each piece told to the
// callbacks' GoOn.
class WatchedSource final : public ByteSource {
 public:
  WatchedSource(ByteSource& source, RunCallbacks& callbacks) : source_(source), callbacks_(callbacks) {}

  std::ptrdiff_t Read(unsigned char* buffer, std::size_t size, int& error_code) override {
    const std::ptrdiff_t got = source_.Read(buffer, size, error_code);
    if (got > 0) read_ += static_cast<std::uint64_t>(got);
    if (callbacks_.GoOn(read_)) return got;
    error_code = file_code::kCancelled;
    return -1;
  }

 private:
  ByteSource& source_;
  RunCallbacks& callbacks_;
  std::uint64_t read_ = 0;
};

// What a deliverable fixes once for its process: its table layout (the type),
// its statistics stage and its report lines.
template <class Table>
struct Deliverable {
  ReportValues (*StatisticsStage)(Table& table, int pair_count);
  const BodyLayout& layout;
};

// What a successful run leaves for the window: the pairs as read, in file
// order, the eleven values the report's body was written with, the warnings
// of the run (data the end value cut off while the file still held pairs),
// each a place in the data file and its text, for a table with rank fields
// each pair's (RankX, RankY) as the stage left them (in the table's final
// order, not the file's), and the data file's first and second heading, in
// its own bytes (DataReader::FirstHeading, SecondHeading). The pairs and the ranks each only for
// callbacks that keep them.
struct RunResult {
  std::vector<StoredPair> pairs;
  ReportValues values;
  std::vector<FileNote> warnings;
  std::vector<StoredPair> ranks{};
  std::string heading = {};
  std::string second_heading = {};
};

// Slots 1..n of a table as pairs, in the table's order.
template <class Table>
std::vector<StoredPair> PairsOf(const Table& table, int n) {
  // Sized at once and filled by index: a loop the compiler keeps tight.
  std::vector<StoredPair> pairs(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) pairs[static_cast<std::size_t>(i - 1)] = {table.X(i), table.Y(i)};
  return pairs;
}

// The ranks a stage leaves in slots 1..n, for what is figured beside the
// report; a table without rank fields leaves none.
inline void KeepRanks(const TRecordTable& table, int n, RunResult& result) {
  result.ranks.reserve(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) result.ranks.push_back({table[i].RankX, table[i].RankY});
}
inline void KeepRanks(const TParallelTable&, int, RunResult&) {}

// One run, from the OK press to the finished report, with the files of
// `files`. Returns after success; every failure is a RunFailure thrown at the
// step where it happens, after which no later step runs and the status is
// left as it is. The data file is opened and its headings skipped before the
// report is created, so a data file that cannot be opened leaves an existing
// report untouched; the listing is written before the stage runs, in the
// order of the data file. A failure leaves with a detail where one can be
// given: the file it met (the path as typed), the line and what to change.
template <class Table>
RunResult Run(const Deliverable<Table>& deliverable, FileSystem& files, const std::string& input_path,
              const std::string& output_path, RunCallbacks& callbacks) {
  callbacks.ShowStatus(kStatusRunning, true);  // step 1
  const std::string* file = &input_path;       // the file the step in hand meets
  FileRole role = FileRole::kData;
  try {
    const std::unique_ptr<DataSource> data = files.OpenData(input_path);  // step 2
    WatchedSource watched(*data, callbacks);
    DataReader reader(watched);
    reader.SkipHeadings();  // step 3
    file = &output_path;
    role = FileRole::kReport;
    const std::unique_ptr<ReportSink> report = files.CreateReport(output_path);  // step 4
    ReportWriter writer(*report);
    writer.WriteHead(input_path);  // step 5
    file = &input_path;
    role = FileRole::kData;
    const auto table = std::make_unique<Table>();     // kept off the stack
    const int pair_count = reader.ReadPairs(*table);  // step 6
    RunResult result;
    result.heading = reader.FirstHeading();
    result.second_heading = reader.SecondHeading();
    if (data->ReadingOnNeverWaits()) {
      if (std::optional<FileNote> left_out = reader.LeftOut()) {
        left_out->file = input_path;
        result.warnings.push_back(std::move(*left_out));
      }
    }
    data->CloseData();  // step 7
    if (callbacks.KeepsPairs()) result.pairs = PairsOf(*table, pair_count);
    file = &output_path;
    role = FileRole::kReport;
    writer.WriteListing(*table, pair_count);  // step 8
    try {
      result.values = deliverable.StatisticsStage(*table, pair_count);  // step 9
      if (callbacks.KeepsRanks()) KeepRanks(*table, pair_count, result);
    } catch (RunFailure& failure) {
      // A stage moves pairs whole, if at all: the table holds the pairs read.
      FileNote detail = StageFailureNote(failure.kind(), PairsOf(*table, pair_count), reader.Lines());
      detail.file = input_path;
      failure.SetDetail(std::move(detail));
      throw;
    }
    writer.WriteBody(deliverable.layout, result.values);  // step 10
    writer.Flush();
    report->CloseReport();                         // step 11
    callbacks.ShowStatus(kStatusFinished, false);  // step 12
    callbacks.FocusExit();
    return result;
  } catch (RunFailure& failure) {
    AddFile(failure, *file, role);
    throw;
  }
}

// The run function a program entry hands to its window or command line.
using RunFunction = RunResult (*)(const std::string& input_path, const std::string& output_path,
                                  RunCallbacks& callbacks);

}  // namespace pairstat
