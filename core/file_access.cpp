#include "core/file_access.h"

#include <attr/libattr.h>
#include <fcntl.h>
#include <pthread.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

#include "core/run_failure.h"

namespace pairstat {
namespace {

// The file error code for an errno value, where the code is the same for
// every operation; `fallback` for the rest (110 open, 30 read, 29 write).
int FileCode(int error_number, int fallback) {
  switch (error_number) {
    case ENOTDIR: return file_code::kPathNotFound;
    case EMFILE:
    case ENFILE: return file_code::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return file_code::kAccessDenied;
    case ENOSPC:
    case EDQUOT: return file_code::kDiskFull;
    case ENAMETOOLONG: return file_code::kNameTooLong;
    default: return fallback;
  }
}

[[noreturn]] void Fail(int code) { throw RunFailure(FailureKind::kFile, code); }

// Another process held the file's lock for the whole wait: the sharing
// violation, with a detail that says the file is in use.
[[noreturn]] void FailInUse() {
  RunFailure failure(FailureKind::kFile, file_code::kSharingViolation);
  failure.SetDetail({.text = "ほかのプログラムがこのファイルを使っています。閉じてからやり直してください"});
  throw failure;
}

// The folder part of a path: "a/b" → "a", "b" → ".", "/b" → "/".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An open that found nothing: 2 when the folder is there, 3 when it is not.
int MissingFileCode(const std::string& path) {
  return IsFolder(FolderOf(path)) ? file_code::kNotFound : file_code::kPathNotFound;
}

// A report of 999 pairs is about 43 KB.
constexpr std::size_t kReportReserve = 64 * 1024;

int OpenCode(int error_number) {
  if (error_number == ETXTBSY) return file_code::kSharingViolation;  // a running program
  return FileCode(error_number, file_code::kOpenFailed);
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail(FileCode(errno, file_code::kWriteFault));
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void IgnoreWriteSignals() {
  static const bool ignored = [] {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)ignored;
}

std::string UniqueName() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[10] = {};
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    static unsigned counter = 0;
    const auto mix = static_cast<unsigned long>(getpid()) * 2654435761u + ++counter +
                     static_cast<unsigned long>(time(nullptr));
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(mix >> (i * 5));
  }
  std::string name = ".pairstat-";
  for (const unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

// The signals whose ordinary effect ends the process; while a named
// temporary file exists, each first removes it. The faults (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE) are among them: sent by another process they end this one
// as any other does. No allocation here: this also runs on the way out of a
// run that ran out of memory.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGPOLL,
                                  SIGPROF, SIGVTALRM, SIGXCPU, SIGPWR,  SIGSTKFLT, SIGTRAP, SIGSYS,  SIGABRT,
                                  SIGSEGV, SIGBUS,    SIGILL,  SIGFPE};

template <class Action>
void ForEachEndingSignal(Action action) {
  for (const int s : kEndingSignals) action(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) action(s);
}

volatile sig_atomic_t covered = 0;  // a hidden name exists
int covered_folder = -1;
char covered_name[NAME_MAX + 1];
volatile sig_atomic_t holding = 0;      // a SignalBlock lives
volatile sig_atomic_t held_signal = 0;  // the first ending signal that came meanwhile

// The handler of every ending signal that had its ordinary effect when the
// first report was placed. Outside a SignalBlock it removes a hidden name,
// if one exists, and lets the signal take its ordinary effect; inside one
// (the signal came to another thread) the signal is noted and taken once the
// block ends. A fault the thread met itself is never held.
void OnEndingSignal(int signal_number, siginfo_t* info, void*) {
  const bool fault = signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGILL ||
                     signal_number == SIGFPE || signal_number == SIGTRAP || signal_number == SIGSYS;
  const bool own_fault = fault && info != nullptr && info->si_code > 0;  // not sent, but met
  if (holding && !own_fault) {
    if (held_signal == 0) held_signal = signal_number;
    return;
  }
  RemoveUnfinishedReport();
  signal(signal_number, SIG_DFL);
  raise(signal_number);  // taken, with its ordinary effect, when the handler returns
}

// Puts the handler, once for the process, on every ending signal that still
// has its ordinary effect; signals the program handles itself stay its own.
void InstallHandlers() {
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction action {};
  action.sa_sigaction = OnEndingSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigfillset(&action.sa_mask);
  ForEachEndingSignal([&](int s) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_DFL && !(old.sa_flags & SA_SIGINFO)) {
      sigaction(s, &action, nullptr);
    }
  });
}

