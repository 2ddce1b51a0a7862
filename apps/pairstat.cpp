// pairstat: rankpair's and momentpair's reports from the command line.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "apps/deliverables.h"
#include "apps/inference_json.h"
#include "core/file_access.h"
#include "core/run_driver.h"
#include "core/run_failure.h"

namespace {

constexpr char kUsageLine[] = "usage: pairstat rank|moment DATA REPORT\n";

constexpr char kHelp[] =
    "\n"
    "Reads the paired-data file DATA and writes REPORT, the report the window\n"
    "program would write: rank gives rankpair's report (five-number summaries\n"
    "and the rank correlation), moment gives momentpair's (means, spreads and\n"
    "the linear correlation). An earlier REPORT is replaced only by a complete\n"
    "report.\n"
    "\n"
    "pairstat rank|moment --json DATA [REPORT] prints, as one JSON object on\n"
    "standard output, the statistics, the coefficient's test of independence,\n"
    "its 95 % interval and (moment) the fitted line; the report is written only\n"
    "when REPORT is given.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 the run failed (the message is on standard error),\n"
    "2 wrong usage.\n";

// Out of memory's message as the failure shows it, written where nothing can
// be allocated to make it.
constexpr char kOutOfMemoryLine[] = "pairstat: ﾒﾓﾘが不足しています.\n";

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

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 2 && (mode == "--help" || mode == "-h")) {
    std::fputs(kUsageLine, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && mode == "--version") {
    std::puts("pairstat " PAIRSTAT_VERSION);
    return 0;
  }
  if (argc == 1) return UsageError("no mode given: rank or moment");
  pairstat::RunFunction run = nullptr;
  if (mode == "rank") run = pairstat::RunRankpair;
  if (mode == "moment") run = pairstat::RunMomentpair;
  if (run == nullptr) {
    if (mode.size() > 1 && mode[0] == '-') return UsageError("unrecognised option '" + mode + "'");
    return UsageError("unknown mode '" + mode + "': rank or moment");
  }
  const bool json = argc > 2 && std::string_view(argv[2]) == "--json";
  if (json && argc != 4 && argc != 5) {
    return UsageError(mode + " --json takes DATA and, if a report is wanted, REPORT, not " +
                      std::to_string(argc - 3) + " file names");
  }
  if (!json && argc != 4) {
    return UsageError(mode + " takes two file names, DATA and REPORT, not " + std::to_string(argc - 2));
  }
  // With too little memory even a thrown exception finds none, and the C++
  // run-time ends the process through std::terminate: the same one line.
  std::set_terminate([] {
    pairstat::RemoveUnfinishedReport();
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kOutOfMemoryLine, sizeof kOutOfMemoryLine - 1);
    _exit(1);
  });
  Headless headless;
  try {
    if (json) {
      const auto program = mode == "rank" ? pairstat::JsonProgram::kRankpair : pairstat::JsonProgram::kMomentpair;
      const std::optional<std::string> report = argc == 5 ? std::optional<std::string>(argv[4]) : std::nullopt;
      const std::string text = pairstat::RunToJson(program, argv[3], report, headless);
      if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        throw pairstat::RunFailure(pairstat::FailureKind::kFile, pairstat::file_code::kWriteFault);
      }
    } else {
      run(argv[2], argv[3], headless);
    }
  } catch (const pairstat::RunFailure& failure) {
    std::fprintf(stderr, "pairstat: %s\n", pairstat::DisplayedMessage(failure.message()).c_str());
    return 1;
  } catch (const std::bad_alloc&) {
    // The run's files are closed and an unfinished report is gone by now.
    std::fputs(kOutOfMemoryLine, stderr);
    return 1;
  }
  return 0;
}
