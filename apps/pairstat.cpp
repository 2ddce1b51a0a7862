// pairstat: rankpair's and momentpair's reports from the command line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/command_line.h"
#include "apps/deliverables.h"
#include "apps/inference_json.h"
#include "core/csv_import.h"
#include "core/file_access.h"
#include "core/run_driver.h"
#include "core/run_failure.h"
#include "core/signal_cover.h"
#include "core/standard_output.h"

namespace {

constexpr char kUsageLine[] =
    "usage: pairstat rank|moment [--] DATA REPORT\n"
    "       pairstat rank|moment --json [--] DATA [REPORT]\n"
    "       pairstat import [--columns A,B] [--] CSV DATA\n";

constexpr char kHelp[] =
    "\n"
    "Reads the paired-data file DATA and writes REPORT, the report the window\n"
    "program would write: rank gives rankpair's report (five-number summaries\n"
    "and the rank correlation), moment gives momentpair's (means, spreads and\n"
    "the linear correlation). An earlier REPORT is replaced only by a complete\n"
    "report; REPORT - writes it to standard output. A failure writes its message,\n"
    "then where it happened and what to change (FILE:LINE: ...); data cut short\n"
    "by its end value while the file holds more pairs is a warning.\n"
    "\n"
    "With --json, rank and moment print one JSON object on standard output:\n"
    "the statistics, the coefficient's test of independence, its 95 % interval\n"
    "and (moment) the fitted line; the report is written only when REPORT is\n"
    "given.\n"
    "\n"
    "import writes the data file DATA from the spreadsheet file CSV (comma,\n"
    "semicolon or tab separated, UTF-8 or CP932, an optional header row): the\n"
    "columns A and B (numbers from 1 or header names; the first two by default,\n"
    "the two numeric ones after R's row names) become x and y; rows with an\n"
    "empty cell or NA are skipped. At most 64 MB.\n"
    "\n"
    "  --json         print the figures as JSON (rank, moment)\n"
    "  --columns A,B  the two columns to import\n"
    "  --             ends the options: a file name may start with -\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 the run failed (the message is on standard error),\n"
    "2 wrong usage.\n";

// Out of memory's message as the failure shows it, written where nothing can
// be allocated to make it.
constexpr char kOutOfMemoryLine[] = "pairstat: ﾒﾓﾘが不足しています.\n";

// What goes to standard output: all of `text`, or the failure of the write
// with standard output named as its file.
void Print(std::string_view text) {
  try {
    pairstat::WriteAll(STDOUT_FILENO, text);
  } catch (pairstat::RunFailure& failure) {
    pairstat::AddFile(failure, "標準出力", pairstat::FileRole::kReport);
    throw;
  }
}

// Wrong usage: what is wrong in one line, then the usage line.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "pairstat: %s\n%s", what.c_str(), kUsageLine);
  return 2;
}

// Without a window there is no status to show and no button to focus.
class Headless : public pairstat::RunCallbacks {
 public:
  void ShowStatus(std::string_view, bool) override {}
  void FocusExit() override {}
};

// A report alone: nothing of the run is looked at but its warnings.
class ReportOnly final : public Headless {
 public:
  bool KeepsPairs() const override { return false; }
  bool KeepsRanks() const override { return false; }
};

// A failure in two lines: the message as the error box shows it, then
// where it happened and what to change.
int Failed(const pairstat::RunFailure& failure) {
  std::fprintf(stderr, "pairstat: %s\n", pairstat::DisplayedMessage(failure.message()).c_str());
  if (failure.detail()) std::fprintf(stderr, "pairstat: %s\n", pairstat::NoteLine(*failure.detail()).c_str());
  return 1;
}

// A report of `deliverable`, "-" as REPORT standing for standard output.
template <class Table>
pairstat::RunResult RunOnDisk(const pairstat::Deliverable<Table>& deliverable, const std::string& data,
                              const std::string& report) {
  pairstat::DiskFileSystem disk;
  pairstat::StandardOutputFiles files(disk);
  ReportOnly report_only;
  return Run(deliverable, files, data, report, report_only);
}

int Report(const pairstat::CommandLine& line) {
  const pairstat::RunResult result = line.mode == "rank"
                                         ? RunOnDisk(pairstat::kRankpairDeliverable, line.files[0], line.files[1])
                                         : RunOnDisk(pairstat::kMomentpairDeliverable, line.files[0], line.files[1]);
  for (const pairstat::FileNote& warning : result.warnings) {
    std::fprintf(stderr, "pairstat: %s\n", pairstat::WarningLine(warning).c_str());
  }
  return 0;
}

// The figures as JSON on standard output, written only once the run has
// succeeded; the warnings go to standard error, as without --json, and into
// the notes.
int Json(const pairstat::CommandLine& line) {
  const auto program = line.mode == "rank" ? pairstat::JsonProgram::kRankpair : pairstat::JsonProgram::kMomentpair;
  const std::optional<std::string> report =
      line.files.size() == 2 ? std::optional<std::string>(line.files[1]) : std::nullopt;
  Headless headless;
  std::vector<pairstat::FileNote> warnings;
  const std::string text = pairstat::RunToJson(program, line.files[0], report, headless, &warnings);
  for (const pairstat::FileNote& warning : warnings) {
    std::fprintf(stderr, "pairstat: %s\n", pairstat::WarningLine(warning).c_str());
  }
  // Straight to the descriptor: the C library's stream would first ask
  // what standard output is and set up a buffer, for a single write.
  Print(text);
  return 0;
}

int Import(const pairstat::CommandLine& line) {
  pairstat::CsvColumns columns;
  const auto chosen = line.options.find("--columns");
  if (chosen != line.options.end() && !pairstat::ParseCsvColumns(chosen->second, columns)) {
    return UsageError("--columns takes two columns, A,B, not '" + chosen->second + "'");
  }
  pairstat::DiskFileSystem disk;
  const pairstat::CsvImport done = pairstat::ImportCsvFile(disk, line.files[0], line.files[1], columns);
  std::string summary = line.files[1] + ": " + std::to_string(done.pairs) + " 組、終わりの値 " + done.end_value;
  if (done.row_names) summary += " (1 列目は行の名前なので使いませんでした)";
  if (done.skipped > 0) summary += " (空のセルか NA の " + std::to_string(done.skipped) + " 行は飛ばしました)";
  Print(summary + "\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // With too little memory even a thrown exception finds none, and the C++
  // run-time ends the process through std::terminate: the same one line.
  std::set_terminate([] {
    pairstat::RemoveUnfinishedReport();
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kOutOfMemoryLine, sizeof kOutOfMemoryLine - 1);
    _exit(1);
  });
  const pairstat::CommandLine line = pairstat::ParseCommandLine(argc, argv);
  if (line.action == pairstat::CommandLine::Action::kUsageError) return UsageError(line.error);
  try {
    if (line.action == pairstat::CommandLine::Action::kHelp) {
      Print(std::string(kUsageLine) + kHelp);
      return 0;
    }
    if (line.action == pairstat::CommandLine::Action::kVersion) {
      Print("pairstat " PAIRSTAT_VERSION "\n");
      return 0;
    }
    if (line.mode == "import") return Import(line);
    return line.options.contains("--json") ? Json(line) : Report(line);
  } catch (const pairstat::RunFailure& failure) {
    return Failed(failure);
  } catch (const std::bad_alloc&) {
    // The run's files are closed and an unfinished report is gone by now.
    std::fputs(kOutOfMemoryLine, stderr);
    return 1;
  }
}