// Holds off every catchable signal while it lives: this thread blocks them,
// and another thread that takes an ending signal only notes it. Those that
// came meanwhile are taken when it ends.
class SignalBlock {
 public:
  SignalBlock() {
    InstallHandlers();
    sigset_t set;
    sigfillset(&set);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
    holding = 1;
  }
  ~SignalBlock() {
    holding = 0;
    const int held = held_signal;
    held_signal = 0;
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    if (held != 0) kill(getpid(), held);
  }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t saved_;
};

bool name_new_files_at_once = false;

// With the signals held off: the name in `folder` the handler removes.
void Cover(int folder, const std::string& name) {
  const std::size_t size = std::min(name.size(), sizeof covered_name - 1);
  name.copy(covered_name, size);
  covered_name[size] = '\0';
  covered_folder = folder;
  covered = 1;
}

void Uncover() { covered = 0; }

// Takes a lock on `fd` (LOCK_EX or LOCK_SH), waiting kLockWaitSeconds at
// most; false when another process held it all that time. A file system
// without locks lets the run go on unlocked.
bool LockWithin(int fd, int operation) {
  const auto clock = [] {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  };
  const long long deadline = clock() + ReportFile::kLockWaitSeconds * 1000LL;
  for (;;) {
    if (flock(fd, operation | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;
    if (clock() >= deadline) return false;
    const timespec pause{0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

void PWriteAll(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    const ssize_t put = pwrite(fd, bytes.data(), bytes.size(), at);
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail(FileCode(errno, file_code::kWriteFault));
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
    at += put;
  }
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The attribute flags (chattr) a replacement carries: those the owner may
// set, and data journalling, which needs more. Immutable and append-only
// files cannot be opened for writing at all.
constexpr unsigned kCarriedFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                                   FS_NOATIME_FL | FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL |
                                   FS_NOCOW_FL | FS_PROJINHERIT_FL;

// The flags of `fd`; 0 where the file system has none.
unsigned FlagsOf(int fd) {
  int flags = 0;
  return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? static_cast<unsigned>(flags) : 0u;
}

// The whole result of a list or get call that may need a larger buffer.
template <class Call>
ssize_t Fetch(std::string& buffer, Call call) {
  for (;;) {
    const ssize_t got = call(buffer.data(), buffer.size());
    if (got >= 0 || errno != ERANGE) return got;
    const ssize_t needed = call(nullptr, 0);
    if (needed < 0) return needed;
    buffer.resize(static_cast<std::size_t>(needed) + 256);
  }
}

constexpr char kAccessAcl[] = "system.posix_acl_access";

}  // namespace

DataFile::~DataFile() {
  if (fd_ >= 0) close(fd_);
}

void DataFile::OpenData(const std::string& path) {
  if (path.empty()) Fail(file_code::kNoStandardHandle);
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) Fail(errno == ENOENT ? MissingFileCode(path) : FileCode(errno, file_code::kOpenFailed));
  struct stat st {};
  if (fstat(fd_, &st) != 0) Fail(FileCode(errno, file_code::kOpenFailed));
  if (S_ISDIR(st.st_mode)) Fail(file_code::kAccessDenied);
  regular_ = S_ISREG(st.st_mode);
  device_ = st.st_dev;
  inode_ = st.st_ino;
}

std::ptrdiff_t DataFile::Read(unsigned char* buffer, std::size_t size, int& error_code) {
  for (;;) {
    const ssize_t got = read(fd_, buffer, size);
    if (got >= 0) return got;
    if (errno != EINTR) {
      error_code = FileCode(errno, file_code::kReadFault);
      return -1;
    }
  }
}

void DataFile::CloseData() {
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) Fail(FileCode(errno, file_code::kReadFault));
}

void RemoveUnfinishedReport() noexcept {
  if (covered) unlinkat(covered_folder, covered_name, 0);
  covered = 0;
}

ReportFile::~ReportFile() {
  Discard();
  if (folder_fd_ >= 0) close(folder_fd_);
}

void ReportFile::NameNewFilesAtOnce(bool at_once) { name_new_files_at_once = at_once; }

void ReportFile::RemoveTemporary() {
  if (temporary_fd_ >= 0) close(temporary_fd_);
  temporary_fd_ = -1;
  if (temporary_.empty()) return;
  SignalBlock block;
  unlinkat(folder_fd_, temporary_.c_str(), 0);
  Uncover();
  temporary_.clear();
}

void ReportFile::Discard() {
  RemoveTemporary();
  if (target_fd_ >= 0) close(target_fd_);
  target_fd_ = -1;
  way_ = Way::kNone;
}

void ReportFile::CreateReport(const std::string& path, const DataFile& data) {
  IgnoreWriteSignals();
  if (path.empty()) Fail(file_code::kNoStandardHandle);
  path_ = path;
  data_open_ = data.IsOpen();
  data_device_ = data.device();
  data_inode_ = data.inode();
  // The whole report of the largest data file fits, so that memory runs out,
  // if it does, before anything is on disk.
  report_.reserve(kReportReserve);

  // The folder, found once and held: read access lets it be flushed, and a
  // folder that may only be searched is held by O_PATH.
  const std::size_t slash = path.find_last_of('/');
  name_.assign(path, slash == std::string::npos ? 0 : slash + 1);
  if (name_.empty()) name_.assign(1, '.');  // "folder/": the folder itself
  const std::string folder = FolderOf(path);
  folder_fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  folder_readable_ = folder_fd_ >= 0;
  if (folder_fd_ < 0 && errno == EACCES) folder_fd_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ < 0) Fail(errno == ENOENT ? file_code::kPathNotFound : OpenCode(errno));
  Decide();
}

void ReportFile::Decide() {
  Discard();
  replaces_ = false;
  create_later_ = false;
  // The kernel opens the name as a shell's redirection would, following
  // links with its own checks; nothing is created or emptied yet. An absent
  // name needs no open (and no descriptor).
  named_ = fstatat(folder_fd_, name_.c_str(), &link_, AT_SYMLINK_NOFOLLOW) == 0;
  const bool absent = !named_ && errno == ENOENT;
  const int fd = absent ? -1 : openat(folder_fd_, name_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  const int open_error = absent ? ENOENT : errno;
  file_ = {};
  if (fd < 0) {
    if (open_error != ENOENT) Fail(OpenCode(open_error));
    if (named_ && S_ISLNK(link_.st_mode)) {
      // A link to a file that does not exist yet: the kernel creates it
      // through the link once the report is complete.
      way_ = Way::kInPlace;
      create_later_ = true;
      return;
    }
  }
  target_fd_ = fd;
  if (fd >= 0) {
    if (fstat(fd, &file_) != 0) Fail(OpenCode(errno));
    if (data_open_ && file_.st_dev == data_device_ && file_.st_ino == data_inode_) {
      Fail(file_code::kSharingViolation);
    }
    if (!S_ISREG(file_.st_mode)) {
      way_ = Way::kStream;  // a device or a FIFO takes the bytes as they come
      return;
    }
    // A link (a /proc/self/fd name too) or a file of several names is
    // written in place, so that every name keeps showing the report.
    if (!named_ || S_ISLNK(link_.st_mode) || !SameFile(link_, file_) || file_.st_nlink != 1) {
      way_ = Way::kInPlace;
      return;
    }
  }
  replaces_ = fd >= 0;
  // The new file is made at CloseReport; whether the folder takes one is
  // known now.
  if (faccessat(folder_fd_, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    const int error = errno;
    if (!replaces_) Fail(OpenCode(error));
    // The file may be written where no new file may be made beside it.
    way_ = Way::kInPlace;
    return;
  }
  way_ = Way::kRename;
}

// Whether the name still holds what it held when the way was decided: the
// same entry, leading to the same file, which a replacement finds with one
// link still. `file` gets that file's state now.
bool ReportFile::NameStillHolds(struct stat& file) const {
  struct stat link {};
  const bool named = fstatat(folder_fd_, name_.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0;
  if (named != named_ || (named && !SameFile(link, link_))) return false;
  if (target_fd_ < 0) return true;
  if (fstatat(folder_fd_, name_.c_str(), &file, 0) != 0 || !SameFile(file, file_)) return false;
  return way_ != Way::kRename || file.st_nlink == 1;
}

// Whether the name holds a file the new one may replace as it is: the
// earlier file, or one like it that another run put there meanwhile (a
// regular file with one link and the owner, group and mode the new file
// carries).
bool ReportFile::NameHoldsALike(struct stat& file) const {
  if (NameStillHolds(file)) return true;
  struct stat now {};
  return fstatat(folder_fd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) &&
         now.st_nlink == 1 && now.st_uid == file_.st_uid && now.st_gid == file_.st_gid &&
         (now.st_mode & 07777) == (file_.st_mode & 07777);
}

void ReportFile::Write(std::string_view bytes) {
  if (way_ == Way::kStream) return WriteAll(target_fd_, bytes);
  report_.append(bytes);
}

void ReportFile::CloseReport() {
  if (way_ == Way::kNone) return;
  if (way_ != Way::kStream) {
    // A report beyond the file size limit would end as a piece of itself.
    rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        report_.size() > limit.rlim_cur) {
      Fail(file_code::kWriteFault);
    }
  }
  // The way goes by what the name holds now: a target removed or replaced
  // during the run is decided afresh, so that success always means the name
  // holds the complete report.
  constexpr int kAttempts = 16;
  for (int attempt = 0;; ++attempt) {
    Placed placed = Placed::kDone;
    switch (way_) {
      case Way::kNone: return;
      case Way::kStream:
        if (attempt > 0) WriteAll(target_fd_, report_);  // a FIFO that took the name meanwhile
        break;
      case Way::kRename:
        placed = ReplaceByRename();
        if (placed != Placed::kInPlace) break;
        // The new file could not be what the old one was: it goes, and the
        // report is written into the old one.
        RemoveTemporary();
        way_ = Way::kInPlace;
        placed = WriteInPlace();
        break;
      case Way::kInPlace: placed = WriteInPlace(); break;
    }
    if (placed != Placed::kNameChanged) break;
    if (attempt == kAttempts) Fail(file_code::kWriteFault);
    Decide();
  }
  const int fd = target_fd_;
  target_fd_ = -1;
  if (fd >= 0 && close(fd) != 0) Fail(FileCode(errno, file_code::kWriteFault));
  Discard();
}

bool ReportFile::MakeTemporary() {
  // A file without a name vanishes with the process, however it ends.
  const mode_t mode = replaces_ ? 0600 : 0666;
  temporary_fd_ = -1;
  errno = EOPNOTSUPP;
  if (!name_new_files_at_once) temporary_fd_ = openat(folder_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (temporary_fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // The file system has no such files: a hidden name, which the signals
    // that end the process remove first.
    InstallHandlers();
    for (int attempt = 0; attempt < 100 && temporary_fd_ < 0; ++attempt) {
      const std::string name = UniqueName();
      SignalBlock block;
      temporary_fd_ = openat(folder_fd_, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOCTTY, mode);
      if (temporary_fd_ >= 0) {
        temporary_ = name;
        Cover(folder_fd_, name);
      } else if (errno != EEXIST) {
        break;
      }
    }
    if (temporary_fd_ < 0) {
      const int error = errno;
      SignalBlock block;
      Uncover();
      errno = error;
    }
  }
  if (temporary_fd_ >= 0) return true;
  const int error = errno;
  // An earlier file may still be written where no new one can be made: no
  // permission, or no free inode.
  if (replaces_ && (error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT)) {
    return false;
  }
  Fail(FileCode(error, file_code::kWriteFault));
}

// The earlier file's owner, group, mode, ACLs, extended attributes and flags
// onto the new file `fd`; false where the new file cannot take them all.
bool ReportFile::CarryAttributes(int fd) {
  const struct stat& old = file_;
  // Changing the owner clears setuid and setgid, so the mode comes after.
  if (fchown(fd, old.st_uid, old.st_gid) != 0) return false;
  if (fchmod(fd, old.st_mode & 07777) != 0) return false;
  // One listing of the earlier file's attributes. The new file starts with
  // none of its own but the folder's default ACL, which goes unless the
  // earlier file had an ACL to put in its place.
  std::string names(1024, '\0');
  const ssize_t listed =
      Fetch(names, [&](char* buffer, std::size_t size) { return flistxattr(target_fd_, buffer, size); });
  if (listed < 0 && errno != ENOTSUP) return false;
  bool had_acl = false;
  std::string value;
  for (std::size_t at = 0; listed > 0 && at < static_cast<std::size_t>(listed);) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    // Attributes the file system keeps for itself (the copy table of
    // libattr) stay behind; ACLs go along.
    if (attr_copy_action(name, nullptr) == ATTR_ACTION_SKIP) continue;
    had_acl = had_acl || std::strcmp(name, kAccessAcl) == 0;
    if (value.empty()) value.resize(1024);
    const ssize_t size =
        Fetch(value, [&](char* buffer, std::size_t room) { return fgetxattr(target_fd_, name, buffer, room); });
    if (size < 0 || fsetxattr(fd, name, value.data(), static_cast<std::size_t>(size), 0) != 0) return false;
  }
  if (!had_acl && fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) return false;
  // The attribute flags (chattr).
  const unsigned want = FlagsOf(target_fd_) & kCarriedFlags;
  const unsigned has = FlagsOf(fd);
  if ((has & kCarriedFlags) != want) {
    int flags = static_cast<int>((has & ~kCarriedFlags) | want);
    if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0 || (FlagsOf(fd) & kCarriedFlags) != want) return false;
  }
  struct stat now {};
  return fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
         (now.st_mode & 07777) == (old.st_mode & 07777);
}

ReportFile::Placed ReportFile::ReplaceByRename() {
  // A writer's exclusive lock on the earlier file is waited for; readers
  // keep their file, so their shared locks are not.
  struct stat now {};
  if (replaces_) {
    if (!LockWithin(target_fd_, LOCK_SH)) FailInUse();
    if (!NameStillHolds(now)) return Placed::kNameChanged;
  } else if (!NameStillHolds(now)) {
    return Placed::kNameChanged;  // a file took the name meanwhile
  }
  if (!MakeTemporary()) return Placed::kInPlace;
  const int fd = temporary_fd_;
  WriteAll(fd, report_);
  if (replaces_ && !CarryAttributes(fd)) return Placed::kInPlace;
  if (fsync(fd) != 0) Fail(FileCode(errno, file_code::kWriteFault));

  {
    SignalBlock block;  // a name given below exists only while no signal is taken
    if (temporary_.empty()) {
      const std::string through_proc = "/proc/self/fd/" + std::to_string(fd);
      const auto link_as = [&](const std::string& name) {
        int linked = linkat(AT_FDCWD, through_proc.c_str(), folder_fd_, name.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT) linked = linkat(fd, "", folder_fd_, name.c_str(), AT_EMPTY_PATH);
        return linked == 0;
      };
      // A new report takes its name at once and never has another. Over an
      // existing file the name must come by rename, from a hidden name that
      // lives for those two calls: SIGKILL between them leaves that complete
      // copy behind.
      if (!replaces_) {
        if (link_as(name_)) {
          FlushFolder();
          close(temporary_fd_);
          temporary_fd_ = -1;
          return Placed::kDone;
        }
        if (errno == EEXIST) return Placed::kNameChanged;  // a file took the name meanwhile
        Fail(FileCode(errno, file_code::kWriteFault));
      }
      for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
        const std::string name = UniqueName();
        if (link_as(name)) {
          temporary_ = name;
        } else if (errno != EEXIST) {
          if (errno == EPERM || errno == EACCES || errno == ENOSPC || errno == EDQUOT) return Placed::kInPlace;
          Fail(FileCode(errno, file_code::kWriteFault));
        }
      }
      if (temporary_.empty()) Fail(file_code::kWriteFault);
    }
    const bool holds = replaces_ ? NameHoldsALike(now) : NameStillHolds(now);
    if (!holds || renameat(folder_fd_, temporary_.c_str(), folder_fd_, name_.c_str()) != 0) {
      const int error = errno;
      unlinkat(folder_fd_, temporary_.c_str(), 0);  // before any signal is taken
      temporary_.clear();
      Uncover();
      if (!holds) return Placed::kNameChanged;
      // A bind mount (EBUSY), a sticky folder (EPERM) and the like refuse the
      // rename but let the file be written.
      if (replaces_ && (error == EBUSY || error == EPERM || error == EACCES || error == EXDEV)) {
        return Placed::kInPlace;
      }
      Fail(FileCode(error, file_code::kWriteFault));
    }
    temporary_.clear();
    Uncover();
  }
  FlushFolder();
  close(temporary_fd_);
  temporary_fd_ = -1;
  return Placed::kDone;
}

// The new name is on disk before the run says it succeeded: the file again
// (its link count changed with the name) and the folder.
void ReportFile::FlushFolder() {
  if (fsync(temporary_fd_) != 0 && errno != EINVAL && errno != EROFS) Fail(FileCode(errno, file_code::kWriteFault));
  int flushed = -1;
  if (folder_readable_) {
    flushed = fsync(folder_fd_);
  } else {
    flushed = syncfs(temporary_fd_);  // a folder we may not read: its whole file system
  }
  if (flushed != 0 && errno != EINVAL && errno != EROFS) Fail(FileCode(errno, file_code::kWriteFault));
}

ReportFile::Placed ReportFile::WriteInPlace() {
  bool created = false;
  struct stat st {};
  if (create_later_) {
    if (!NameStillHolds(st)) return Placed::kNameChanged;
    target_fd_ = openat(folder_fd_, name_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (target_fd_ < 0 && errno == ENOENT) {
      target_fd_ = openat(folder_fd_, name_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
      created = target_fd_ >= 0;
    }
    if (target_fd_ < 0) Fail(errno == ENOENT ? file_code::kPathNotFound : OpenCode(errno));
  }
  const int fd = target_fd_;
  // A file this run created through a link goes again if the report cannot
  // be written into it: the link's own text names it.
  const auto remove_created = [&] {
    if (created) {
      std::string text(PATH_MAX, '\0');
      const ssize_t size = readlinkat(folder_fd_, name_.c_str(), text.data(), text.size());
      struct stat made {};
      struct stat now {};
      if (size > 0 && fstat(fd, &made) == 0) {
        text.resize(static_cast<std::size_t>(size));
        if (fstatat(folder_fd_, text.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, made)) {
          unlinkat(folder_fd_, text.c_str(), 0);
        }
      }
    }
  };
  const auto fail = [&](int code) {
    remove_created();
    Fail(code);
  };
  // Runs that write the same file take turns; the lock goes with the close.
  if (!LockWithin(fd, LOCK_EX)) {
    remove_created();
    FailInUse();
  }
  if (create_later_) {
    if (fstat(fd, &st) != 0) fail(FileCode(errno, file_code::kWriteFault));
  } else if (!NameStillHolds(st)) {
    return Placed::kNameChanged;
  }
  const auto size = static_cast<off_t>(report_.size());
  const off_t old_size = st.st_size;
  std::string_view head = report_;

  // From the first change of the file to its flushed end no signal is
  // taken, so that a signal never leaves a piece of a report.
  SignalBlock block;
  // Room for the whole report first, so that a full disk keeps the earlier
  // one: reserved where the file system can; else the part beyond the
  // earlier file's end is written first, where the report will have it, and
  // taken back if it does not fit.
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0) {
    const int error = errno;
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) fail(FileCode(error, file_code::kWriteFault));
    if (size > old_size) {
      try {
        PWriteAll(fd, head.substr(static_cast<std::size_t>(old_size)), old_size);
      } catch (const RunFailure& failure) {
        while (ftruncate(fd, old_size) != 0 && errno == EINTR) {
        }
        fail(failure.code());
      }
      head = head.substr(0, static_cast<std::size_t>(old_size));
    }
  }
  // The report over the earlier one, then cut to its length: every block
  // it needs is there already.
  PWriteAll(fd, head, 0);
  if (ftruncate(fd, size) != 0) Fail(FileCode(errno, file_code::kWriteFault));
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) Fail(FileCode(errno, file_code::kWriteFault));
  return Placed::kDone;
}

std::unique_ptr<DataSource> DiskFileSystem::OpenData(const std::string& path) {
  auto data = std::make_unique<DataFile>();
  data->OpenData(path);
  return data;
}

std::unique_ptr<ReportSink> DiskFileSystem::CreateReport(const std::string& path, const DataSource& data) {
  auto report = std::make_unique<ReportFile>();
  report->CreateReport(path, static_cast<const DataFile&>(data));
  return report;
}

}  // namespace pairstat
