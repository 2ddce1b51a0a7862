#include "core/file_access.h"

#include <attr/libattr.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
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

// Attributes the file system keeps for itself (the copy's own table) stay
// behind; ACLs, which the default check leaves to a separate copy, go along.
int CopiedAttribute(const char* name, struct error_context* context) {
  return attr_copy_action(name, context) != ATTR_ACTION_SKIP;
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
// temporary file exists, each first removes it. No allocation here: this
// also runs on the way out of a run that ran out of memory.
constexpr int kEndingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGALRM,   SIGUSR1, SIGUSR2, SIGPOLL, SIGPROF,
                                  SIGVTALRM, SIGXCPU, SIGPWR,  SIGSTKFLT, SIGTRAP, SIGSYS,  SIGABRT};

template <class Action>
void ForEachEndingSignal(Action action) {
  for (const int s : kEndingSignals) action(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) action(s);
}

// Blocks the ending signals in this thread while it lives.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    ForEachEndingSignal([&](int s) { sigaddset(&set, s); });
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t saved_;
};

bool name_new_files_at_once = false;

volatile sig_atomic_t covered = 0;
char covered_path[PATH_MAX];
struct sigaction saved_actions[_NSIG];
bool installed[_NSIG];

void RemoveAndEnd(int signal_number) {
  RemoveUnfinishedReport();
  signal(signal_number, SIG_DFL);
  raise(signal_number);  // taken, with its ordinary effect, when the handler returns
}

// Puts the handler on every ending signal that still has its ordinary effect.
void InstallCover() {
  struct sigaction action {};
  action.sa_handler = RemoveAndEnd;
  sigfillset(&action.sa_mask);
  ForEachEndingSignal([&](int s) {
    struct sigaction old {};
    if (installed[s] || sigaction(s, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) {
      return;
    }
    if (sigaction(s, &action, &saved_actions[s]) == 0) installed[s] = true;
  });
}

// With the ending signals blocked: the name the handler removes.
bool Cover(const std::string& path) {
  if (path.size() >= sizeof covered_path) return false;
  path.copy(covered_path, path.size());
  covered_path[path.size()] = '\0';
  covered = 1;
  return true;
}

void Uncover() {
  covered = 0;
  for (int s = 1; s < _NSIG; ++s) {
    if (!installed[s]) continue;
    sigaction(s, &saved_actions[s], nullptr);
    installed[s] = false;
  }
}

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
  if (covered) unlink(covered_path);
  covered = 0;
}

ReportFile::~ReportFile() { Discard(); }

void ReportFile::NameNewFilesAtOnce(bool at_once) { name_new_files_at_once = at_once; }

