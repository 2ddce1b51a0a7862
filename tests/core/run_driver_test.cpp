/*
 * Drives pairstat::Run from a data file to a finished report in memory and checks what a caller
 * can observe: the report's bytes, the returned RunResult, the callbacks and the failures. The
 * data files hold two heading lines, an end value, then x y pairs until an x at or below that end
 * value. Failures arrive as exceptions, which FailureOf and DetailOf catch, so a test that checks
 * both performs the run twice. Each test builds its own file systems, but runs inside a test may
 * share one, so several checks must stay ahead of the next run.
 */
#include "core/run_driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/memory_files.h"
#include "tests/support/expect_failure.h"
#include "tests/support/report_bytes.h"
#include "tests/support/run_callbacks.h"
#include "tests/support/test_deliverable.h"

namespace pairstat {
namespace {

using testing_support::kTestDeliverable;

using testing_support::DetailOf;
using testing_support::Failure;
using testing_support::FailureOf;
using testing_support::FileFailure;
using testing_support::kDataFileLabel;
using testing_support::kInputDataLine;
using testing_support::RecordingCallbacks;

TEST(RunDriver, SuccessfulRunWritesTheReportThenFinishes) {
  MemoryFileSystem files;
  files.Put("data.txt", "Study A\r\nh\r\n-99\r\n1.5 20\r\n-99\r\n");
  RecordingCallbacks recorder;
  // Starts as true so that the test fails if the first status is never shown and the lambda below
  // never runs.
  bool report_existed_at_start = true;
  recorder.at_first_status = [&] { report_existed_at_start = !files.File("report.txt").empty(); };
  // The qualified name is needed because the test body is a member of a class derived from
  // testing::Test, where a plain Run would find the member function Test::Run first.
  const RunResult result = pairstat::Run(kTestDeliverable, files, "data.txt", "report.txt", recorder);

  // The closing status and the focus change come in this order, after the status that is shown at
  // once.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"計算中です (at once)", "計算を終了しました", "focus Exit"}));
  EXPECT_FALSE(report_existed_at_start);
  const std::string bytes = files.File("report.txt");
  const std::string opening = std::string(kDataFileLabel) + "data.txt\r\n\r\n" + std::string(kInputDataLine) +
                              "\r\n(x[1], y[1]) = (     1.50,    20.00)\r\n\r\n";
  EXPECT_EQ(bytes.substr(0, opening.size()), opening);
  // The last line is 16 characters plus CR LF, hence 18 bytes; matching the tail also shows that
  // nothing follows it.
  EXPECT_EQ(bytes.substr(bytes.size() - 18), "r    =     1.000\r\n");
  ASSERT_EQ(result.pairs.size(), 1u);
  // Hex floats state the stored values exactly: 0x1.8p0 is 1.5, and 0x1.4p4 is 1.25 * 16 = 20.
  EXPECT_EQ(result.pairs[0].x.value(), 0x1.8p0);
  EXPECT_EQ(result.pairs[0].y.value(), 0x1.4p4);
  EXPECT_EQ(result.heading, "Study A");
}

// A caller that keeps no pairs gets the same report and the same failures,
// the cause still named from the pairs, and no pairs.
TEST(RunDriver, ACallerThatKeepsNoPairsGetsTheSameRun) {
  class KeepingNothing final : public RunCallbacks {
   public:
    void ShowStatus(std::string_view, bool) override {}
    void FocusExit() override {}
    // The answer under test; GoOn is not overridden, so the base class's answer applies to the
    // run.
    bool KeepsPairs() const override { return false; }
  };
  // The first data gives three pairs and a report. The second meets -1, which is below its end
  // value 0, before any pair, so the run fails and the failure branch is compared too.
  for (const char* data : {"h\r\nh\r\n0\r\n1 2\r\n3 5\r\n4 4\r\n-1\r\n", "h\r\nh\r\n0\r\n-1\r\n"}) {
    SCOPED_TRACE(data);
    MemoryFileSystem files;
    files.Put("data.txt", data);
    RecordingCallbacks keeping;
    KeepingNothing keeping_nothing;
    const auto run = [&](RunCallbacks& callbacks, const char* report) {
      const RunResult result = pairstat::Run(kTestDeliverable, files, "data.txt", report, callbacks);
      // The size is checked only when Run returns. The data without pairs throws first, so 3 is
      // the right count for every keeping run that gets here.
      EXPECT_EQ(result.pairs.size(), &callbacks == &keeping ? 3u : 0u);
    };
    // The two callers write to different names so that both reports exist side by side for the
    // byte comparison below. When both runs succeed there is no failure on either side, and the
    // two results are equal as well.
    EXPECT_EQ(FailureOf([&] { run(keeping_nothing, "not-kept.txt"); }), FailureOf([&] { run(keeping, "kept.txt"); }));
    EXPECT_EQ(DetailOf([&] { run(keeping_nothing, "not-kept.txt"); }), DetailOf([&] { run(keeping, "kept.txt"); }));
    EXPECT_EQ(files.File("not-kept.txt"), files.File("kept.txt"));
  }
}

TEST(RunDriver, TwoRunsWithTheSamePathsWriteTheSameBytes) {
  MemoryFileSystem files;
  files.Put("data.txt", "h\r\nh\r\n0\r\n1 2\r\n3 4\r\n-1\r\n");
  RecordingCallbacks recorder;
  pairstat::Run(kTestDeliverable, files, "data.txt", "report.txt", recorder);
  const std::string first = files.File("report.txt");
  // The same path is written again, so a run that appended to the earlier report instead of
  // replacing it would make the file longer than first.
  pairstat::Run(kTestDeliverable, files, "data.txt", "report.txt", recorder);
  EXPECT_EQ(files.File("report.txt"), first);
}

// A report of 128 bytes and more reaches its file in whole buffers; the data
// may come in any pieces, even one byte a read.
TEST(RunDriver, ReadsInPiecesAndWritesWholeBuffers) {
  MemoryFileSystem whole;
  // One byte a read splits every CR LF and every number of more than one character, such as the
  // closing -1, between two reads.
  MemoryFileSystem pieces({.read_piece = 1});
  const std::string data = "h\r\nh\r\n0\r\n1 2\r\n3 4\r\n5 6\r\n-1\r\n";
  whole.Put("data.txt", data);
  pieces.Put("data.txt", data);
  testing_support::QuietCallbacks quiet;
  pairstat::Run(kTestDeliverable, whole, "data.txt", "report.txt", quiet);
  pairstat::Run(kTestDeliverable, pieces, "data.txt", "report.txt", quiet);
  EXPECT_EQ(pieces.File("report.txt"), whole.File("report.txt"));
  const std::vector<std::size_t>& sizes = pieces.WriteSizes();
  // With a single write the loop below would have no full buffer to check, so the report must take
  // at least two.
  ASSERT_GE(sizes.size(), 2u);
  std::size_t total = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // Picks every write but the last, which may be shorter and counts only towards the total.
    if (i + 1 < sizes.size()) {
      EXPECT_EQ(sizes[i], 128u) << "write " << i;
    }
    total += sizes[i];
  }
  // The sum shows that no byte was lost or written twice between the buffer and the file.
  EXPECT_EQ(total, pieces.File("report.txt").size());
}

// The caller is asked after every piece of the data file whether the run
// goes on; one that may not ends as a read error there, with its own code,
// and a report already there stays as it was.
TEST(RunDriver, TheCallerMayLeaveTheRunWhileTheDataIsRead) {
  // Lets the run go on while fewer than after_ bytes have been read and notes each count it was
  // asked about.
  class Leaving final : public RunCallbacks {
   public:
    explicit Leaving(std::uint64_t after) : after_(after) {}
    void ShowStatus(std::string_view, bool) override {}
    void FocusExit() override {}
    bool GoOn(std::uint64_t bytes_read) override {
      // Noted before answering, so the count that is refused is in the list too.
      asked.push_back(bytes_read);
      return bytes_read < after_;
    }
    std::vector<std::uint64_t> asked;

   private:
    std::uint64_t after_;
  };
  const std::string data = "h\r\nh\r\n0\r\n1 2\r\n3 4\r\n-1\r\n";
  MemoryFileSystem files({.read_piece = 4});
  files.Put("data.txt", data);
  files.Put("report.txt", "earlier");
  // With 4-byte pieces the counts are 4, 8 and 12. The first two are below 12 and pass; 12 < 12 is
  // false, so the run ends at the third question.
  Leaving at_the_pairs(12);  // the headings and the end value are 12 bytes
  EXPECT_EQ(FailureOf([&] { pairstat::Run(kTestDeliverable, files, "data.txt", "report.txt", at_the_pairs); }),
            FileFailure(file_code::kCancelled));
  // Must stay before the next run, which uses the same object and adds its own counts to asked.
  EXPECT_EQ(at_the_pairs.asked, (std::vector<std::uint64_t>{4, 8, 12}));
  EXPECT_EQ(DetailOf([&] { pairstat::Run(kTestDeliverable, files, "data.txt", "report.txt", at_the_pairs); }),
            "data.txt: 読み込みを取りやめました");
  EXPECT_EQ(files.File("report.txt"), "earlier");
  // One more than the data's size, so even the count after the last byte is below the limit and
  // the run completes. It replaces the earlier report, which is why that is checked first.
  Leaving never(data.size() + 1);
  pairstat::Run(kTestDeliverable, files, "data.txt", "report.txt", never);
  EXPECT_EQ(never.asked.back(), data.size()) << "asked at the end too";
}

// Each step's failure: the data file's open, a read, its close, the report's
// create, a write, a token, the stage.
struct FailedRun {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // Left empty in the rows whose failure comes from the file names or the data alone.
  MemoryFaults faults;
  const char* data_name;
  const char* report_name;
  Failure failure;
  const char* detail;  // the detail line: the file it met, where and what to change
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailedRun; without it a failing case would be printed as raw bytes.
void PrintTo(const FailedRun& c, std::ostream* os) { *os << c.name; }

class RunDriverFailures : public testing::TestWithParam<FailedRun> {};

// Runs one row twice over the same files, first for the failure and then for its detail line. The
// file checks come last and so cover what both runs left behind.
TEST_P(RunDriverFailures, EndWithTheirMessageAndLoseNoFile) {
  const FailedRun& c = GetParam();
  const std::string good = "h\r\nh\r\n0\r\n1 2\r\n-1\r\n";
  MemoryFileSystem files(c.faults);
  files.Put("data.txt", good);
  files.Put("bad-token.txt", "h\r\nh\r\n0\r\n1,5 2\r\n-1\r\n");
  files.Put("no-pairs.txt", "h\r\nh\r\n0\r\n-1\r\n");
  files.Put("report.txt", "earlier report");
  // These two paths are set to fail with the code for a missing folder, while missing.txt is
  // simply never put there and gives kNotFound.
  files.FailOpen("none/data.txt", file_code::kPathNotFound);
  files.FailOpen("none/report.txt", file_code::kPathNotFound);
  // Taken after the setup and before the first run, so a leftover partial report under another
  // name would show up as a difference.
  const std::vector<std::string> before = files.Paths();

  RecordingCallbacks recorder;
  EXPECT_EQ(FailureOf([&] { pairstat::Run(kTestDeliverable, files, c.data_name, c.report_name, recorder); }),
            c.failure);
  // Only the opening status: a failed run neither reports the end of the calculation nor moves the
  // focus. Checked between the two runs, so it speaks for the first alone.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"計算中です (at once)"}));
  EXPECT_EQ(DetailOf([&] { pairstat::Run(kTestDeliverable, files, c.data_name, c.report_name, recorder); }), c.detail);
  EXPECT_EQ(files.Paths(), before) << "a file was created or removed";
  // Holds for the disk_full row too, where writing fails after 40 bytes: the earlier report is not
  // touched by a run that breaks off halfway.
  EXPECT_EQ(files.File("report.txt"), "earlier report");
  // Matters most for the row that names data.txt as its own report: the run must refuse before it
  // overwrites its input.
  EXPECT_EQ(files.File("data.txt"), good);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, RunDriverFailures,
    testing::Values(
        FailedRun{"data_missing", {}, "missing.txt", "report.txt",
                  FileFailure(file_code::kNotFound), "missing.txt: このファイルはありません。名前を確かめてください"},
        FailedRun{"data_folder_missing", {}, "none/data.txt", "report.txt",
                  FileFailure(file_code::kPathNotFound),
                  "none/data.txt: パスの途中のフォルダがありません。フォルダ名を確かめてください"},
        FailedRun{"data_name_empty", {}, "", "report.txt",
                  FileFailure(file_code::kNoStandardHandle), ": 名前が空です。データファイルの名前を入れてください"},
        FailedRun{"report_folder_missing", {}, "data.txt", "none/report.txt",
                  FileFailure(file_code::kPathNotFound),
                  "none/report.txt: パスの途中のフォルダがありません。フォルダ名を確かめてください"},
        FailedRun{"report_is_the_data_file", {}, "data.txt", "data.txt",
                  FileFailure(file_code::kSharingViolation),
                  "data.txt: 読むファイルか実行中のプログラムと同じファイルです。書くファイルには別の名前を付けてください"},
        FailedRun{"read_error", {.read_fails_after = 8}, "data.txt", "report.txt",
                  FileFailure(file_code::kReadFault), "data.txt: 読み込めませんでした。ファイルとディスクを確かめてください"},
        FailedRun{"close_error", {.close_data_fails = true}, "data.txt", "report.txt",
                  FileFailure(file_code::kReadFault), "data.txt: 読み込めませんでした。ファイルとディスクを確かめてください"},
        FailedRun{"disk_full", {.write_fails_after = 40}, "data.txt", "report.txt",
                  FileFailure(file_code::kDiskFull),
                  "report.txt: ディスクがいっぱいです。空きを作るか、別の場所に書いてください"},
        FailedRun{"bad_token", {}, "bad-token.txt", "report.txt",
                  FailureKind::kNotANumber,
                  "bad-token.txt:4: \"1,5\": 小数点は . で書き、x と y は空白で区切ってください"},
        FailedRun{"stage_failure", {}, "no-pairs.txt", "report.txt",
                  FailureKind::kInvalidOperation, "no-pairs.txt:4: 2 組以上必要です (1 組もありません)"}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

// A reading at or below the end value with pairs after it: the run succeeds
// as it would without them and hands over what it left out; a run that read
// all its pairs has nothing to say.
TEST(RunDriver, HandsOverPairsItsEndValueCutOff) {
  MemoryFileSystem files;
  files.Put("cut.txt", "h\r\nh\r\n-99\r\n1 2\r\n-100.2 5\r\n6 7\r\n-99\r\n");
  files.Put("whole.txt", "h\r\nh\r\n-99\r\n1 2\r\n-100.2 5\r\n");
  RecordingCallbacks recorder;
  const RunResult cut = pairstat::Run(kTestDeliverable, files, "cut.txt", "cut-report.txt", recorder);
  const RunResult whole = pairstat::Run(kTestDeliverable, files, "whole.txt", "whole-report.txt", recorder);
  // An ASSERT, because the next check reads warnings[0] and must not run on an empty list.
  ASSERT_EQ(cut.warnings.size(), 1u);
  EXPECT_EQ(WarningLine(cut.warnings[0]),
            "cut.txt:5: 警告: x = -100.2 が終わりの値 -99 以下なので、ここでデータを終えました。"
            "後の 2 組は使われていません。終わりの値はすべての x より小さくしてください");
  EXPECT_TRUE(whole.warnings.empty());
  EXPECT_EQ(cut.pairs.size(), 1u);
  const std::string cut_report = files.File("cut-report.txt");
  const std::string whole_report = files.File("whole-report.txt");
  // The same report but for the data file's name on its first line.
  EXPECT_EQ(cut_report.substr(cut_report.find('\n')), whole_report.substr(whole_report.find('\n')));
}

}  // namespace
}  // namespace pairstat
