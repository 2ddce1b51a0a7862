#include "core/file_access.h"
#include "core/run_driver.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "tests/support/failure_messages.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_deliverable.h"

namespace pairstat {
namespace {

namespace fs = std::filesystem;

using testing_support::kTestDeliverable;

using testing_support::kAccessDenied;
using testing_support::kDiskFull;
using testing_support::kInvalidOperation;
using testing_support::kNotANumber;
using testing_support::kNotFound;
using testing_support::kSharingViolation;
using testing_support::kTooManyOpenFiles;

using testing_support::DiskRunMessage;

using testing_support::Mismatch;

int OpenDescriptors() {
  const auto entries = fs::directory_iterator("/proc/self/fd");
  return static_cast<int>(std::distance(fs::begin(entries), fs::end(entries)));
}

class RunFaults : public testing_support::TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    descriptors_ = OpenDescriptors();
  }
  void TearDown() override {
    EXPECT_EQ(OpenDescriptors(), descriptors_) << "a run left a file open";
    TempFolder::TearDown();
  }

  // Every name below the folder with its permission bits and, for a file,
  // its bytes: what a failed run must leave exactly as it was.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      const auto mode = static_cast<unsigned>(entry.status().permissions());
      files[fs::relative(entry.path(), dir_).string()] =
          std::to_string(mode) + (entry.is_regular_file() ? ": " + Contents(entry.path().string()) : "/");
    }
    return files;
  }

 private:
  int descriptors_ = 0;
};

TEST_F(RunFaults, FullDiskEndsTheRunAtTheFirstWriteOut) {
  const std::string data = Put("d.txt", "h\r\nh\r\n0\r\n1 2\r\n-1\r\n");
  const std::string no_pairs = Put("e.txt", "h\r\nh\r\n0\r\n-1\r\n");
  const std::string bad = Put("b.txt", "h\r\nh\r\n0\r\n1,5 2\r\n-1\r\n");
  const std::string long_no_pairs = Put(std::string(120, 'e') + ".txt", "h\r\nh\r\n0\r\n-1\r\n");
  const std::string long_bad = Put(std::string(120, 'b') + ".txt", "h\r\nh\r\n0\r\n1,5 2\r\n-1\r\n");
  // Lines 1 to 3 of a report with no pairs: "データファイル = " (17 bytes in
  // code page 932), the path, CR LF; CR LF; "入力データ..." (13 bytes), CR LF.
  const auto opening_bytes = [](const std::string& path) { return 17 + path.size() + 2 + 2 + 13 + 2; };
  ASSERT_LT(opening_bytes(no_pairs), 128u) << "the temporary folder's path is too long for this test";
  ASSERT_GE(17 + long_no_pairs.size() + 2, 128u);
  const auto before = Snapshot();

  // /dev/full takes the report directly, and the writer hands it 128 bytes
  // whenever its buffer fills: the run ends with the disk full at the first
  // step that fills the buffer, and no earlier failure is hidden by it.
  const struct {
    const std::string& data;
    const char* message;
  } cases[] = {
      // The listing and the body fill the buffer.
      {data, kDiskFull},
      // The listing of no pairs is written before the stage, but lines 1 to
      // 3 stay below 128 bytes: they are still in the buffer when the stage
      // fails, nothing has reached the device, and the stage's 0/0 ends the
      // run. Likewise a bad token, read after line 1 is written.
      {no_pairs, kInvalidOperation},
      {bad, kNotANumber},
      // A data path long enough that line 1 alone fills the buffer: the full
      // disk ends the run as line 1 is written, before a pair is read.
      {long_no_pairs, kDiskFull},
      {long_bad, kDiskFull},
  };
  for (const auto& c : cases) EXPECT_EQ(DiskRunMessage(c.data, "/dev/full"), c.message) << c.data;
  EXPECT_EQ(Snapshot(), before);
}

// Runs `check` in a child process whose open-file limit leaves `spare`
// descriptors above the three standard ones; the child's complaint ("" for
// none) comes back.
std::string WithSpareDescriptors(int spare, const std::function<std::string()>& check) {
  return testing_support::InChild([&](int& out) {
    // Descriptors 0 to 2 stay, the complaint's descriptor becomes 3 and
    // every other one closes, so that the next open gets 4.
    constexpr int kOut = 3;
    dup2(out, kOut);
    out = kOut;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const int highest = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536));
    for (int fd = kOut + 1; fd < highest; ++fd) close(fd);
    for (int fd = 0; fd <= 2; ++fd) {
      if (fcntl(fd, F_GETFD) < 0) open("/dev/null", O_RDWR);
    }
    limit.rlim_cur = static_cast<rlim_t>(kOut + 1 + spare);
    return setrlimit(RLIMIT_NOFILE, &limit) == 0 ? check() : std::string("cannot lower the limit");
  });
}