void ReportFile::RemoveTemporary() {
  if (temporary_fd_ >= 0) close(temporary_fd_);
  temporary_fd_ = -1;
  if (temporary_.empty()) return;
  SignalBlock block;
  unlink(temporary_.c_str());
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
  // The whole report of the largest data file fits, so that memory runs out,
  // if it does, before anything is on disk.
  report_.reserve(kReportReserve);

  // The kernel opens the path as a shell's redirection would, following
  // links with its own checks; nothing is created or emptied yet.
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  struct stat link {};
  const bool named = lstat(path.c_str(), &link) == 0;
  if (fd < 0) {
    const int error = errno;
    if (error != ENOENT) Fail(OpenCode(error));
    if (named && S_ISLNK(link.st_mode)) {
      // A link to a file that does not exist yet: the kernel creates it
      // through the link once the report is complete.
      way_ = Way::kInPlace;
      create_later_ = true;
      return;
    }
    if (!IsFolder(FolderOf(path))) Fail(file_code::kPathNotFound);
  }
  target_fd_ = fd;
  if (fd >= 0) {
    struct stat st {};
    if (fstat(fd, &st) != 0) Fail(OpenCode(errno));
    if (data.IsOpen() && st.st_dev == data.device() && st.st_ino == data.inode()) {
      Fail(file_code::kSharingViolation);
    }
    if (!S_ISREG(st.st_mode)) {
      way_ = Way::kStream;  // a device or a FIFO takes the bytes as they come
      return;
    }
    // A link (a /proc/self/fd name too) or a file of several names is
    // written in place, so that every name keeps showing the report.
    if (!named || S_ISLNK(link.st_mode) || link.st_dev != st.st_dev || link.st_ino != st.st_ino ||
        st.st_nlink != 1) {
      way_ = Way::kInPlace;
      return;
    }
  }
  replaces_ = fd >= 0;
  folder_ = FolderOf(path);
  // The new file is made at CloseReport; whether the folder takes one is
  // known now.
  if (faccessat(AT_FDCWD, folder_.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    const int error = errno;
    if (!replaces_) Fail(OpenCode(error));
    // The file may be written where no new file may be made beside it.
    way_ = Way::kInPlace;
    return;
  }
  way_ = Way::kRename;
}

void ReportFile::Write(std::string_view bytes) {
  if (way_ == Way::kStream) return WriteAll(target_fd_, bytes);
  report_.append(bytes);
}

void ReportFile::CloseReport() {
  switch (way_) {
    case Way::kNone: return;
    case Way::kStream: break;
    case Way::kRename:
      if (ReplaceByRename()) break;
      // The new file could not be what the old one was: it goes, and the
      // report is written into the old one.
      RemoveTemporary();
      WriteInPlace();
      break;
    case Way::kInPlace: WriteInPlace(); break;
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
  if (!name_new_files_at_once) temporary_fd_ = open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (temporary_fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // The file system has no such files: a hidden name, which the signals
    // that end the process remove first.
    InstallCover();
    for (int attempt = 0; attempt < 100 && temporary_fd_ < 0; ++attempt) {
      const std::string name = folder_ + "/" + UniqueName();
      SignalBlock block;
      temporary_fd_ = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOCTTY, mode);
      if (temporary_fd_ >= 0) {
        temporary_ = name;
        if (!Cover(name)) {
          RemoveTemporary();
          errno = ENAMETOOLONG;
        }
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
  if (replaces_ && (error == EACCES || error == EPERM || error == EROFS)) return false;
  Fail(FileCode(error, file_code::kWriteFault));
}

bool ReportFile::ReplaceByRename() {
  if (!MakeTemporary()) return false;
  const int fd = temporary_fd_;
  WriteAll(fd, report_);
  if (replaces_) {
    struct stat old {};
    if (fstat(target_fd_, &old) != 0 || old.st_nlink != 1) return false;
    // The new file starts with no ACL of its own (not the folder's default),
    // then takes the old file's owner, group, mode, ACLs and attributes;
    // changing the owner clears setuid and setgid, so the mode comes after.
    fremovexattr(fd, "system.posix_acl_access");
    if (fchown(fd, old.st_uid, old.st_gid) != 0) return false;
    if (fchmod(fd, old.st_mode & 07777) != 0) return false;
    if (attr_copy_fd(path_.c_str(), target_fd_, path_.c_str(), fd, CopiedAttribute, nullptr) != 0) return false;
    struct stat now {};
    if (fstat(fd, &now) != 0 || now.st_uid != old.st_uid || now.st_gid != old.st_gid ||
        (now.st_mode & 07777) != (old.st_mode & 07777)) {
      return false;
    }
  }
  if (fsync(fd) != 0) Fail(FileCode(errno, file_code::kWriteFault));

  SignalBlock block;  // a name given below exists only while no signal is taken
  if (temporary_.empty()) {
    const std::string through_proc = "/proc/self/fd/" + std::to_string(fd);
    const auto link_as = [&](const std::string& name) {
      int linked = linkat(AT_FDCWD, through_proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno == ENOENT) linked = linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
      return linked == 0;
    };
    // A new report takes its name at once and never has another. Over an
    // existing file the name must come by rename, from a hidden name that
    // lives for those two calls: SIGKILL between them leaves that complete
    // copy behind.
    if (!replaces_ && link_as(path_)) {
      close(temporary_fd_);
      temporary_fd_ = -1;
      return true;
    }
    if (!replaces_ && errno != EEXIST) Fail(FileCode(errno, file_code::kWriteFault));
    for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
      const std::string name = folder_ + "/" + UniqueName();
      if (link_as(name)) {
        temporary_ = name;
      } else if (errno != EEXIST) {
        if (replaces_ && (errno == EPERM || errno == EACCES)) return false;
        Fail(FileCode(errno, file_code::kWriteFault));
      }
    }
    if (temporary_.empty()) Fail(file_code::kWriteFault);
  }
  if (rename(temporary_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    unlink(temporary_.c_str());  // before any signal is taken
    temporary_.clear();
    Uncover();
    // A bind mount (EBUSY), a sticky folder (EPERM) and the like refuse the
    // rename but let the file be written.
    if (replaces_ && (error == EBUSY || error == EPERM || error == EACCES || error == EXDEV)) return false;
    Fail(FileCode(error, file_code::kWriteFault));
  }
  temporary_.clear();
  Uncover();
  close(temporary_fd_);
  temporary_fd_ = -1;
  return true;
}

void ReportFile::WriteInPlace() {
  if (create_later_) {
    target_fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (target_fd_ < 0) Fail(errno == ENOENT ? file_code::kPathNotFound : OpenCode(errno));
  }
  const int fd = target_fd_;
  // Runs that write the same file take turns; the lock goes with the close.
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  // Room for the whole report first, so that a full disk keeps the old one.
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(report_.size())) != 0 &&
      (errno == ENOSPC || errno == EDQUOT)) {
    Fail(file_code::kDiskFull);
  }
  if (ftruncate(fd, 0) != 0) Fail(FileCode(errno, file_code::kWriteFault));
  if (lseek(fd, 0, SEEK_SET) < 0) Fail(FileCode(errno, file_code::kWriteFault));
  WriteAll(fd, report_);
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) Fail(FileCode(errno, file_code::kWriteFault));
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
