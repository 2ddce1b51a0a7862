#include "core/run_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/core/temp_folder.h"
#include "tests/core/test_deliverable.h"

namespace pairstat {
namespace {

namespace fs = std::filesystem;

using testing_support::kTestDeliverable;

// Records what the run asks of the window, and whether the report existed
// when the first status was shown.
class Recorder : public RunCallbacks {
 public:
  explicit Recorder(std::string watched) : watched_(std::move(watched)) {}
  void ShowStatus(std::string_view text, bool at_once) override {
    events.push_back(std::string(text) + (at_once ? " (at once)" : ""));
    if (events.size() == 1) report_existed_at_start = fs::exists(watched_);
  }
  void FocusExit() override { events.emplace_back("focus Exit"); }

  std::vector<std::string> events;
  bool report_existed_at_start = false;

 private:
  std::string watched_;
};

using RunDriver = testing_support::TempFolder;

TEST_F(RunDriver, SuccessfulRunWritesTheReportThenFinishes) {
  const std::string data = Put("data.txt", "h\r\nh\r\n-99\r\n1.5 20\r\n-99\r\n");
  const std::string report = Path("report.txt");
  Recorder recorder(report);
  pairstat::Run(kTestDeliverable, data, report, recorder);

  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"計算中です (at once)", "計算を終了しました", "focus Exit"}));
  EXPECT_FALSE(recorder.report_existed_at_start);
  const std::string bytes = Contents(report);
  // "データファイル = " and "入力データ..." in code page 932.
  const std::string opening = "\x83\x66\x81\x5B\x83\x5E\x83\x74\x83\x40\x83\x43\x83\x8B = " + data +
                              "\r\n\r\n\x93\xFC\x97\xCD\x83\x66\x81\x5B\x83\x5E...\r\n"
                              "(x[1], y[1]) = (     1.50,    20.00)\r\n\r\n";
  EXPECT_EQ(bytes.substr(0, opening.size()), opening);
  EXPECT_EQ(bytes.substr(bytes.size() - 18), "r    =     1.000\r\n");
}

TEST_F(RunDriver, TwoRunsWithTheSamePathsWriteTheSameBytes) {
  const std::string data = Put("data.txt", "h\r\nh\r\n0\r\n1 2\r\n3 4\r\n-1\r\n");
  Recorder recorder("");
  pairstat::Run(kTestDeliverable, data, Path("report.txt"), recorder);
  const std::string first = Contents(Path("report.txt"));
  pairstat::Run(kTestDeliverable, data, Path("report.txt"), recorder);
  EXPECT_EQ(Contents(Path("report.txt")), first);
}

struct FailedRun {
  const char* name;
  const char* data_name;    // relative to the folder
  const char* report_name;  // relative to the folder
  const char* message;
};

class RunDriverFailures : public RunDriver, public testing::WithParamInterface<FailedRun> {};

TEST_P(RunDriverFailures, EndWithTheirMessageAndLoseNoFile) {
  const FailedRun& c = GetParam();
  const std::string good = "h\r\nh\r\n0\r\n1 2\r\n-1\r\n";
  Put("data.txt", good);
  Put("bad-token.txt", "h\r\nh\r\n0\r\n1,5 2\r\n-1\r\n");
  Put("no-pairs.txt", "h\r\nh\r\n0\r\n-1\r\n");
  Put("report.txt", "earlier report");
  const auto before = Names();

  Recorder recorder("");
  try {
    pairstat::Run(kTestDeliverable, Path(c.data_name), Path(c.report_name), recorder);
    ADD_FAILURE() << "the run succeeded";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.message(), c.message);
  }
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"計算中です (at once)"}));
  EXPECT_EQ(Names(), before) << "a file was created or removed";
  EXPECT_EQ(Contents(Path("report.txt")), "earlier report");
  EXPECT_EQ(Contents(Path("data.txt")), good);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunDriverFailures,
    testing::Values(FailedRun{"data_missing", "missing.txt", "report.txt", "ﾌｧｲﾙが見つかりません"},
                    FailedRun{"data_folder_missing", "none/data.txt", "report.txt", "不正なﾌｧｲﾙ名です"},
                    FailedRun{"report_folder_missing", "data.txt", "none/report.txt", "不正なﾌｧｲﾙ名です"},
                    FailedRun{"report_is_the_data_file", "data.txt", "data.txt", "I/O ｴﾗｰ (32)"},
                    FailedRun{"bad_token", "bad-token.txt", "report.txt", "入力値が数値ではありません"},
                    FailedRun{"stage_failure", "no-pairs.txt", "report.txt", "不正な浮動小数点数演算命令"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace pairstat
