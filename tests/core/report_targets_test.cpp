// Whole runs against every kind of report target: a failed run leaves the
// earlier report's bytes and the folder's names as they were, a successful
// one leaves one complete report and keeps the file what it was.
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/file_access.h"
#include "core/run_driver.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_deliverable.h"

namespace pairstat {
namespace {

namespace fs = std::filesystem;
using testing_support::InChild;
using testing_support::kTestDeliverable;

constexpr char kNoNumber[] = "入力値が数値ではありません";
constexpr char kSharing[] = "I/O ｴﾗｰ (32)";
constexpr char kGood[] = "h\r\nh\r\n0\r\n1 2\r\n3 4\r\n-1\r\n";
constexpr char kBad[] = "h\r\nh\r\n0\r\n1 2\r\n3,5 4\r\n-1\r\n";
constexpr char kOld[] = "the earlier report, which a failed run keeps";

using testing_support::DiskRunMessage;

// Runs `check` as nobody:nogroup with no other groups (the tests run as root).
std::string AsNobody(const std::function<std::string()>& check) {
  return InChild([&](int&) {
    return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0 ? check()
                                                                                  : "cannot become nobody";
  });
}

struct FileState {
  bool exists = false;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  ino_t inode = 0;
  std::string bytes;
  std::string acl;    // the access ACL's bytes, "" for none
  std::string label;  // the user.label attribute, "" for none
};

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

  // Every name below the folder: a failed run adds none.
  std::set<std::string> AllNames() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      names.insert(fs::relative(entry.path(), dir_).string());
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

struct TargetCase {
  const char* name;
  bool as_nobody;
  // Makes the target below the folder and returns its path ("" to skip, with
  // the reason in `skip`).
  std::function<std::string(ReportTargets&, const std::string& dir, std::string& skip)> make;
  Outcome outcome;
};

TEST_F(ReportTargets, FailedRunKeepsTheReportAndASuccessfulOneKeepsTheFileWhatItWas) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the cases change owners and run as nobody";
  const std::string dir = dir_.string();
  const auto put = [](const std::string& path, const char* bytes, mode_t mode, uid_t uid, gid_t gid) {
    std::ofstream(path, std::ios::binary) << bytes;
    chown(path.c_str(), uid, gid);
    chmod(path.c_str(), mode);
    return path;
  };
  const TargetCase cases[] = {
      {"absent", false, [](ReportTargets&, const std::string& d, std::string&) { return d + "/new.txt"; },
       Outcome::kNewFile},
      {"ordinary file", false,
       [&](ReportTargets&, const std::string& d, std::string&) { return put(d + "/r.txt", kOld, 0644, 0, 0); },
       Outcome::kReplaced},
      {"nobody's 600 file with an ACL and an attribute, replaced by root", false,
       [&](ReportTargets&, const std::string& d, std::string& skip) {
         const std::string path = put(d + "/r.txt", kOld, 0600, 65534, 65534);
         if (setxattr(path.c_str(), "user.label", "kept", 4, 0) != 0) skip = "no user attributes here";
         if (!Shell("setfacl -m u:daemon:r " + path)) skip = "no ACLs here";
         return path;
       },
       Outcome::kReplaced},
      {"nobody's setuid and setgid file, replaced by root", false,
       [&](ReportTargets&, const std::string& d, std::string&) { return put(d + "/r.txt", kOld, 06775, 65534, 65534); },
       Outcome::kReplaced},
      {"nobody's own file, as nobody", true,
       [&](ReportTargets&, const std::string& d, std::string&) { return put(d + "/r.txt", kOld, 0640, 65534, 65534); },
       Outcome::kReplaced},
      {"nobody's file of a group nobody is not in, as nobody", true,
       [&](ReportTargets&, const std::string& d, std::string&) { return put(d + "/r.txt", kOld, 0664, 65534, 0); },
       Outcome::kInPlace},
      {"writable file in a folder that refuses new files, as nobody", true,
       [&](ReportTargets&, const std::string& d, std::string&) {
         fs::create_directory(d + "/closed");
         chmod((d + "/closed").c_str(), 0755);
         return put(d + "/closed/r.txt", kOld, 0666, 0, 0);
       },
       Outcome::kInPlace},
      {"file in an immutable folder", false,
       [&](ReportTargets& t, const std::string& d, std::string& skip) {
         fs::create_directory(d + "/frozen");
         const std::string path = put(d + "/frozen/r.txt", kOld, 0644, 0, 0);
         if (!Shell("chattr +i " + d + "/frozen")) {
           skip = "chattr +i is not supported here";
         } else {
           t.undo_.push_back([d] { Shell("chattr -i " + d + "/frozen"); });
         }
         return path;
       },
       Outcome::kInPlace},
      {"another user's 0666 file in a sticky folder, as nobody", true,
       [&](ReportTargets&, const std::string& d, std::string&) {
         fs::create_directory(d + "/sticky");
         chmod((d + "/sticky").c_str(), 01777);
         return put(d + "/sticky/r.txt", kOld, 0666, 1, 1);
       },
       Outcome::kInPlace},
      {"one of two hard links", false,
       [&](ReportTargets&, const std::string& d, std::string&) {
         put(d + "/r.txt", kOld, 0644, 0, 0);
         fs::create_hard_link(d + "/r.txt", d + "/second.txt");
         return d + "/r.txt";
       },
       Outcome::kInPlace},
      {"a symbolic link to a file", false,
       [&](ReportTargets&, const std::string& d, std::string&) {
         put(d + "/real.txt", kOld, 0644, 0, 0);
         fs::create_symlink("real.txt", d + "/link.txt");
         return d + "/link.txt";
       },
       Outcome::kInPlace},
      {"a bind-mounted file", false,
       [&](ReportTargets& t, const std::string& d, std::string& skip) {
         put(d + "/source.txt", kOld, 0644, 0, 0);
         const std::string path = put(d + "/r.txt", kOld, 0644, 0, 0);
         if (mount((d + "/source.txt").c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
           skip = "a bind mount is not permitted here";
         } else {
           t.undo_.push_back([path] { umount2(path.c_str(), MNT_DETACH); });
         }
         return path;
       },
       Outcome::kInPlace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& undo : undo_) undo();
    undo_.clear();
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path() != good_ && entry.path() != bad_) fs::remove_all(entry.path());
    }
    std::string skip;
    const std::string target = c.make(*this, dir, skip);
    if (!skip.empty()) {
      std::printf("[ SKIPPED  ] case \"%s\": %s\n", c.name, skip.c_str());
      continue;
    }
    const auto run = [&](const std::string& data) {
      if (!c.as_nobody) return DiskRunMessage(data, target);
      return AsNobody([&] { return DiskRunMessage(data, target); });
    };
    const FileState before = StateOf(target);
    const auto names = AllNames();
    // The failed run: the bad token ends it after the head is written.
    EXPECT_EQ(run(bad_), kNoNumber);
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
        EXPECT_EQ(after.acl, plain.acl);
        break;
      }
      case Outcome::kReplaced:
        EXPECT_NE(after.inode, before.inode) << "the file was not replaced by rename";
        break;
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
    }
    if (fs::exists(Path("second.txt"))) {
      EXPECT_EQ(Contents(Path("second.txt")), expected_);
    }
    if (fs::exists(Path("link.txt"))) {
      EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
    }
  }
}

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
  // The running test program itself, and another program while it runs.
  EXPECT_EQ(DiskRunMessage(good_, "/proc/self/exe"), kSharing);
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
  EXPECT_EQ(DiskRunMessage(good_, Path("sleeper")), kSharing);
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
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) piped.append(buffer, static_cast<std::size_t>(got));
  close(pipe_fds[0]);
  EXPECT_EQ(piped, expected_);
  EXPECT_EQ(Names(), names);
}