TEST_F(RunFaults, TooManyOpenFilesEndsTheRunAndKeepsTheEarlierReport) {
  const std::string data = Put("data.txt", "h\r\nh\r\n0\r\n1 2\r\n-1\r\n");
  const std::string report = Path("report.txt");
  // A successful run and a failed one before the limit is lowered: the
  // first check of each dynamic type under UBSan needs descriptors of its
  // own (it probes memory through a pipe), so every such check in the child
  // must be a repeated one.
  ASSERT_EQ(DiskRunMessage(data, report), "");
  ASSERT_EQ(DiskRunMessage(Path("missing.txt"), report), kNotFound);
  const std::string first = Contents(report);
  const auto before = Snapshot();

  // No descriptor to spare: the data file cannot be opened. One: it opens,
  // and the report's folder cannot be held. Two: the folder is held, and the
  // report cannot be opened.
  for (const int spare : {0, 1, 2}) {
    EXPECT_EQ(WithSpareDescriptors(
                  spare, [&] { return Mismatch<std::string>(kTooManyOpenFiles, DiskRunMessage(data, report), "run"); }),
              "")
        << spare << " spare descriptors";
    EXPECT_EQ(Snapshot(), before) << spare << " spare descriptors";
  }

  // Three suffice, one for each file and one for the report's folder (the
  // code page converter, set up by the first run, needs none): the limit
  // alone ended the runs above.
  EXPECT_EQ(WithSpareDescriptors(3, [&] { return Mismatch<std::string>("", DiskRunMessage(data, report), "run"); }),
            "");
  EXPECT_EQ(Contents(report), first);
  EXPECT_EQ(Names(), (std::set<std::string>{"data.txt", "report.txt"})) << "a temporary file was left behind";
}

TEST_F(RunFaults, DataRemovedOrReplacedBetweenRuns) {
  const std::string data = Put("data.txt", "h\r\nh\r\n0\r\n1 2\r\n-1\r\n");
  const std::string report = Path("report.txt");
  ASSERT_EQ(DiskRunMessage(data, report), "");
  const std::string first = Contents(report);

  fs::remove(data);
  EXPECT_EQ(DiskRunMessage(data, report), kNotFound);
  EXPECT_EQ(Contents(report), first);
  EXPECT_EQ(Names(), std::set<std::string>{"report.txt"});

  // Another file under the name, saved beside it and renamed over it; then
  // the same file rewritten in place.
  Put("new.txt", "h\r\nh\r\n0\r\n7 8\r\n-1\r\n");
  fs::rename(Path("new.txt"), data);
  ASSERT_EQ(DiskRunMessage(data, report), "");
  const std::string second = Contents(report);
  EXPECT_NE(second.find("(x[1], y[1]) = (     7.00,     8.00)\r\n"), std::string::npos) << second;
  Put("data.txt", "h\r\nh\r\n0\r\n5 6\r\n-1\r\n");
  ASSERT_EQ(DiskRunMessage(data, report), "");
  const std::string third = Contents(report);
  EXPECT_NE(third.find("(x[1], y[1]) = (     5.00,     6.00)\r\n"), std::string::npos) << third;

  // Each report is the one a first run with that content writes.
  ASSERT_EQ(DiskRunMessage(data, Path("fresh.txt")), "");
  EXPECT_EQ(third, Contents(Path("fresh.txt")));
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
}

TEST_F(RunFaults, ReportHeldOpenForReadingIsReplacedUnderItsReader) {
  const std::string data = Put("data.txt", "h\r\nh\r\n0\r\n1 2\r\n-1\r\n");
  const std::string report = Path("report.txt");
  ASSERT_EQ(DiskRunMessage(data, report), "");
  const std::string first = Contents(report);

  const int reader = open(report.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string seen(10, '\0');
  ASSERT_EQ(read(reader, seen.data(), seen.size()), 10);
  Put("data.txt", "h\r\nh\r\n0\r\n3 4\r\n-1\r\n");
  EXPECT_EQ(DiskRunMessage(data, report), "");

  // The reader goes on reading the first report to its end.
  char buffer[256];
  for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;)
    seen.append(buffer, static_cast<std::size_t>(got));
  close(reader);
  EXPECT_EQ(seen, first);
  EXPECT_NE(Contents(report).find("(x[1], y[1]) = (     3.00,     4.00)\r\n"), std::string::npos);
  EXPECT_EQ(Names(), (std::set<std::string>{"data.txt", "report.txt"})) << "a temporary file was left behind";
}

TEST_F(RunFaults, ReportThatIsTheDataFileThroughParentComponents) {
  const std::string bytes = "h\r\nh\r\n0\r\n1 2\r\n-1\r\n";
  Put("data.txt", bytes);
  fs::create_directory(Path("sub"));
  const auto before = Snapshot();
  const struct {
    const char* data;
    const char* report;
  } cases[] = {
      {"data.txt", "sub/../data.txt"},
      {"sub/../data.txt", "data.txt"},
      {"sub/../sub/../data.txt", "./sub/./../data.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DiskRunMessage(Path(c.data), Path(c.report)), kSharingViolation) << c.data << " as " << c.report;
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(RunFaults, WhatTheUserMayNotWriteEndsTheRunAndKeepsEveryFile) {
  const std::string data = Put("data.txt", "h\r\nh\r\n0\r\n1 2\r\n-1\r\n");
  const std::string read_only = Put("read-only.txt", "earlier report");
  fs::permissions(read_only, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_directory(Path("closed"));
  Put("closed/earlier.txt", "earlier report in a closed folder");
  fs::permissions(Path("closed"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const auto before = Snapshot();

  EXPECT_EQ(testing_support::AsNobody([&] {
              return Mismatch<std::string>(kAccessDenied, DiskRunMessage(data, read_only), "read-only report") +
                     Mismatch<std::string>(kAccessDenied, DiskRunMessage(data, Path("closed/new.txt")),
                                           "new report in a closed folder");
            }),
            "");
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace pairstat
