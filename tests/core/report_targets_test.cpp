// Whole runs against every kind of report target: a failed run leaves the
// earlier report's bytes and the folder's names as they were, a successful
// one leaves one complete report and keeps the file what it was.
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/single_threaded.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/file_access.h"
#include "core/run_driver.h"
#include "tests/support/failure_messages.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_deliverable.h"

namespace pairstat {
namespace {

namespace fs = std::filesystem;
using testing_support::InChild;
using testing_support::kTestDeliverable;

using testing_support::kAccessDenied;
using testing_support::kDiskFull;
using testing_support::kNotANumber;
using testing_support::kSharingViolation;
using testing_support::kWriteFault;
constexpr char kGood[] = "h\r\nh\r\n0\r\n1 2\r\n3 4\r\n-1\r\n";
constexpr char kBad[] = "h\r\nh\r\n0\r\n1 2\r\n3,5 4\r\n-1\r\n";
constexpr char kOld[] = "the earlier report, which a failed run keeps";

using testing_support::DiskRunMessage;

using testing_support::AsNobody;
using testing_support::BecomeNobody;

// How a report's new file is made: under a hidden name from the start, or
// without a name where the file system allows it.
NewFileNaming Naming(bool named) {
  return named ? NewFileNaming::kHiddenNameAtOnce : NewFileNaming::kUnnamedWherePossible;
}

struct FileState {
  bool exists = false;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  ino_t inode = 0;
  std::string bytes;
  std::string acl;     // the access ACL's bytes, "" for none
  std::string label;   // the user.label attribute, "" for none
  unsigned flags = 0;  // the attribute flags (chattr) a file's owner sets
};

// "" when `actual` is `wanted`, else the two sizes (reports are long).
std::string BytesDiffer(const std::string& actual, const std::string& wanted) {
  if (actual == wanted) return "";
  return std::to_string(actual.size()) + " bytes where " + std::to_string(wanted.size()) + " were due";
}

std::string Attribute(const std::string& path, const char* name) {
  char value[512];
  const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size > 0 ? std::string(value, static_cast<std::size_t>(size)) : "";
}

FileState StateOf(const std::string& path) {
  FileState state;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return state;
  state = {true, st.st_uid, st.st_gid, st.st_mode & 07777, st.st_ino, {}, {}, {}};
  std::ifstream in(path, std::ios::binary);
  state.bytes.assign(std::istreambuf_iterator<char>(in), {});
  state.acl = Attribute(path, "system.posix_acl_access");
  state.label = Attribute(path, "user.label");
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int flags = 0;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    state.flags = static_cast<unsigned>(flags) & (FS_NOATIME_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_JOURNAL_DATA_FL |
                                                  FS_COMPR_FL | FS_SECRM_FL | FS_UNRM_FL);
  }
  if (fd >= 0) close(fd);
  return state;
}

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class ReportTargets : public testing_support::TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    good_ = Put("good.txt", kGood);
    bad_ = Put("bad.txt", kBad);
    ASSERT_EQ(DiskRunMessage(good_, Path("expected.txt")), "");
    expected_ = Contents(Path("expected.txt"));
    fs::remove(Path("expected.txt"));
  }
  void TearDown() override {
    for (const auto& undo : undo_) undo();
    TempFolder::TearDown();
  }

  // Every name below the folder, as it stands (a link by its own name, not
  // by what it leads to): a failed run adds none.
  std::set<std::string> AllNames() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      names.insert(entry.path().lexically_relative(dir_).string());
    }
    return names;
  }

  std::string good_;
  std::string bad_;
  std::string expected_;

 public:
  std::vector<std::function<void()>> undo_;  // mounts and flags to take back
};

// How a successful run must leave the target.
enum class Outcome {
  kNewFile,   // a new file with what an ordinary create gives
  kReplaced,  // a new file under the name, with the old one's owner, mode, ACL and attributes
  kInPlace,   // the same file (same inode), with its owner and mode
};

// A file with `bytes`, its mode and its owner set.
std::string PutFile(const std::string& path, const char* bytes, mode_t mode, uid_t uid, gid_t gid) {
  std::ofstream(path, std::ios::binary) << bytes;
  chown(path.c_str(), uid, gid);
  chmod(path.c_str(), mode);
  return path;
}

bool Root() { return geteuid() == 0; }

