/*
 * Checks that the in-memory file system behaves as the code using it expects of a disk: which
 * opens fail and with which code, when a report's bytes replace the earlier ones, and where
 * configured faults strike. Each test builds its own MemoryFileSystem, so no state passes between
 * them. Failures of opening, writing and closing are caught through FailureOf and compared as
 * values, while a failing read reports through an error code.
 */
#include "core/memory_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/run_failure.h"
#include "tests/support/expect_failure.h"

namespace pairstat {
namespace {

using testing_support::FailureOf;
using testing_support::FileFailure;
using testing_support::kNoFailure;

// What the reads hand out, piece by piece, until the end or a failure.
std::vector<std::string> Pieces(DataSource& data, int& error_code) {
  std::vector<std::string> pieces;
  unsigned char buffer[16];
  // Zero and negative results both end the loop, so the caller must start error_code at 0 and look
  // at it afterwards to tell the end from a failure.
  for (std::ptrdiff_t got; (got = data.Read(buffer, sizeof buffer, error_code)) > 0;) {
    pieces.emplace_back(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
  }
  return pieces;
}

TEST(MemoryFiles, OpenAndCreateFailLikeTheDisk) {
  MemoryFileSystem files;
  files.Put("data.txt", "bytes");
  files.FailOpen("locked.txt", file_code::kAccessDenied);
  // Held until the test ends: creating a report over data.txt is expected to be a sharing
  // violation while this source is open.
  const std::unique_ptr<DataSource> data = files.OpenData("data.txt");
  EXPECT_EQ(FailureOf([&] { files.OpenData("missing.txt"); }), FileFailure(file_code::kNotFound));
  EXPECT_EQ(FailureOf([&] { files.OpenData(""); }), FileFailure(file_code::kNoStandardHandle));
  EXPECT_EQ(FailureOf([&] { files.OpenData("locked.txt"); }), FileFailure(file_code::kAccessDenied));
  EXPECT_EQ(FailureOf([&] { files.CreateReport("locked.txt"); }), FileFailure(file_code::kAccessDenied));
  EXPECT_EQ(FailureOf([&] { files.CreateReport("data.txt"); }), FileFailure(file_code::kSharingViolation));
  EXPECT_EQ(FailureOf([&] { files.CreateReport(""); }), FileFailure(file_code::kNoStandardHandle));
}

TEST(MemoryFiles, AReportReplacesItsFileOnlyWhenClosed) {
  MemoryFileSystem files;
  files.Put("data.txt", "bytes");
  files.Put("report.txt", "earlier");
  const std::unique_ptr<DataSource> data = files.OpenData("data.txt");
  {
    // Goes out of scope without CloseReport, so its bytes must never reach the file.
    const std::unique_ptr<ReportSink> dropped = files.CreateReport("report.txt");
    dropped->Write("unfinished");
  }
  EXPECT_EQ(files.File("report.txt"), "earlier");
  const std::unique_ptr<ReportSink> report = files.CreateReport("report.txt");
  report->Write("new ");
  report->Write("report");
  EXPECT_EQ(files.File("report.txt"), "earlier");
  report->CloseReport();
  EXPECT_EQ(files.File("report.txt"), "new report");
  // The 10 bytes of the dropped report are not among the sizes; 4 and 6 are the two writes of the
  // second.
  EXPECT_EQ(files.WriteSizes(), (std::vector<std::size_t>{4, 6}));
  EXPECT_EQ(files.Paths(), (std::vector<std::string>{"data.txt", "report.txt"}));
}

TEST(MemoryFiles, FaultsComeWhereTheyAreAsked) {
  MemoryFileSystem files({.read_piece = 3, .read_fails_after = 7, .write_fails_after = 5, .close_data_fails = true});
  files.Put("data.txt", "0123456789");
  const std::unique_ptr<DataSource> data = files.OpenData("data.txt");
  int error_code = 0;
  // The 16-byte buffer would take all ten digits, so read_piece does the cutting: 3 + 3 + 1
  // reaches the limit of 7, and the next read fails.
  EXPECT_EQ(Pieces(*data, error_code), (std::vector<std::string>{"012", "345", "6"}));
  EXPECT_EQ(error_code, file_code::kReadFault);
  EXPECT_EQ(FailureOf([&] { data->CloseData(); }), FileFailure(file_code::kReadFault));
  const std::unique_ptr<ReportSink> report = files.CreateReport("report.txt");
  // Exactly 5 bytes still fit; the sixth, in the next write, fails.
  EXPECT_EQ(FailureOf([&] { report->Write("12345"); }), kNoFailure);
  EXPECT_EQ(FailureOf([&] { report->Write("6"); }), FileFailure(file_code::kDiskFull));
}

TEST(MemoryFiles, WithoutFaultsAReadEndsAtTheEnd) {
  MemoryFileSystem files;
  files.Put("data.txt", "0123456789abcdefXYZ");
  const std::unique_ptr<DataSource> data = files.OpenData("data.txt");
  int error_code = 0;
  // 19 bytes through a 16-byte buffer: one full piece, then the remaining 3.
  EXPECT_EQ(Pieces(*data, error_code), (std::vector<std::string>{"0123456789abcdef", "XYZ"}));
  EXPECT_EQ(error_code, 0);
  EXPECT_EQ(FailureOf([&] { data->CloseData(); }), kNoFailure);
}

}  // namespace
}  // namespace pairstat