// A link another user planted in a sticky folder, followed by root: the run
// does exactly what the kernel's own open of the link does (which refuses it
// where fs.protected_symlinks is set), and never replaces the file by hand.
TEST_F(ReportTargets, PlantedLinkInAStickyFolderIsFollowedOnlyAsTheKernelWould) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a link as nobody";
  fs::create_directory(Path("sticky"));
  chmod(Path("sticky").c_str(), 01777);
  const std::string secret = Put("secret.txt", kOld);
  chmod(secret.c_str(), 0600);
  ASSERT_EQ(AsNobody([&] { return symlink(secret.c_str(), Path("sticky/link.txt").c_str()) == 0 ? "" : "no link"; }),
            "");
  const int probe = open(Path("sticky/link.txt").c_str(), O_WRONLY);
  const bool kernel_follows = probe >= 0;
  if (probe >= 0) close(probe);
  const struct stat before = [&] {
    struct stat st {};
    stat(secret.c_str(), &st);
    return st;
  }();
  const std::string message = DiskRunMessage(good_, Path("sticky/link.txt"));
  struct stat after {};
  ASSERT_EQ(stat(secret.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced through the link";
  EXPECT_TRUE(fs::is_symlink(Path("sticky/link.txt")));
  if (kernel_follows) {
    EXPECT_EQ(message, "");
    EXPECT_EQ(Contents(secret), expected_);
  } else {
    EXPECT_EQ(message, "ﾌｧｲﾙへのｱｸｾｽが拒否されました");
    EXPECT_EQ(Contents(secret), kOld);
  }
}

// A link to a file that does not exist yet: the kernel creates the file
// through the link, and only once the report is complete.
TEST_F(ReportTargets, DanglingLinkGetsItsFileOnlyFromACompleteReport) {
  fs::create_symlink("made.txt", Path("link.txt"));
  EXPECT_EQ(DiskRunMessage(bad_, Path("link.txt")), kNoNumber);
  EXPECT_FALSE(fs::exists(Path("made.txt")));
  EXPECT_EQ(DiskRunMessage(good_, Path("link.txt")), "");
  EXPECT_EQ(Contents(Path("made.txt")), expected_);
  EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
}

// Runs at once on one report, each in its own process with its own data:
// the report ends as one complete report of one of them, by rename or in
// place (a second link, or a folder that refuses new files, forces that),
// with nothing left behind.
TEST_F(ReportTargets, ConcurrentRunsLeaveOneCompleteReport) {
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
  enum class Setting { kRename, kSecondLink, kClosedFolderAsNobody };
  for (const Setting setting : {Setting::kRename, Setting::kSecondLink, Setting::kClosedFolderAsNobody}) {
    SCOPED_TRACE(static_cast<int>(setting));
    const bool as_nobody = setting == Setting::kClosedFolderAsNobody;
    if (as_nobody && geteuid() != 0) {
      std::printf("[ SKIPPED  ] concurrent runs as nobody: the tests do not run as root\n");
      continue;
    }
    std::string target = Put("report.txt", kOld);
    if (setting == Setting::kSecondLink) fs::create_hard_link(target, Path("second.txt"));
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
        if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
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
    if (setting == Setting::kSecondLink) {
      EXPECT_EQ(Contents(Path("second.txt")), Contents(target));
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      EXPECT_NE(entry.path().filename().string().rfind(".pairstat-", 0), 0u) << entry.path();
    }
    fs::remove(Path("report.txt"));
    fs::remove(Path("second.txt"));
    fs::remove_all(Path("closed"));
  }
}

// Runs killed at random moments by each signal whose ordinary effect ends
// the process, with the new file made without a name and with a hidden
// name: nothing is left behind, and the report is the earlier one or the
// new one, each complete.
TEST_F(ReportTargets, SignalsAtRandomMomentsLeaveNothingBehind) {
  std::string data = "h\r\nh\r\n0\r\n";
  for (int k = 1; k <= 999; ++k) data += std::to_string(k) + " " + std::to_string(1000 - k) + "\r\n";
  const std::string big = Put("big.txt", data + "-1\r\n");
  const std::string target = Path("report.txt");
  ASSERT_EQ(DiskRunMessage(big, target), "");
  const std::string complete = Contents(target);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGKILL};
  std::mt19937 random(20261222);
  int killed = 0;
  for (const bool named : {false, true}) {
    for (int round = 0; round < 120; ++round) {
      const int signal_number = signals[round % std::size(signals)];
      if (named && signal_number == SIGKILL) continue;  // no handler can run: the hidden name may stay
      // SIGKILL is sent to runs that write a new report, which never has a
      // name but its own. A replacement has a hidden one for the two calls
      // that link and rename it, where SIGKILL would leave that copy.
      // A fresh run's name is removed here, before the child exists, so that
      // what the name may hold when the signal comes follows from what the
      // child had done, not from how soon it was scheduled: nothing or the
      // complete report, never the earlier one.
      const bool fresh = signal_number == SIGKILL;
      if (fresh) {
        fs::remove(target);
      } else {
        Put("report.txt", kOld);
      }
      const pid_t child = fork();
      if (child == 0) {
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        ReportFile::NameNewFilesAtOnce(named);
        for (bool first = true;; first = false) {
          if (fresh && !first) unlink(target.c_str());
          DiskRunMessage(big, target);
        }
      }
      usleep(std::uniform_int_distribution<useconds_t>(0, 30000)(random));
      kill(child, signal_number);
      int status = 0;
      waitpid(child, &status, 0);
      killed += WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
      const std::string now = fs::exists(target) ? Contents(target) : "";
      EXPECT_TRUE(now == complete || (fresh ? now.empty() : now == kOld))
          << (named ? "named, " : "unnamed, ") << "signal " << signal_number << ": a mixed report of " << now.size()
          << " bytes";
      for (const auto& name : Names()) {
        EXPECT_EQ(name.rfind(".pairstat-", 0), std::string::npos)
            << (named ? "named, " : "unnamed, ") << "signal " << signal_number << " left " << name;
      }
      for (const auto& name : Names()) {
        if (name.rfind(".pairstat-", 0) == 0) fs::remove(Path(name));
      }
    }
  }
  EXPECT_GT(killed, 200) << "the signals did not end the runs with their ordinary effect";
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

}  // namespace
}  // namespace pairstat