struct TargetCase {
  const char* name;
  bool as_nobody;
  // Makes the target below the folder and returns its path (with the reason
  // in `skip` where the case cannot run here).
  std::string (*make)(ReportTargets&, const std::string& dir, std::string& skip);
  Outcome outcome;
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class ReportTargetsOfEachKind : public ReportTargets, public testing::WithParamInterface<TargetCase> {};

TEST_P(ReportTargetsOfEachKind, FailedRunKeepsTheReportAndASuccessfulOneKeepsTheFileWhatItWas) {
  const TargetCase& c = GetParam();
  // A umask other than the usual one, which a new report's mode must follow
  // and a replacement's must not.
  constexpr mode_t kUmask = 027;
  const mode_t old_mask = umask(kUmask);
  undo_.emplace_back([old_mask] { umask(old_mask); });
  if (c.as_nobody && !Root()) GTEST_SKIP() << "needs root to run as nobody";
  std::string skip;
  const std::string target = c.make(*this, dir_.string(), skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  const auto run = [&](const std::string& data) {
    if (!c.as_nobody) return DiskRunMessage(data, target);
    return AsNobody([&] { return DiskRunMessage(data, target); });
  };
  const FileState before = StateOf(target);
  const auto names = AllNames();
  // The failed run: the bad token ends it after the head is written.
  EXPECT_EQ(run(bad_), kNotANumber);
  const FileState kept = StateOf(target);
  EXPECT_EQ(kept.exists, before.exists);
  EXPECT_EQ(kept.bytes, before.bytes);
  EXPECT_EQ(kept.inode, before.inode);
  EXPECT_EQ(AllNames(), names) << "a failed run added or removed a name";

  EXPECT_EQ(run(good_), "");
  const FileState after = StateOf(target);
  EXPECT_EQ(after.bytes, expected_);
  EXPECT_EQ(AllNames().size(), names.size() + (before.exists ? 0 : 1)) << "a temporary file was left behind";
  switch (c.outcome) {
    case Outcome::kNewFile: {
      const std::string touched = Path("touched.txt");
      close(open(touched.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666));
      const FileState plain = StateOf(touched);
      EXPECT_EQ(after.mode, plain.mode);
      EXPECT_EQ(after.mode, 0666 & ~kUmask) << "a new file is created as 0666 less the umask";
      EXPECT_EQ(after.acl, plain.acl);
      break;
    }
    case Outcome::kReplaced: EXPECT_NE(after.inode, before.inode) << "the file was not replaced by rename"; break;
    case Outcome::kInPlace:
      EXPECT_EQ(after.inode, before.inode) << "the file was replaced, not written in place";
      break;
  }
  if (before.exists) {
    EXPECT_EQ(after.uid, before.uid);
    EXPECT_EQ(after.gid, before.gid);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.acl, before.acl);
    EXPECT_EQ(after.label, before.label);
    EXPECT_EQ(after.flags, before.flags) << "attribute flags";
  }
  if (fs::exists(Path("second.txt"))) {
    EXPECT_EQ(Contents(Path("second.txt")), expected_);
  }
  if (fs::exists(Path("link.txt"))) {
    EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
  }
}

// clang-format off
const TargetCase kTargetCases[] = {
    {"absent", false, [](ReportTargets&, const std::string& d, std::string&) { return d + "/new.txt"; },
     Outcome::kNewFile},
    {"ordinary_file", false,
     [](ReportTargets&, const std::string& d, std::string&) { return PutFile(d + "/r.txt", kOld, 0644, 0, 0); },
     Outcome::kReplaced},
    {"nobodys_600_file_with_an_acl_and_an_attribute_replaced_by_root", false,
     [](ReportTargets&, const std::string& d, std::string& skip) {
       if (!Root()) skip = "needs root to give the file to nobody";
       std::string path = PutFile(d + "/r.txt", kOld, 0600, 65534, 65534);
       if (setxattr(path.c_str(), "user.label", "kept", 4, 0) != 0) skip = "no user attributes here";
       if (!Shell("setfacl -m u:daemon:r " + path)) skip = "no ACLs here";
       return path;
     },
     Outcome::kReplaced},
    {"nobodys_setuid_and_setgid_file_replaced_by_root", false,
     [](ReportTargets&, const std::string& d, std::string& skip) {
       if (!Root()) skip = "needs root to give the file to nobody";
       return PutFile(d + "/r.txt", kOld, 06775, 65534, 65534);
     },
     Outcome::kReplaced},
    {"nobodys_own_file_as_nobody", true,
     [](ReportTargets&, const std::string& d, std::string&) {
       return PutFile(d + "/r.txt", kOld, 0640, 65534, 65534);
     },
     Outcome::kReplaced},
    {"nobodys_file_of_a_group_nobody_is_not_in_as_nobody", true,
     [](ReportTargets&, const std::string& d, std::string&) { return PutFile(d + "/r.txt", kOld, 0664, 65534, 0); },
     Outcome::kInPlace},
    {"writable_file_in_a_folder_that_refuses_new_files_as_nobody", true,
     [](ReportTargets&, const std::string& d, std::string&) {
       fs::create_directory(d + "/closed");
       chmod((d + "/closed").c_str(), 0755);
       return PutFile(d + "/closed/r.txt", kOld, 0666, 0, 0);
     },
     Outcome::kInPlace},
    {"file_in_an_immutable_folder", false,
     [](ReportTargets& t, const std::string& d, std::string& skip) {
       fs::create_directory(d + "/frozen");
       std::string path = PutFile(d + "/frozen/r.txt", kOld, 0644, 0, 0);
       if (!Shell("chattr +i " + d + "/frozen")) {
         skip = "chattr +i is not supported here";
       } else {
         t.undo_.emplace_back([d] { Shell("chattr -i " + d + "/frozen"); });
       }
       return path;
     },
     Outcome::kInPlace},
    {"another_users_0666_file_in_a_sticky_folder_as_nobody", true,
     [](ReportTargets&, const std::string& d, std::string&) {
       fs::create_directory(d + "/sticky");
       chmod((d + "/sticky").c_str(), 01777);
       return PutFile(d + "/sticky/r.txt", kOld, 0666, 1, 1);
     },
     Outcome::kInPlace},
    {"file_with_the_flags_A_S_and_d", false,
     [](ReportTargets&, const std::string& d, std::string& skip) {
       std::string path = PutFile(d + "/r.txt", kOld, 0644, 0, 0);
       if (!Shell("chattr +A +S +d " + path)) skip = "chattr +A +S +d is not supported here";
       return path;
     },
     Outcome::kReplaced},
    {"nobodys_own_file_with_the_flag_A_as_nobody", true,
     [](ReportTargets&, const std::string& d, std::string& skip) {
       std::string path = PutFile(d + "/r.txt", kOld, 0644, 65534, 65534);
       if (!Shell("chattr +A " + path)) skip = "chattr +A is not supported here";
       return path;
     },
     Outcome::kReplaced},
    // Data journalling needs a privilege nobody lacks: no new file could
    // have it.
    {"nobodys_file_with_data_journalling_j_as_nobody", true,
     [](ReportTargets&, const std::string& d, std::string& skip) {
       std::string path = PutFile(d + "/r.txt", kOld, 0644, 65534, 65534);
       if (!Shell("chattr +j " + path)) skip = "chattr +j is not supported here";
       return path;
     },
     Outcome::kInPlace},
    {"one_of_two_hard_links", false,
     [](ReportTargets&, const std::string& d, std::string&) {
       PutFile(d + "/r.txt", kOld, 0644, 0, 0);
       fs::create_hard_link(d + "/r.txt", d + "/second.txt");
       return d + "/r.txt";
     },
     Outcome::kInPlace},
    {"symbolic_link_to_a_file", false,
     [](ReportTargets&, const std::string& d, std::string&) {
       PutFile(d + "/real.txt", kOld, 0644, 0, 0);
       fs::create_symlink("real.txt", d + "/link.txt");
       return d + "/link.txt";
     },
     Outcome::kInPlace},
    {"symbolic_link_to_a_file_not_yet_there", false,
     [](ReportTargets&, const std::string& d, std::string&) {
       fs::create_symlink("made.txt", d + "/link.txt");
       return d + "/link.txt";
     },
     Outcome::kNewFile},
    {"bind_mounted_file", false,
     [](ReportTargets& t, const std::string& d, std::string& skip) {
       PutFile(d + "/source.txt", kOld, 0644, 0, 0);
       std::string path = PutFile(d + "/r.txt", kOld, 0644, 0, 0);
       if (mount((d + "/source.txt").c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
         skip = "a bind mount is not permitted here";
       } else {
         t.undo_.emplace_back([path] { umount2(path.c_str(), MNT_DETACH); });
       }
       return path;
     },
     Outcome::kInPlace},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Targets, ReportTargetsOfEachKind, testing::ValuesIn(kTargetCases),
                         [](const testing::TestParamInfo<TargetCase>& case_info) { return case_info.param.name; });

// A new report takes the folder's default ACL as any new file there does,
// also under a umask that would hide the named user's entry.
TEST_F(ReportTargets, NewReportGetsTheFoldersDefaultAcl) {
  fs::create_directory(Path("shared"));
  if (!Shell("setfacl -d -m u:daemon:rw " + Path("shared"))) GTEST_SKIP() << "no ACLs on this file system";
  const mode_t old_mask = umask(077);
  const std::string message = DiskRunMessage(good_, Path("shared/new.txt"));
  close(open(Path("shared/touched.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666));
  umask(old_mask);
  ASSERT_EQ(message, "");
  const FileState report = StateOf(Path("shared/new.txt"));
  const FileState touched = StateOf(Path("shared/touched.txt"));
  EXPECT_FALSE(report.acl.empty());
  EXPECT_EQ(report.acl, touched.acl);
  EXPECT_EQ(report.mode, touched.mode);
}

// Names that are not a plain file: what an ordinary open of them does.
TEST_F(ReportTargets, ProcessFileNamesAndRunningPrograms) {
  // The running test program itself, and another program while it runs:
  // in use, where the caller may write the program at all (access says
  // so for a running one with ETXTBSY).
  const bool may_write_program = access("/proc/self/exe", W_OK) == 0 || errno == ETXTBSY;
  EXPECT_EQ(DiskRunMessage(good_, "/proc/self/exe"), may_write_program ? kSharingViolation : kAccessDenied);
  fs::copy_file("/bin/sleep", Path("sleeper"));
  chmod(Path("sleeper").c_str(), 0755);
  const pid_t sleeper = fork();
  if (sleeper == 0) {
    execl(Path("sleeper").c_str(), "sleeper", "300", static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto running = [&] {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(sleeper) + "/exe", error) == fs::path(Path("sleeper"));
  };
  for (int i = 0; i < 6000 && !running(); ++i) usleep(10000);  // a minute at most, on a busy machine
  ASSERT_TRUE(running());
  const std::string program = Contents(Path("sleeper"));
  EXPECT_EQ(DiskRunMessage(good_, Path("sleeper")), kSharingViolation);
  kill(sleeper, SIGKILL);
  waitpid(sleeper, nullptr, 0);
  EXPECT_EQ(Contents(Path("sleeper")), program);

  // A descriptor's name for a deleted file: the report goes into that file,
  // and no file named after it appears.
  const std::string gone = Put("gone.txt", kOld);
  const int held = open(gone.c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  fs::remove(gone);
  const auto names = Names();
  EXPECT_EQ(DiskRunMessage(good_, "/proc/self/fd/" + std::to_string(held)), "");
  EXPECT_EQ(Names(), names);
  std::string bytes(expected_.size() + 10, '\0');
  EXPECT_EQ(pread(held, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(expected_.size()));
  bytes.resize(expected_.size());
  EXPECT_EQ(bytes, expected_);
  close(held);

  // A descriptor's name for a pipe: the report goes down the pipe.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  EXPECT_EQ(DiskRunMessage(good_, "/proc/self/fd/" + std::to_string(pipe_fds[1])), "");
  close(pipe_fds[1]);
  std::string piped;
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    piped.append(buffer, static_cast<std::size_t>(got));
  close(pipe_fds[0]);
  EXPECT_EQ(piped, expected_);
  EXPECT_EQ(Names(), names);
}

// How the runs at once reach their report.
enum class Concurrent { kRename, kSecondLink, kClosedFolderAsNobody };

void PrintTo(Concurrent setting, std::ostream* os) {
  *os << (setting == Concurrent::kRename       ? "by rename"
          : setting == Concurrent::kSecondLink ? "one of two links"
                                               : "a folder that refuses new files, as nobody");
}

class ReportTargetsRunAtOnce : public ReportTargets, public testing::WithParamInterface<Concurrent> {};

// Runs at once on one report, each in its own process with its own data:
// the report ends as one complete report of one of them, by rename or in
// place (a second link, or a folder that refuses new files, forces that),
// with nothing left behind.
TEST_P(ReportTargetsRunAtOnce, LeaveOneCompleteReport) {
  const Concurrent setting = GetParam();
  const bool as_nobody = setting == Concurrent::kClosedFolderAsNobody;
  if (as_nobody && geteuid() != 0) GTEST_SKIP() << "concurrent runs as nobody: the tests do not run as root";
  constexpr int kRuns = 24;
  std::set<std::string> reports;
  for (int i = 0; i < kRuns; ++i) {
    std::string data = "h\r\nh\r\n0\r\n";
    for (int k = 1; k <= 300; ++k) data += std::to_string(k) + " " + std::to_string(i + 1) + "\r\n";
    Put("data" + std::to_string(i) + ".txt", data + "-1\r\n");
    ASSERT_EQ(DiskRunMessage(Path("data" + std::to_string(i) + ".txt"), Path("alone.txt")), "");
    reports.insert(Contents(Path("alone.txt")));
  }
  fs::remove(Path("alone.txt"));
  std::string target = Put("report.txt", kOld);
  if (setting == Concurrent::kSecondLink) fs::create_hard_link(target, Path("second.txt"));
  if (as_nobody) {
    // A writable report in a folder where nobody may not make a file.
    fs::create_directory(Path("closed"));
    chmod(Path("closed").c_str(), 0755);
    target = Put("closed/report.txt", kOld);
    chmod(target.c_str(), 0666);
  }
  std::vector<pid_t> children;
  for (int i = 0; i < kRuns; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      if (as_nobody && !BecomeNobody()) _exit(2);
      _exit(DiskRunMessage(Path("data" + std::to_string(i) + ".txt"), target).empty() ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(reports.count(Contents(target)), 1u) << "the report is not one complete report";
  if (setting == Concurrent::kSecondLink) {
    EXPECT_EQ(Contents(Path("second.txt")), Contents(target));
  }
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    EXPECT_NE(entry.path().filename().string().rfind(".pairstat-", 0), 0u) << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, ReportTargetsRunAtOnce,
                         testing::Values(Concurrent::kRename, Concurrent::kSecondLink,
                                         Concurrent::kClosedFolderAsNobody),
                         [](const testing::TestParamInfo<Concurrent>& case_info) -> std::string {
                           switch (case_info.param) {
                             case Concurrent::kRename: return "rename";
                             case Concurrent::kSecondLink: return "second_link";
                             case Concurrent::kClosedFolderAsNobody: return "closed_folder_as_nobody";
                           }
                           return "unknown";
                         });

// Runs killed at random moments by each signal whose ordinary effect ends
// the process (32 and 33, which the C library keeps for itself, among them),
// with the new file made without a name and with a hidden name, on a
// replacement, a new report and a link to a file not there yet: nothing is
// left behind, and the report is the earlier one or the new one, each
// complete, or none where there was none (an empty file is not none).
TEST_F(ReportTargets, SignalsAtRandomMomentsLeaveNothingBehind) {
  std::string data = "h\r\nh\r\n0\r\n";
  for (int k = 1; k <= 999; ++k) data += std::to_string(k) + " " + std::to_string(1000 - k) + "\r\n";
  const std::string big = Put("big.txt", data + "-1\r\n");
  const std::string file = Path("report.txt");
  ASSERT_EQ(DiskRunMessage(big, file), "");
  const std::string complete = Contents(file);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGABRT, 32, 33, SIGKILL};
  enum class Target { kReplaced, kNew, kLinkToNothing, kLink };
  constexpr Target kTargets[] = {Target::kReplaced, Target::kNew, Target::kLinkToNothing, Target::kLink};
  // Longer than the new report, so that a report written over it in place
  // and not yet cut to its length shows.
  const std::string earlier = std::string(complete.size() + 4096, 'o');
  std::mt19937 random(20261222);
  int killed = 0;
  int sent = 0;
  for (const bool named : {false, true}) {
    // 11 signals and 4 targets: every pair 3 times.
    for (int round = 0; round < 132; ++round) {
      const int signal_number = signals[round % std::size(signals)];
      const Target target_kind = kTargets[round % std::size(kTargets)];
      if (named && signal_number == SIGKILL) continue;  // no handler can run: the hidden name may stay
      // Once this process has had another thread, the C library handles 33
      // itself (for its set-ID calls) in it and in its children, which then
      // go on through it.
      if (signal_number == 33 && __libc_single_threaded == 0) continue;
      // SIGKILL is sent only to runs that write a new report, which never
      // has a name but its own. A replacement has a hidden one from its
      // link, through its flush, to its rename, where SIGKILL would leave
      // that copy; a report written in place may be a mixture meanwhile.
      const bool fresh = target_kind == Target::kNew || target_kind == Target::kLinkToNothing;
      if (!fresh && signal_number == SIGKILL) continue;
      // A fresh run's file is removed here, before the child exists, and
      // again before each run of the child, so that what the name may hold
      // when the signal comes follows from what the child had done, not from
      // how soon it was scheduled: nothing or the complete report.
      fs::remove(file);
      fs::remove(Path("link.txt"));
      if (!fresh) Put("report.txt", earlier);
      std::string target = file;
      if (target_kind == Target::kLinkToNothing || target_kind == Target::kLink) {
        target = Path("link.txt");
        fs::create_symlink("report.txt", target);
      }
      const pid_t child = fork();
      if (child == 0) {
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        for (bool first = true;; first = false) {
          if (fresh && !first) unlink(file.c_str());
          DiskRunMessage(big, target, Naming(named));
        }
      }
      usleep(std::uniform_int_distribution<useconds_t>(0, 30000)(random));
      kill(child, signal_number);
      int status = 0;
      waitpid(child, &status, 0);
      ++sent;
      killed += WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
      const bool there = fs::exists(file);
      const std::string now = there ? Contents(file) : "";
      const std::string what = std::string(named ? "named, " : "unnamed, ") + "target " +
                               std::to_string(static_cast<int>(target_kind)) + ", signal " +
                               std::to_string(signal_number);
      EXPECT_TRUE(now == complete || (fresh ? !there : now == earlier))
          << what << ": " << (there ? "a mixed report of " + std::to_string(now.size()) + " bytes" : "no report");
      for (const auto& name : Names()) {
        EXPECT_EQ(name.rfind(".pairstat-", 0), std::string::npos) << what << " left " << name;
      }
      for (const auto& name : Names()) {
        if (name.rfind(".pairstat-", 0) == 0) fs::remove(Path(name));
      }
    }
  }
  EXPECT_EQ(killed, sent) << "the signals did not end the runs with their ordinary effect";
}

// The names a run gives in its folder, as the kernel reports them.
std::vector<std::string> NamesGivenDuring(const std::string& folder, const std::function<void()>& run) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) return {"(no inotify)"};
  run();
  std::vector<std::string> names;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      names.emplace_back(event->len > 0 ? event->name : "");
      p += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  return names;
}

// SIGKILL can end a run between any two calls, so only a name that never
// exists can be sure not to stay: a new report is made without a name and
// linked under its own, and a replacement's hidden name is its only other.
TEST_F(ReportTargets, ANewReportNeverHasAnotherName) {
  const int probe = open(Path("").c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system has no files without a name (O_TMPFILE)";
  close(probe);
  const std::string data = Put("data.txt", kGood);
  const std::string target = Path("report.txt");
  std::string message = "not run";
  EXPECT_EQ(NamesGivenDuring(Path(""), [&] { message = DiskRunMessage(data, target); }),
            std::vector<std::string>{"report.txt"});
  EXPECT_EQ(message, "");
  const std::vector<std::string> replacing =
      NamesGivenDuring(Path(""), [&] { message = DiskRunMessage(data, target); });
  ASSERT_EQ(replacing.size(), 2u) << "a hidden name, then the rename onto the report";
  EXPECT_EQ(replacing[0].rfind(".pairstat-", 0), 0u) << replacing[0];
  EXPECT_EQ(replacing[1], "report.txt");
}

// A data file of 999 pairs: its report is about 36 KB.
std::string LargeData() {
  std::string data = "h\r\nh\r\n0\r\n";
  for (int k = 1; k <= 999; ++k) data += std::to_string(k) + " " + std::to_string(1000 - k) + "\r\n";
  return data + "-1\r\n";
}

bool HasHiddenName(const fs::path& folder) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename().string().rfind(".pairstat-", 0) == 0) return true;
  }
  return false;
}

// A run as nobody, or as the caller.
std::string RunAs(bool as_nobody, const std::function<std::string()>& run) { return as_nobody ? AsNobody(run) : run(); }

// Sets /proc/sys/fs/`name` to `value` for the rest of the test (the earlier
// value goes back with `undo`): whether it holds that value now.
bool SetFileSystemSetting(const std::string& name, const std::string& value, std::vector<std::function<void()>>& undo) {
  const std::string path = "/proc/sys/fs/" + name;
  std::string earlier;
  if (!(std::ifstream(path) >> earlier)) return false;
  if (earlier != value) {
    if (!(std::ofstream(path) << value)) return false;
    undo.emplace_back([path, earlier] { std::ofstream(path) << earlier; });
  }
  std::string now;
  return static_cast<bool>(std::ifstream(path) >> now) && now == value;
}

// Names another user planted in a sticky folder that anyone may write to,
// used by root's run whatever fs.protected_symlinks and fs.protected_hardlinks
// say (both are set to 0 here where the test may): a symbolic link is
// followed only when it is root's own or nobody's run follows its own; a
// file with a second name there is never written through. A refused name
// ends the run with access denied and a detail that says why, and root's
// file keeps its bytes and its inode.
TEST_F(ReportTargets, NamesPlantedInAStickyFolderAreUsedOnlyAsTheKernelsRuleAllows) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant names as nobody";
  const bool links_unprotected = SetFileSystemSetting("protected_symlinks", "0", undo_);
  const bool hard_links_unprotected = SetFileSystemSetting("protected_hardlinks", "0", undo_);
  if (!links_unprotected) std::printf("[ NOTE     ] fs.protected_symlinks stays on: the kernel refuses too\n");
  const std::string secret = Path("secret.txt");
  enum class Planted {
    kNobodysLink,
    kNobodysLinkToNothing,
    kNobodysHardLink,
    kRootsLink,
    kRootsHardLink,
    kNobodysOwnLink
  };
  const struct {
    const char* name;
    Planted planted;
    const char* why;  // a piece of the detail of a refused name, "" for one that is used
  } cases[] = {
      {"nobody's link to root's file", Planted::kNobodysLink, "ほかのユーザーのシンボリックリンク"},
      {"nobody's link to a file not there yet", Planted::kNobodysLinkToNothing, "ほかのユーザーのシンボリックリンク"},
      {"nobody's hard link to root's file", Planted::kNobodysHardLink, "ほかにも名前を持つファイル"},
      // Nothing tells who made a second name: the caller's own is refused too.
      {"root's own hard link", Planted::kRootsHardLink, "ほかにも名前を持つファイル"},
      {"root's own link", Planted::kRootsLink, ""},
      {"nobody's link to nobody's file, nobody's run", Planted::kNobodysOwnLink, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("sticky"));
    fs::remove(secret);
    fs::create_directory(Path("sticky"));
    chmod(Path("sticky").c_str(), 01777);
    const std::string planted = Path("sticky/r.txt");
    const bool nothing_there = c.planted == Planted::kNobodysLinkToNothing;
    if (!nothing_there) {
      Put("secret.txt", kOld);
      chmod(secret.c_str(), 0600);
    }
    if (c.planted == Planted::kNobodysOwnLink) chown(secret.c_str(), 65534, 65534);
    std::string made;
    switch (c.planted) {
      case Planted::kNobodysLink:
      case Planted::kNobodysLinkToNothing:
      case Planted::kNobodysOwnLink:
        made = AsNobody([&] { return symlink(secret.c_str(), planted.c_str()) == 0 ? "" : "no link"; });
        break;
      case Planted::kNobodysHardLink:
        made = AsNobody([&] { return link(secret.c_str(), planted.c_str()) == 0 ? "" : "no hard link"; });
        if (!made.empty() && !hard_links_unprotected) {
          std::printf("[ SKIPPED  ] %s: fs.protected_hardlinks is on and may not be set here\n", c.name);
          continue;
        }
        break;
      case Planted::kRootsLink: made = symlink(secret.c_str(), planted.c_str()) == 0 ? "" : "no link"; break;
      case Planted::kRootsHardLink: made = link(secret.c_str(), planted.c_str()) == 0 ? "" : "no hard link"; break;
    }
    ASSERT_EQ(made, "");
    const FileState before = StateOf(secret);
    // The message and the detail line, one below the other; "" for success.
    const std::string said = RunAs(c.planted == Planted::kNobodysOwnLink, [&]() -> std::string {
      try {
        testing_support::QuietCallbacks quiet;
        DiskFileSystem disk;
        pairstat::Run(kTestDeliverable, disk, good_, planted, quiet);
      } catch (const RunFailure& failure) {
        return failure.message() + "\n" + (failure.detail() ? NoteLine(*failure.detail()) : "");
      }
      return "";
    });
    const FileState after = StateOf(secret);
    EXPECT_EQ(after.exists, !nothing_there) << "a file was made through the link";
    if (!nothing_there) {
      EXPECT_EQ(after.inode, before.inode) << "the file was replaced through the link";
    }
    if (*c.why == '\0') {
      EXPECT_EQ(said, "");
      EXPECT_EQ(BytesDiffer(after.bytes, expected_), "");
    } else {
      EXPECT_EQ(said.substr(0, said.find('\n')), kAccessDenied);
      EXPECT_NE(said.find(c.why), std::string::npos) << said;
      EXPECT_EQ(after.bytes, before.bytes);
    }
    EXPECT_FALSE(HasHiddenName(dir_));
  }
}

// A small file system of its own below the test's folder: "ext2", "ext4"
// and "vfat" on a loop device made from an image file, "tmpfs" with a size.
// Returns "" when mounted (the unmount goes into `undo`), else why not.
std::string MountSmall(const std::string& type, const std::string& image, const std::string& at,
                       const std::string& options, std::vector<std::function<void()>>& undo) {
  if (geteuid() != 0) return "mounting needs root";
  fs::create_directories(at);
  std::string command;
  if (type == "tmpfs") {
    command = "mount -t tmpfs -o mode=0777," + options + " tmpfs " + at;
  } else {
    const std::string size = type == "ext4" ? "4M" : "1M";
    const std::string make =
        type == "vfat" ? "mkfs.vfat " + image : "mkfs." + type + " -q -F -m 0 -b 1024 " + options + " " + image;
    if (!Shell("truncate -s " + size + " " + image) || !Shell(make)) return "cannot make a " + type + " file system";
    command = "mount -o loop" + std::string(type == "vfat" ? ",umask=0000" : "") + " " + image + " " + at;
  }
  if (!Shell(command)) return "cannot mount a " + type + " file system here";
  undo.emplace_back([at] { umount2(at.c_str(), MNT_DETACH); });
  if (type != "vfat") chmod(at.c_str(), 0777);
  return "";
}

// Fills the file system below `at` until `room` bytes are left.
void FillLeaving(const std::string& at, off_t room) {
  const std::string filler = at + "/filler";
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  struct stat st {};
  fstat(fd, &st);
  ftruncate(fd, std::max<off_t>(0, st.st_size - room));
  fsync(fd);
  close(fd);
}

// Uses up every free inode below `at`.
void FillInodes(const std::string& at) {
  fs::create_directory(at + "/inodes");
  for (int i = 0;; ++i) {
    const int fd = open((at + "/inodes/" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) break;
    close(fd);
  }
}

// How a small file system is filled before the run.
enum class Fill { kNone, kLeave8K, kNoInodes };
// The name a run on a small file system is given.
enum class DiskTarget { kLink, kSecondLink, kDanglingLink, kClosedFolder, kOrdinary };

struct SmallDiskCase {
  const char* name;
  const char* type;
  const char* options;
  DiskTarget target;
  Fill fill;
  rlim_t size_limit;  // 0 for none
  bool as_nobody;
  const char* message;  // "" for success
};

void PrintTo(const SmallDiskCase& c, std::ostream* os) { *os << c.name; }

class ReportTargetsOnSmallDisks : public ReportTargets, public testing::WithParamInterface<SmallDiskCase> {};

// Whole runs on small file systems that are full, out of inodes or under a
// file size limit: a run that cannot write its whole report keeps the
// earlier one and adds no file; one that can, does.
TEST_P(ReportTargetsOnSmallDisks, KeepTheEarlierReportOrWriteAWholeOne) {
  const SmallDiskCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount small file systems";
  const std::string big = Put("big.txt", LargeData());
  ASSERT_EQ(DiskRunMessage(big, Path("complete.txt")), "");
  const std::string complete = Contents(Path("complete.txt"));
  ASSERT_GT(complete.size(), 30000u);
  fs::remove(Path("complete.txt"));
  const std::string at = Path("disk");
  const std::string skip = MountSmall(c.type, Path("image"), at, c.options, undo_);
  if (!skip.empty()) GTEST_SKIP() << skip;
  // The earlier report, and the name the run is given.
  const bool links = c.target == DiskTarget::kLink || c.target == DiskTarget::kDanglingLink;
  const std::string file = at + (c.target == DiskTarget::kClosedFolder ? "/closed/r.txt" : "/r.txt");
  if (c.target == DiskTarget::kClosedFolder) fs::create_directory(at + "/closed");
  if (c.target != DiskTarget::kDanglingLink) {
    std::ofstream(file, std::ios::binary) << kOld;
    chmod(file.c_str(), 0666);
    if (c.as_nobody) chown(file.c_str(), 65534, 65534);
  }
  std::string target = file;
  if (links) {
    target = at + "/link.txt";
    fs::create_symlink("r.txt", target);
  }
  if (c.target == DiskTarget::kSecondLink) fs::create_hard_link(file, at + "/second.txt");
  if (c.target == DiskTarget::kClosedFolder && std::string(c.type) != "vfat") chmod((at + "/closed").c_str(), 0755);
  if (c.target == DiskTarget::kClosedFolder && std::string(c.type) == "vfat") {
    // vfat's permissions come from the mount: files writable by all,
    // folders by root only.
    umount2(at.c_str(), MNT_DETACH);
    ASSERT_TRUE(Shell("mount -o loop,fmask=0111,dmask=0022 " + Path("image") + " " + at));
  }
  if (c.fill == Fill::kLeave8K) FillLeaving(at, 8192);
  if (c.fill == Fill::kNoInodes) FillInodes(at);
  const FileState before = StateOf(file);
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(at)) names.insert(entry.path().string());

  // The limit is set in a child process of its own.
  const std::string message = InChild([&](int&) {
    return RunAs(c.as_nobody, [&] {
      const rlimit limit{c.size_limit, c.size_limit};
      if (c.size_limit != 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("cannot set the limit");
      return DiskRunMessage(big, target);
    });
  });
  EXPECT_EQ(message, c.message);
  const FileState after = StateOf(file);
  std::set<std::string> now;
  for (const auto& entry : fs::recursive_directory_iterator(at)) now.insert(entry.path().string());
  if (*c.message != '\0') {
    EXPECT_EQ(after.exists, before.exists) << "a file was made";
    EXPECT_EQ(BytesDiffer(after.bytes, before.bytes), "") << "the earlier report changed";
    EXPECT_EQ(now, names) << "a failed run added or removed a name";
  } else {
    EXPECT_EQ(BytesDiffer(after.bytes, complete), "");
    EXPECT_EQ(after.inode, before.inode) << "the file was not written in place";
    EXPECT_EQ(now, names);
  }
  if (c.target == DiskTarget::kSecondLink) {
    EXPECT_EQ(BytesDiffer(Contents(at + "/second.txt"), after.bytes), "");
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Disks, ReportTargetsOnSmallDisks,
    testing::Values(
        // ext2 cannot reserve room (no fallocate): the room is found by
        // writing, before anything of the earlier report changes.
        SmallDiskCase{"ext2_8KB_free_symbolic_link", "ext2", "", DiskTarget::kLink, Fill::kLeave8K, 0, false,
                      kDiskFull},
        SmallDiskCase{"ext2_8KB_free_one_of_two_links", "ext2", "", DiskTarget::kSecondLink, Fill::kLeave8K, 0, false,
                      kDiskFull},
        SmallDiskCase{"ext2_8KB_free_link_to_a_file_not_yet_there", "ext2", "", DiskTarget::kDanglingLink,
                      Fill::kLeave8K, 0, false, kDiskFull},
        SmallDiskCase{"ext2_8KB_free_folder_nobody_may_not_add_to_as_nobody", "ext2", "", DiskTarget::kClosedFolder,
                      Fill::kLeave8K, 0, true, kDiskFull},
        // A file size limit below the report's size.
        SmallDiskCase{"tmpfs_8KB_file_size_limit_symbolic_link", "tmpfs", "size=1m", DiskTarget::kLink, Fill::kNone,
                      8192, false, kWriteFault},
        SmallDiskCase{"ext4_8KB_file_size_limit_one_of_two_links", "ext4", "", DiskTarget::kSecondLink, Fill::kNone,
                      8192, false, kWriteFault},
        SmallDiskCase{"vfat_8KB_file_size_limit_folder_nobody_may_not_add_to_as_nobody", "vfat", "",
                      DiskTarget::kClosedFolder, Fill::kNone, 8192, true, kWriteFault},
        SmallDiskCase{"ext2_8KB_file_size_limit_link_to_a_file_not_yet_there", "ext2", "", DiskTarget::kDanglingLink,
                      Fill::kNone, 8192, false, kWriteFault},
        // No free inode: a new file cannot be made, the earlier one is
        // written in place, as a shell's redirection would.
        SmallDiskCase{"tmpfs_no_free_inode_ordinary_file", "tmpfs", "size=1m,nr_inodes=64", DiskTarget::kOrdinary,
                      Fill::kNoInodes, 0, false, ""},
        SmallDiskCase{"ext2_no_free_inode_nobodys_own_file_as_nobody", "ext2", "-N 32", DiskTarget::kOrdinary,
                      Fill::kNoInodes, 0, true, ""}),
    [](const testing::TestParamInfo<SmallDiskCase>& case_info) { return case_info.param.name; });
// clang-format on

// The state of a process: its wait channel, "" while it runs.
std::string WaitChannel(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
  std::string channel;
  std::getline(in, channel);
  return channel == "0" ? "" : channel;
}

// A run in a child process whose data comes down a FIFO. Once the child has
// read the headings it holds the report's target and waits for the pairs;
// then the test changes what the path leads to, and sends the rest.
class RunOnAFifo {
 public:
  RunOnAFifo(const std::string& fifo, const std::string& target, bool as_nobody, bool named) {
    mkfifo(fifo.c_str(), 0666);
    if (pipe(result_) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(result_[0]);
      if (as_nobody && !BecomeNobody()) _exit(2);
      const std::string message = DiskRunMessage(fifo, target, Naming(named));
      _exit(write(result_[1], message.data(), message.size()) >= 0 ? 0 : 2);
    }
    close(result_[1]);
    // The child opens the FIFO first; a bounded wait for it.
    for (int i = 0; i < 60000 && writer_ < 0; ++i) {
      writer_ = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer_ < 0) usleep(1000);
    }
    if (writer_ < 0) return;
    fcntl(writer_, F_SETFL, 0);
    if (write(writer_, "h\r\nh\r\n", 6) != 6) return;
    // The headings are read, and the child waits for more: the report's
    // target is held by now.
    for (int i = 0; i < 60000; ++i) {
      int pending = -1;
      ioctl(writer_, FIONREAD, &pending);
      if (pending == 0 && WaitChannel(child_).find("pipe_read") != std::string::npos) {
        waiting_ = true;
        break;
      }
      usleep(1000);
    }
  }
  ~RunOnAFifo() {
    if (writer_ >= 0) close(writer_);
    if (child_ > 0 && !finished_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }
  bool waiting() const { return waiting_; }
  // Sends the rest and returns the run's message.
  std::string Finish(const std::string& rest) {
    const bool sent = write(writer_, rest.data(), rest.size()) == static_cast<ssize_t>(rest.size());
    close(writer_);
    writer_ = -1;
    std::string message;
    char buffer[256];
    for (ssize_t got; (got = read(result_[0], buffer, sizeof buffer)) > 0;) {
      message.append(buffer, static_cast<std::size_t>(got));
    }
    close(result_[0]);
    int status = 0;
    waitpid(child_, &status, 0);
    finished_ = true;
    if (!sent || !WIFEXITED(status) || WEXITSTATUS(status) != 0) message += " (the child did not finish)";
    return message;
  }

 private:
  pid_t child_ = -1;
  int result_[2] = {-1, -1};
  int writer_ = -1;
  bool waiting_ = false;
  bool finished_ = false;
};

// A file with `bytes` that anyone may write.
void PutWritable(const std::string& path, const char* bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), 0666);
}

// The folder "out" below `d` is swapped for a link to "other" (another
// user's, in the attack this stands for), as a user who owns "out" may do.
void SwapTheFolder(const std::string& d) {
  fs::rename(d + "/out", d + "/out.old");
  fs::create_directory_symlink("other", d + "/out");
}

struct ChangeCase {
  const char* name;
  bool named;  // hidden names from the start
  // Prepares below `d` and returns the target; `change` is what happens
  // mid-run; `reports` the names that must show the report; `kept` files
  // that must keep their bytes.
  std::string (*make)(const std::string& d);
  void (*change)(const std::string& d);
  std::vector<const char*> reports;
  std::vector<const char*> kept;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

// A case, and whether nobody runs it (root does otherwise).
class ReportTargetsChangedDuringTheRun : public ReportTargets,
                                         public testing::WithParamInterface<std::tuple<ChangeCase, bool>> {};

// What the path leads to changes while a run reads its data: the report
// goes into the folder the run found at its start, under the name as it is
// when the report is placed, and a run that succeeds leaves the complete
// report there.
TEST_P(ReportTargetsChangedDuringTheRun, PlaceTheReportWhereTheRunFoundItsFolder) {
  const auto& [c, as_nobody] = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the cases run as root and as nobody";
  const std::string rest = std::string(kGood).substr(6);
  const std::string dir = dir_.string();
  // The report names its data file: the one due is that of the same bytes
  // under the FIFO's name.
  ASSERT_EQ(DiskRunMessage(Put("data.fifo", kGood), Path("due.txt")), "");
  const std::string due = Contents(Path("due.txt"));
  for (const auto& entry : fs::directory_iterator(dir_)) {
    if (entry.path() != good_ && entry.path() != bad_) fs::remove_all(entry.path());
  }
  fs::create_directory(Path("out"));
  fs::create_directory(Path("other"));
  chmod(Path("out").c_str(), 0777);
  if (as_nobody) chown(Path("out").c_str(), 65534, 65534);
  chmod(Path("other").c_str(), 0755);  // root's own: nobody may not add to it
  const std::string target = c.make(dir);
  std::set<std::string> other_names;
  for (const auto& entry : fs::directory_iterator(Path("other"))) other_names.insert(entry.path().string());
  std::vector<FileState> kept;
  for (const char* name : c.kept) kept.push_back(StateOf(Path(name)));

  RunOnAFifo run(Path("data.fifo"), target, as_nobody, c.named);
  ASSERT_TRUE(run.waiting()) << "the run did not come to wait for its pairs";
  c.change(dir);
  EXPECT_EQ(run.Finish(rest), "");
  for (const char* name : c.reports) {
    EXPECT_EQ(BytesDiffer(Contents(Path(name)), due), "") << name << " does not hold the report";
  }
  std::set<std::string> now;
  for (const auto& entry : fs::directory_iterator(Path("other"))) now.insert(entry.path().string());
  EXPECT_EQ(now, other_names) << "a file was made in the folder swapped in";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const FileState state = StateOf(Path(c.kept[i]));
    EXPECT_EQ(state.bytes, kept[i].bytes) << c.kept[i];
    EXPECT_EQ(state.inode, kept[i].inode) << c.kept[i];
  }
  EXPECT_FALSE(HasHiddenName(dir_)) << "a hidden name was left behind";
}

// clang-format off
const ChangeCase kChangeCases[] = {
    {"new_report_folder_swapped", false, [](const std::string& d) { return d + "/out/new.txt"; }, SwapTheFolder,
     {"out.old/new.txt"}, {}},
    {"new_report_under_a_hidden_name_folder_swapped", true,
     [](const std::string& d) { return d + "/out/new.txt"; }, SwapTheFolder, {"out.old/new.txt"}, {}},
    {"replacement_folder_swapped", false,
     [](const std::string& d) {
       PutWritable(d + "/out/r.txt", kOld);
       PutWritable(d + "/other/r.txt", kOld);
       return d + "/out/r.txt";
     },
     SwapTheFolder, {"out.old/r.txt"}, {"other/r.txt"}},
    {"replacement_under_a_hidden_name_folder_swapped", true,
     [](const std::string& d) {
       PutWritable(d + "/out/r.txt", kOld);
       PutWritable(d + "/other/r.txt", kOld);
       return d + "/out/r.txt";
     },
     SwapTheFolder, {"out.old/r.txt"}, {"other/r.txt"}},
    {"replacement_whose_target_is_deleted", false,
     [](const std::string& d) {
       PutWritable(d + "/out/r.txt", kOld);
       return d + "/out/r.txt";
     },
     [](const std::string& d) { fs::remove(d + "/out/r.txt"); }, {"out/r.txt"}, {}},
    {"replacement_whose_target_is_replaced_by_another_file", false,
     [](const std::string& d) {
       PutWritable(d + "/out/r.txt", kOld);
       PutWritable(d + "/out/other.txt", kOld);
       return d + "/out/r.txt";
     },
     [](const std::string& d) { fs::rename(d + "/out/other.txt", d + "/out/r.txt"); }, {"out/r.txt"}, {}},
    {"file_of_two_links_both_removed", false,
     [](const std::string& d) {
       PutWritable(d + "/out/r.txt", kOld);
       fs::create_hard_link(d + "/out/r.txt", d + "/out/second.txt");
       return d + "/out/r.txt";
     },
     [](const std::string& d) {
       fs::remove(d + "/out/r.txt");
       fs::remove(d + "/out/second.txt");
     },
     {"out/r.txt"}, {}},
    {"new_report_whose_name_another_file_takes_meanwhile", false,
     [](const std::string& d) { return d + "/out/new.txt"; },
     [](const std::string& d) { PutWritable(d + "/out/new.txt", kOld); }, {"out/new.txt"}, {}},
    {"replacement_that_gets_a_second_link_meanwhile", false,
     [](const std::string& d) {
       PutWritable(d + "/out/r.txt", kOld);
       return d + "/out/r.txt";
     },
     [](const std::string& d) { fs::create_hard_link(d + "/out/r.txt", d + "/out/second.txt"); },
     {"out/r.txt", "out/second.txt"}, {}},
    {"symbolic_link_pointed_at_another_file", false,
     [](const std::string& d) {
       PutWritable(d + "/out/first.txt", kOld);
       PutWritable(d + "/out/second.txt", kOld);
       fs::create_symlink("first.txt", d + "/out/link.txt");
       return d + "/out/link.txt";
     },
     [](const std::string& d) {
       fs::create_symlink("second.txt", d + "/out/link.new");
       fs::rename(d + "/out/link.new", d + "/out/link.txt");
     },
     {"out/second.txt"}, {"out/first.txt"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Changes, ReportTargetsChangedDuringTheRun,
                         testing::Combine(testing::ValuesIn(kChangeCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<ChangeCase, bool>>& case_info) {
                           return std::string(std::get<0>(case_info.param).name) +
                                  (std::get<1>(case_info.param) ? "_as_nobody" : "_as_root");
                         });

// Another process's lock: a writer's exclusive lock is waited for a
// bounded time, then the run ends with the file in use and the file kept; a
// reader's shared lock does not hold up a replacement.
TEST_F(ReportTargets, LockedReportIsWaitedForABoundedTime) {
  const std::string big = Put("big.txt", LargeData());
  ASSERT_EQ(DiskRunMessage(big, Path("complete.txt")), "");
  const std::string complete = Contents(Path("complete.txt"));
  const struct {
    const char* name;
    int lock;
    bool link;  // reached through a symbolic link: written in place
    const char* message;
  } cases[] = {
      {"an exclusive lock, through a link", LOCK_EX, true, kSharingViolation},
      {"an exclusive lock on a file replaced by rename", LOCK_EX, false, kSharingViolation},
      {"a shared lock on a file replaced by rename", LOCK_SH, false, ""},
      {"a shared lock, through a link", LOCK_SH, true, kSharingViolation},
  };
  // The runs wait at once, each in its own child.
  std::vector<pid_t> children;
  std::vector<int> results;
  std::vector<int> locks;
  std::vector<std::string> targets;
  int index = 0;
  for (const auto& c : cases) {
    const std::string file = Put("r" + std::to_string(index) + ".txt", kOld);
    std::string target = file;
    if (c.link) {
      target = Path("link" + std::to_string(index) + ".txt");
      fs::create_symlink(file, target);
    }
    ++index;
    const int held = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, c.lock), 0);
    locks.push_back(held);
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(result[0]);
      // The message, and the detail beside it.
      std::string said;
      try {
        testing_support::QuietCallbacks quiet;
        DiskFileSystem disk;
        pairstat::Run(kTestDeliverable, disk, big, target, quiet);
      } catch (const RunFailure& failure) {
        said = failure.message() + (failure.detail() ? "\n" + NoteLine(*failure.detail()) : "");
      }
      _exit(write(result[1], said.data(), said.size()) >= 0 ? 0 : 2);
    }
    close(result[1]);
    targets.push_back(target);
    children.push_back(child);
    results.push_back(result[0]);
  }
  index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A run that waits without end is ended after a generous time.
    pollfd done{results[index], POLLIN, 0};
    const bool answered = poll(&done, 1, 60000) == 1;
    if (!answered) kill(children[index], SIGKILL);
    std::string message;
    char buffer[256];
    for (ssize_t got; answered && (got = read(results[index], buffer, sizeof buffer)) > 0;) {
      message.append(buffer, static_cast<std::size_t>(got));
    }
    close(results[index]);
    waitpid(children[index], nullptr, 0);
    EXPECT_TRUE(answered) << "the run waited for the lock without end";
    // The file in use, said in the detail line.
    const std::string in_use =
        targets[index] + ": ほかのプログラムがこのファイルを使っています。閉じてからやり直してください";
    EXPECT_EQ(message, *c.message == '\0' ? "" : c.message + ("\n" + in_use));
    EXPECT_EQ(BytesDiffer(Contents(Path("r" + std::to_string(index) + ".txt")), *c.message == '\0' ? complete : kOld),
              "");
    close(locks[index]);
    ++index;
  }
  EXPECT_FALSE(HasHiddenName(dir_));
}

// A file system, and whether the run replaces a report there (it writes a
// new one otherwise).
class ReportTargetsCopiedAtSuccess : public ReportTargets,
                                     public testing::WithParamInterface<std::tuple<const char*, bool>> {};

// A copy of the disk taken the moment a run has succeeded holds the new
// report under its name: the folder is flushed before the run ends. The
// file systems write nothing back on their own meanwhile (a long commit
// interval; ext2 writes back after half a minute).
TEST_P(ReportTargetsCopiedAtSuccess, CopyOfTheDiskHoldsTheReport) {
  const auto& [type_name, replaces] = GetParam();
  const std::string type = type_name;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount small file systems";
  const std::string image = Path("image");
  const std::string at = Path("disk");
  const std::string copy_at = Path("copy");
  const std::string skip = MountSmall(type, image, at, "", undo_);
  if (!skip.empty()) GTEST_SKIP() << type << ": " << skip;
  if (type == "ext4") {
    ASSERT_TRUE(Shell("mount -o remount,commit=600 " + at));
  }
  if (replaces) {
    std::ofstream(at + "/r.txt", std::ios::binary) << kOld;
  }
  ASSERT_TRUE(Shell("sync -f " + at + "/."));
  ASSERT_EQ(DiskRunMessage(good_, at + "/r.txt"), "");
  ASSERT_TRUE(Shell("cp " + image + " " + image + ".copy"));
  fs::create_directory(copy_at);
  ASSERT_TRUE(Shell("mount -o loop " + image + ".copy " + copy_at));
  undo_.emplace_back([copy_at] { umount2(copy_at.c_str(), MNT_DETACH); });
  EXPECT_EQ(BytesDiffer(Contents(copy_at + "/r.txt"), expected_), "");
}

INSTANTIATE_TEST_SUITE_P(FileSystems, ReportTargetsCopiedAtSuccess,
                         testing::Combine(testing::Values("ext4", "ext2"), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<const char*, bool>>& case_info) {
                           return std::string(std::get<0>(case_info.param)) +
                                  (std::get<1>(case_info.param) ? "_replacement" : "_new_report");
                         });

// Where a process is, as a tracer sees it.
struct Traced {
  bool reached = false;  // the call was reached and the signal sent there
  int status = 0;        // how the child ended
};

// Runs `run` in a traced child; at its `call`-th system call the child is
// sent `signal_number` and let go.
Traced SignalAtCall(int call, int signal_number, const std::function<void()>& run) {
  const pid_t child = fork();
  if (child == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
    run();
    _exit(0);
  }
  Traced traced;
  waitpid(child, &traced.status, 0);
  ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
  int calls = 0;
  bool entry = true;
  for (;;) {
    waitpid(child, &traced.status, 0);
    if (WIFEXITED(traced.status) || WIFSIGNALED(traced.status)) return traced;
    long pass = 0;
    if (WSTOPSIG(traced.status) == (SIGTRAP | 0x80)) {
      if (entry && ++calls == call) {
        kill(child, signal_number);
        ptrace(PTRACE_DETACH, child, nullptr, nullptr);
        waitpid(child, &traced.status, 0);
        traced.reached = true;
        return traced;
      }
      entry = !entry;
    } else {
      pass = WSTOPSIG(traced.status);
    }
    ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(pass));
  }
}

// Runs each job in a child process of its own, `at_once` of them at a time:
// what each returned (its complaints, "" for none), in the jobs' order.
std::vector<std::string> InChildrenAtOnce(const std::vector<std::function<std::string()>>& jobs, std::size_t at_once) {
  std::vector<std::string> said(jobs.size());
  std::vector<std::pair<pid_t, int>> running;  // a child and the pipe it writes to
  std::vector<std::size_t> job_of;
  const auto finish_one = [&] {
    // A child's complaints are short (a few lines), well within a pipe's room.
    int status = 0;
    const pid_t ended = waitpid(-1, &status, 0);
    for (std::size_t i = 0; i < running.size(); ++i) {
      if (running[i].first != ended) continue;
      std::string& complaint = said[job_of[i]];
      char buffer[1024];
      for (ssize_t got; (got = read(running[i].second, buffer, sizeof buffer)) > 0;) {
        complaint.append(buffer, static_cast<std::size_t>(got));
      }
      close(running[i].second);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) complaint += " (the child did not finish)";
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
      job_of.erase(job_of.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  };
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    while (running.size() >= at_once) finish_one();
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
      said[j] = "no pipe";
      continue;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(pipe_fds[0]);
      const std::string complaint = jobs[j]();
      _exit(write(pipe_fds[1], complaint.data(), complaint.size()) >= 0 ? 0 : 2);
    }
    close(pipe_fds[1]);
    running.emplace_back(child, pipe_fds[0]);
    job_of.push_back(j);
  }
  while (!running.empty()) finish_one();
  return said;
}

// A signal at every system call of a run, for every kind of target and
// every signal whose ordinary effect ends the process (32 and 33, which the
// C library keeps for itself, among them): the report is the earlier one or
// the new one, each complete, every name of it shows the same, no hidden
// name stays, and a run that had no report before leaves no file, not even
// an empty one. The cases run side by side, each in a folder of its own.
TEST_F(ReportTargets, SignalAtEverySystemCallLeavesACompleteReport) {
  const std::string big = Put("big.txt", LargeData());
  ASSERT_EQ(DiskRunMessage(big, Path("complete.txt")), "");
  const std::string complete = Contents(Path("complete.txt"));
  fs::remove(Path("complete.txt"));
  // Longer than the new report, so that a report written over it and not yet
  // cut to its length shows.
  const std::string earlier = std::string(complete.size() + 4096, 'o');
  enum class Target { kNew, kReplaced, kLink, kSecondLink, kLinkToNothing };
  struct Case {
    const char* name;
    Target target;
    bool named;
    // Another thread, which the kernel hands a signal for the process to
    // while the run's own thread holds it off (as in the window programs).
    bool threaded;
  };
  const Case cases[] = {
      {"a new report", Target::kNew, false, false},
      {"a new report under a hidden name", Target::kNew, true, false},
      {"a replacement", Target::kReplaced, false, false},
      {"a replacement under a hidden name", Target::kReplaced, true, false},
      {"a symbolic link, written in place", Target::kLink, false, false},
      {"one of two links, written in place", Target::kSecondLink, false, false},
      {"a link to a file not there yet", Target::kLinkToNothing, false, false},
      {"a link to a file not there yet, under a hidden name", Target::kLinkToNothing, true, false},
      {"a replacement, with another thread", Target::kReplaced, false, true},
      {"a replacement under a hidden name, with another thread", Target::kReplaced, true, true},
      {"a symbolic link, written in place, with another thread", Target::kLink, false, true},
      {"a link to a file not there yet, under a hidden name, with another thread", Target::kLinkToNothing, true, true},
  };
  // The address sanitizer handles the faults itself: they are its own there.
  // 32 and 33 are the C library's own; with another thread the library
  // handles 33 itself (for its set-ID calls) and a run goes on through it.
#if defined(__SANITIZE_ADDRESS__)
  const std::vector<int> signals = {SIGTERM, SIGHUP, SIGINT, SIGABRT, 32, 33, SIGILL};
#else
  const std::vector<int> signals = {SIGTERM, SIGHUP, SIGINT, SIGABRT, 32, 33, SIGSEGV, SIGBUS, SIGILL, SIGFPE};
#endif
  const auto signal_every_call = [&](const Case& c, const std::string& d) {
    const bool fresh = c.target == Target::kNew || c.target == Target::kLinkToNothing;
    std::vector<int> sent = signals;
    if (fresh && !c.named) sent.push_back(SIGKILL);  // a new report never has a name to leave
    std::string complaints;
    for (const int signal_number : sent) {
      int failures = 0;
      int call = 1;
      for (;; ++call) {
        fs::remove_all(d);
        fs::create_directory(d);
        const std::string file = d + "/r.txt";
        if (!fresh) Put(fs::path(d).filename().string() + "/r.txt", earlier);
        std::string target = file;
        if (c.target == Target::kLink || c.target == Target::kLinkToNothing) {
          target = d + "/link.txt";
          fs::create_symlink("r.txt", target);
        }
        if (c.target == Target::kSecondLink) fs::create_hard_link(file, d + "/second.txt");
        const Traced traced = SignalAtCall(call, signal_number, [&] {
          const rlimit no_core{0, 0};
          setrlimit(RLIMIT_CORE, &no_core);
          int idle[2];
          if (c.threaded && pipe(idle) == 0) {
            std::thread([fd = idle[0]] {
              char byte;
              while (read(fd, &byte, 1) != 0) {
              }
            }).detach();
          }
          DiskRunMessage(big, target, Naming(c.named));
        });
        if (!traced.reached) break;
        const bool there = fs::exists(file);
        const std::string now = there ? Contents(file) : "";
        const bool hidden = HasHiddenName(d);
        bool sound = (now == complete || (fresh ? !there : now == earlier)) && !hidden;
        // The signal ends the run, unless it came at the child's very exit or
        // is one the C library handles itself.
        const bool ended = WIFSIGNALED(traced.status) && WTERMSIG(traced.status) == signal_number;
        const bool exited = WIFEXITED(traced.status) && WEXITSTATUS(traced.status) == 0 && now == complete;
        sound = sound && (ended || exited);
        if (c.target == Target::kSecondLink) sound = sound && Contents(d + "/second.txt") == now;
        if (c.target == Target::kLinkToNothing) sound = sound && fs::is_symlink(target);
        if (!sound && ++failures <= 3) {
          complaints += std::string(c.name) + ", signal " + std::to_string(signal_number) + " at call " +
                        std::to_string(call) + ": " +
                        (there ? "a report of " + std::to_string(now.size()) + " bytes" : "no report") +
                        (hidden ? ", a hidden name left" : "") +
                        (WIFSIGNALED(traced.status) ? "" : ", the run did not end by the signal") + "\n";
        }
      }
      if (call < 20) complaints += std::string(c.name) + ": a run of only " + std::to_string(call) + " calls\n";
      if (failures > 3) complaints += "  and " + std::to_string(failures - 3) + " more\n";
    }
    return complaints;
  };
  std::vector<std::function<std::string()>> jobs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    jobs.emplace_back([&, i] { return signal_every_call(cases[i], Path("case" + std::to_string(i))); });
  }
  const std::size_t at_once = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
  for (const std::string& complaints : InChildrenAtOnce(jobs, at_once)) {
    EXPECT_EQ(complaints, "");
  }
}
}  // namespace
}  // namespace pairstat
