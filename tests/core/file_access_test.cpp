/*
 * Checks how data files are opened and read and how reports are created, by running the calls
 * against real files in a temporary folder and comparing the failure they raise with an expected
 * file code. Most tests share a fixture that supplies one small data file; the tests that depend
 * on permission bits run their calls through AsNobody. A report is followed through create, write
 * and close, with the folder's contents examined between the steps. The rule about names in shared
 * folders is tested without touching the disk, on stat records filled in by hand.
 */
#include "core/file_access.h"
#include "core/run_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>

#include "tests/support/expect_failure.h"
#include "tests/support/failure_messages.h"
#include "tests/support/temp_folder.h"

namespace pairstat {
namespace {

namespace fs = std::filesystem;

class FileAccess : public testing_support::TempFolder {
 protected:
  void SetUp() override {
    // The base goes first, since Put needs the temporary folder to write into.
    TempFolder::SetUp();
    data_ = Put("data.txt", "h\r\nh\r\n0\r\n");
  }

  // Full path of a nine-byte file: three lines of one character, each ended by CR LF.
  std::string data_;
};

using testing_support::AsNobody;

using testing_support::Failure;
using testing_support::FailureOf;
using testing_support::FileFailure;
using testing_support::kNoFailure;
using testing_support::Mismatch;

TEST_F(FileAccess, OpenDataCodes) {
  Put("file", "x");
  fs::create_directory(Path("folder"));
  // A missing last name and a missing folder give different codes, and a plain file used as a
  // folder counts as the latter. The 300-character name exceeds the 255 bytes that common Linux
  // file systems allow for one name.
  const struct {
    std::string path;
    std::optional<Failure> failure;
  } cases[] = {
      {Path("missing.txt"), FileFailure(file_code::kNotFound)},
      {Path("no-folder/data.txt"), FileFailure(file_code::kPathNotFound)},
      {Path("file/data.txt"), FileFailure(file_code::kPathNotFound)},
      {Path("folder"), FileFailure(file_code::kAccessDenied)},
      {"", FileFailure(file_code::kNoStandardHandle)},
      {Path(std::string(300, 'a')), FileFailure(file_code::kNameTooLong)},
      {data_, kNoFailure},
  };
  for (const auto& c : cases) {
    // A fresh object for each row, so that no row starts with a file left open by the one before.
    DataFile data;
    EXPECT_EQ(FailureOf([&] { data.OpenData(c.path); }), c.failure) << c.path;
  }
}

TEST_F(FileAccess, OpenDataRefusesAFileThatMayNotBeRead) {
  fs::permissions(data_, fs::perms::none);
  EXPECT_EQ(AsNobody([&] {
              // The template argument is spelt out so that both values convert to the same
              // optional type before they are compared.
              DataFile data;
              return Mismatch<std::optional<Failure>>(FileFailure(file_code::kAccessDenied),
                                                      FailureOf([&] { data.OpenData(data_); }), "unreadable");
            }),
            "");
}

TEST_F(FileAccess, CreateReportCodes) {
  Put("file", "x");
  fs::create_directory(Path("folder"));
  // A hard link shares the file's inode but not its path, so comparing path strings, even after
  // resolving links, would not reveal that it is the open data file.
  fs::create_hard_link(data_, Path("hard-link.txt"));
  fs::create_symlink(data_, Path("soft-link.txt"));
  fs::create_symlink("no-folder/new.txt", Path("link-nowhere.txt"));
  // A symbolic link may be made before its target exists, which is what lets the two links point
  // at each other.
  fs::create_symlink("loop-b.txt", Path("loop-a.txt"));
  fs::create_symlink("loop-a.txt", Path("loop-b.txt"));
  DiskFileSystem disk;
  // Held open through the loop: the sharing violations below are expected for names that reach
  // this file while it is in use as data.
  const std::unique_ptr<DataSource> data = disk.OpenData(data_);
  const struct {
    std::string path;
    std::optional<Failure> failure;
  } cases[] = {
      {Path("no-folder/report.txt"), FileFailure(file_code::kPathNotFound)},
      {Path("file/report.txt"), FileFailure(file_code::kPathNotFound)},
      {Path("folder"), FileFailure(file_code::kAccessDenied)},
      {"", FileFailure(file_code::kNoStandardHandle)},
      {Path(std::string(300, 'r')), FileFailure(file_code::kNameTooLong)},
      {data_, FileFailure(file_code::kSharingViolation)},
      {dir_.string() + "/./data.txt", FileFailure(file_code::kSharingViolation)},
      {Path("hard-link.txt"), FileFailure(file_code::kSharingViolation)},
      {Path("soft-link.txt"), FileFailure(file_code::kSharingViolation)},
      // A link to a file not there yet is followed when the report starts.
      {Path("link-nowhere.txt"), FileFailure(file_code::kPathNotFound)},
      {Path("loop-a.txt"), FileFailure(file_code::kOpenFailed)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureOf([&] { disk.CreateReport(c.path); }), c.failure) << c.path;
  }
  // The refusals must come before anything is truncated or created: the data keeps its bytes, and
  // the folder gains neither a report nor a temporary file.
  EXPECT_EQ(Contents(data_), "h\r\nh\r\n0\r\n");
  EXPECT_EQ(Names(), (std::set<std::string>{"data.txt", "file", "folder", "hard-link.txt", "link-nowhere.txt",
                                            "loop-a.txt", "loop-b.txt", "soft-link.txt"}));
}

// The kernel's rule for folders where anyone may make a name, by its own
// decision: root 0 and nobody 65534; /tmp is 1777 and root's.
TEST(NameTrust, FollowsTheKernelsRuleForFoldersAnyoneMayWriteTo) {
  constexpr uid_t kRoot = 0;
  constexpr uid_t kNobody = 65534;
  constexpr uid_t kAlice = 1000;
  // The rule applies only where the folder has both the sticky bit (01000) and write permission
  // for others (0002): 01775 lacks the second and 0777 the first, so both give kTrusted. Where it
  // applies, a link is foreign if its owner is neither the caller nor the folder's owner, while a
  // regular file with two links is kSecondName whoever owns it.
  const struct {
    const char* name;
    mode_t folder_mode;
    uid_t folder_owner;
    mode_t entry_kind;
    uid_t entry_owner;
    nlink_t links;
    uid_t caller;
    NameTrust trust;
  } cases[] = {
      {"nobody's link in /tmp, for root", 01777, kRoot, S_IFLNK, kNobody, 1, kRoot, NameTrust::kForeignLink},
      {"nobody's link in /tmp, for alice", 01777, kRoot, S_IFLNK, kNobody, 1, kAlice, NameTrust::kForeignLink},
      {"nobody's link in /tmp, for nobody", 01777, kRoot, S_IFLNK, kNobody, 1, kNobody, NameTrust::kTrusted},
      {"root's link in /tmp, the folder owner's, for alice", 01777, kRoot, S_IFLNK, kRoot, 1, kAlice,
       NameTrust::kTrusted},
      {"nobody's link in alice's sticky 1777 folder, for alice", 01777, kAlice, S_IFLNK, kNobody, 1, kAlice,
       NameTrust::kForeignLink},
      {"nobody's link in a sticky folder not all may write, 1775", 01775, kRoot, S_IFLNK, kNobody, 1, kRoot,
       NameTrust::kTrusted},
      {"nobody's link in a 0777 folder without the sticky bit", 0777, kRoot, S_IFLNK, kNobody, 1, kRoot,
       NameTrust::kTrusted},
      {"a file of two names in /tmp, the caller's own", 01777, kRoot, S_IFREG, kRoot, 2, kRoot, NameTrust::kSecondName},
      {"a file of two names in /tmp, another's", 01777, kRoot, S_IFREG, kNobody, 2, kAlice, NameTrust::kSecondName},
      {"a file of one name in /tmp, another's", 01777, kRoot, S_IFREG, kNobody, 1, kRoot, NameTrust::kTrusted},
      {"a file of two names in a 0777 folder", 0777, kRoot, S_IFREG, kNobody, 2, kRoot, NameTrust::kTrusted},
      {"a FIFO of two names in /tmp", 01777, kRoot, S_IFIFO, kNobody, 2, kRoot, NameTrust::kTrusted},
  };
  for (const auto& c : cases) {
    // Value-initialised, so the fields not set here are zero rather than indeterminate.
    struct stat folder {};
    folder.st_mode = S_IFDIR | c.folder_mode;
    folder.st_uid = c.folder_owner;
    struct stat entry {};
    entry.st_mode = c.entry_kind | 0644;
    entry.st_uid = c.entry_owner;
    entry.st_nlink = c.links;
    EXPECT_EQ(TrustOfName(folder, entry, c.caller), c.trust) << c.name;
  }
}

TEST_F(FileAccess, ReplacesAnEarlierReportOnlyWhenComplete) {
  const std::string target = Put("report.txt", "earlier report");
  DiskFileSystem disk;
  {
    // Destroyed at the end of the block without CloseReport, which must drop the new text and its
    // temporary file.
    const std::unique_ptr<ReportSink> report = disk.CreateReport(target);
    report->Write("a new report that never completes");
  }
  EXPECT_EQ(Contents(target), "earlier report");
  EXPECT_EQ(Names(), (std::set<std::string>{"data.txt", "report.txt"})) << "a temporary file was left behind";

  const std::unique_ptr<ReportSink> report = disk.CreateReport(target);
  report->Write("new report");
  // Writing alone leaves the old report in place; the new text appears under the target name only
  // after CloseReport.
  EXPECT_EQ(Contents(target), "earlier report");
  report->CloseReport();
  EXPECT_EQ(Contents(target), "new report");
  EXPECT_EQ(Names(), (std::set<std::string>{"data.txt", "report.txt"}));
}

TEST_F(FileAccess, DeviceIsWrittenDirectlyAndAFullDiskIsReported) {
  DiskFileSystem disk;
  // On Linux this device opens normally and fails every write for lack of space, so the failure
  // has to surface in Write, not in CreateReport.
  const std::unique_ptr<ReportSink> report = disk.CreateReport("/dev/full");
  EXPECT_EQ(FailureOf([&] { report->Write("bytes"); }), FileFailure(file_code::kDiskFull));
  EXPECT_EQ(RunFailure(FailureKind::kFile, file_code::kDiskFull).message(), testing_support::kDiskFull);
}

TEST_F(FileAccess, RefusesWhatTheUserMayNotWrite) {
  const std::string read_only = Put("read-only.txt", "keep me");
  // Mode 0444, without write permission even for the owner; the folder below gets 0555, which can
  // be listed and entered but takes no new names.
  fs::permissions(read_only, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_directory(Path("closed"));
  fs::permissions(Path("closed"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                      fs::perms::others_exec | fs::perms::group_read | fs::perms::group_exec);
  // Root is not held back by permission bits, so the calls run through AsNobody. The lambda
  // returns its mismatches joined as text, and an empty string means both refusals came as
  // expected.
  EXPECT_EQ(AsNobody([&] {
              DiskFileSystem disk;
              const std::optional<Failure> denied = FileFailure(file_code::kAccessDenied);
              return Mismatch(denied, FailureOf([&] { disk.CreateReport(read_only); }), "read-only file") +
                     Mismatch(denied, FailureOf([&] { disk.CreateReport(Path("closed/new.txt")); }),
                              "folder without write permission");
            }),
            "");
  EXPECT_EQ(Contents(read_only), "keep me");
  EXPECT_FALSE(fs::exists(Path("closed/new.txt")));
}

TEST_F(FileAccess, DataFileReadsItsBytes) {
  DataFile data;
  data.OpenData(data_);
  unsigned char buffer[64];
  int error = 0;
  EXPECT_EQ(data.Read(buffer, sizeof buffer, error), 9);
  // A second read at the end of the file returns 0 and leaves error at 0, which is how the end
  // differs from a failed read.
  EXPECT_EQ(data.Read(buffer, sizeof buffer, error), 0);
  EXPECT_EQ(error, 0);
  data.CloseData();
  EXPECT_FALSE(data.IsOpen());
}

}  // namespace
}  // namespace pairstat
