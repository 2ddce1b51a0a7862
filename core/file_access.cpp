#include "core/file_access.h"

#include <attr/libattr.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>

#include "core/run_failure.h"
#include "core/signal_cover.h"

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

// A name the run will not use in a folder where anyone may make one: the
// access denied failure, with a detail that says why.
[[noreturn]] void FailUntrusted(NameTrust trust) {
  RunFailure failure(FailureKind::kFile, file_code::kAccessDenied);
  failure.SetDetail(
      {.text = trust == NameTrust::kForeignLink
                   ? "誰でも書けるフォルダにある、ほかのユーザーのシンボリックリンクです。たどらないので、"
                     "別の名前を付けてください"
                   : "誰でも書けるフォルダにある、ほかにも名前を持つファイルです。書き込まないので、"
                     "別の名前を付けてください"});
  throw failure;
}

// The folder part of a path: "a/b" → "a", "b" → ".", "/b" → "/".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The name part of a path: "a/b" → "b", "b" → "b", "a/" → "".
std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return path.substr(slash == std::string::npos ? 0 : slash + 1);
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
    const auto mix =
        static_cast<unsigned long>(getpid()) * 2654435761u + ++counter + static_cast<unsigned long>(time(nullptr));
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(mix >> (i * 5));
  }
  std::string name = ".pairstat-";
  for (const unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

// Takes a lock on `fd` (LOCK_EX or LOCK_SH), waiting kLockWaitSeconds at
// most; false when another process held it all that time. A file system
// without locks lets the run go on unlocked.
bool LockWithin(int fd, int operation) {
  const auto clock = [] {
    timespec now{};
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
constexpr unsigned kCarriedFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                                   FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_PROJINHERIT_FL;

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

// The extended attributes of `from` onto `to`, ACLs among them: false where
// `to` cannot take them all. The new file starts with none of its own but
// the folder's default ACL, which goes unless `from` had an ACL to put in its
// place. Attributes the file system keeps for itself (the copy table of
// libattr) stay behind.
bool CopyExtendedAttributes(int from, int to) {
  std::string names(1024, '\0');
  const ssize_t listed = Fetch(names, [&](char* buffer, std::size_t size) { return flistxattr(from, buffer, size); });
  if (listed < 0 && errno != ENOTSUP) return false;
  bool had_acl = false;
  std::string value;
  for (std::size_t at = 0; listed > 0 && at < static_cast<std::size_t>(listed);) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    if (attr_copy_action(name, nullptr) == ATTR_ACTION_SKIP) continue;
    had_acl = had_acl || std::strcmp(name, kAccessAcl) == 0;
    if (value.empty()) value.resize(1024);
    const ssize_t size =
        Fetch(value, [&](char* buffer, std::size_t room) { return fgetxattr(from, name, buffer, room); });
    if (size < 0 || fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0) != 0) return false;
  }
  return had_acl || fremovexattr(to, kAccessAcl) == 0 || errno == ENODATA || errno == ENOTSUP;
}

// The attribute flags (chattr) of `from` that a replacement carries onto
// `to`: false where `to` cannot take them.
bool CopyFlags(int from, int to) {
  const unsigned want = FlagsOf(from) & kCarriedFlags;
  const unsigned has = FlagsOf(to);
  if ((has & kCarriedFlags) == want) return true;
  int flags = static_cast<int>((has & ~kCarriedFlags) | want);
  return ioctl(to, FS_IOC_SETFLAGS, &flags) == 0 && (FlagsOf(to) & kCarriedFlags) == want;
}

// Whether a new file cannot be made for want of a permission or of room
// (no free inode), where an earlier file may still be written.
bool CannotMakeAFile(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT;
}

// A folder held for the steps below it: read access lets it be flushed, and
// a folder that may only be searched is held by O_PATH. -1 with errno set
// when it cannot be opened.
int OpenFolderAt(int at, const char* path, bool& readable) {
  int fd = openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  readable = fd >= 0;
  if (fd < 0 && errno == EACCES) fd = openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

}  // namespace

NameTrust TrustOfName(const struct stat& folder, const struct stat& entry, uid_t caller) {
  constexpr mode_t kAnyoneMayMakeNames = S_ISVTX | S_IWOTH;
  if ((folder.st_mode & kAnyoneMayMakeNames) != kAnyoneMayMakeNames) return NameTrust::kTrusted;
  if (S_ISLNK(entry.st_mode)) {
    return entry.st_uid == caller || entry.st_uid == folder.st_uid ? NameTrust::kTrusted : NameTrust::kForeignLink;
  }
  return S_ISREG(entry.st_mode) && entry.st_nlink > 1 ? NameTrust::kSecondName : NameTrust::kTrusted;
}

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
  identity_.emplace(st);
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

ReportFile::~ReportFile() {
  Discard();
  if (folder_fd_ >= 0) close(folder_fd_);
}

void ReportFile::RemoveTemporary() {
  if (temporary_fd_ >= 0) close(temporary_fd_);
  temporary_fd_ = -1;
  if (temporary_.empty()) return;
  SignalHold hold;
  unlinkat(NewFolder(), temporary_.c_str(), 0);
  UncoverHiddenName();
  temporary_.clear();
}

void ReportFile::Discard() {
  RemoveTemporary();
  if (target_fd_ >= 0) close(target_fd_);
  target_fd_ = -1;
  if (end_folder_fd_ >= 0) close(end_folder_fd_);
  end_folder_fd_ = -1;
  way_ = Way::kNone;
}

void ReportFile::CreateReport(const std::string& path, const std::optional<FileIdentity>& data) {
  IgnoreWriteSignals();
  if (path.empty()) Fail(file_code::kNoStandardHandle);
  path_ = path;
  data_ = data;
  // The whole report of the largest data file fits, so that memory runs out,
  // if it does, before anything is on disk.
  report_.reserve(kReportReserve);
  OpenFolder();
  Decide();
}

// The folder, found once and held.
void ReportFile::OpenFolder() {
  name_ = NameOf(path_);
  if (name_.empty()) name_.assign(1, '.');  // "folder/": the folder itself
  folder_fd_ = OpenFolderAt(AT_FDCWD, FolderOf(path_).c_str(), folder_readable_);
  if (folder_fd_ < 0 || fstat(folder_fd_, &folder_) != 0) {
    Fail(errno == ENOENT ? file_code::kPathNotFound : OpenCode(errno));
  }
}

void ReportFile::Decide() {
  Discard();
  replaces_ = false;
  through_link_ = false;
  end_exists_ = false;
  // The kernel opens the name as a shell's redirection would, following
  // links; nothing is created or emptied yet. An absent name needs no open
  // (and no descriptor).
  named_ = fstatat(folder_fd_, name_.c_str(), &link_, AT_SYMLINK_NOFOLLOW) == 0;
  const bool absent = !named_ && errno == ENOENT;
  if (named_ && S_ISLNK(link_.st_mode)) FollowLinks();
  const int fd = absent ? -1 : openat(folder_fd_, name_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  const int open_error = absent ? ENOENT : errno;
  file_ = {};
  if (fd < 0) {
    if (open_error != ENOENT) Fail(OpenCode(open_error));
    if (named_ && S_ISLNK(link_.st_mode)) {
      // A link to a file that does not exist yet: the file is made where the
      // links end, as a new report.
      if (end_exists_) Fail(file_code::kPathNotFound);
      through_link_ = true;
    }
  }
  target_fd_ = fd;
  if (fd >= 0) DecideForTarget();
  if (way_ != Way::kNone) return;
  replaces_ = fd >= 0;
  // The new file is made at CloseReport; whether the folder takes one is
  // known now.
  if (faccessat(NewFolder(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
    const int error = errno;
    if (!replaces_) Fail(OpenCode(error));
    // The file may be written where no new file may be made beside it.
    way_ = Way::kInPlace;
    return;
  }
  way_ = Way::kRename;
}

void ReportFile::FollowLinks() {
  constexpr int kMostLinks = 40;  // as the kernel follows
  int folder = folder_fd_;
  struct stat folder_state = folder_;
  std::string name = name_;
  struct stat entry = link_;
  bool readable = folder_readable_;
  for (int links = 0; S_ISLNK(entry.st_mode); ++links) {
    if (links == kMostLinks) Fail(OpenCode(ELOOP));
    if (const NameTrust trust = TrustOfName(folder_state, entry, geteuid()); trust != NameTrust::kTrusted) {
      FailUntrusted(trust);
    }
    std::string text(PATH_MAX, '\0');
    const ssize_t size = readlinkat(folder, name.c_str(), text.data(), text.size());
    if (size <= 0) Fail(OpenCode(errno));
    text.resize(static_cast<std::size_t>(size));
    name = NameOf(text);
    // A link that names a folder ("a/", "..") is the kernel's to refuse.
    if (name.empty() || name == "." || name == "..") break;
    if (text.find('/') != std::string::npos) {  // the name is in another folder
      const int next = OpenFolderAt(folder, FolderOf(text).c_str(), readable);
      if (next < 0) Fail(errno == ENOENT ? file_code::kPathNotFound : OpenCode(errno));
      if (folder != folder_fd_) close(folder);
      folder = next;
      end_folder_fd_ = next;
      if (fstat(folder, &folder_state) != 0) Fail(OpenCode(errno));
    }
    end_folder_readable_ = readable;
    if (fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) Fail(OpenCode(errno));
      end_exists_ = false;
      end_name_ = name;
      return;
    }
  }
  end_exists_ = true;
  end_name_ = name;
  end_entry_ = entry;
  end_folder_ = folder_state;
}

void ReportFile::DecideForTarget() {
  if (fstat(target_fd_, &file_) != 0) Fail(OpenCode(errno));
  if (data_ && data_->Is(file_)) Fail(file_code::kSharingViolation);
  if (!S_ISREG(file_.st_mode)) {
    way_ = Way::kStream;  // a device or a FIFO takes the bytes as they come
    return;
  }
  // A link (a /proc/self/fd name too) or a file of several names is
  // written in place, so that every name keeps showing the report.
  if (!named_ || S_ISLNK(link_.st_mode) || !SameFile(link_, file_) || file_.st_nlink != 1) {
    way_ = Way::kInPlace;
  }
  // The name that holds the file: the report's own, or the one its links
  // end at (a /proc/self/fd name's file has none of its own to judge by).
  const bool own_name = named_ && !S_ISLNK(link_.st_mode);
  const bool ends_at_it = !own_name && end_exists_ && SameFile(end_entry_, file_);
  if (own_name || ends_at_it) {
    // The file as opened: its link count now.
    const NameTrust trust = TrustOfName(own_name ? folder_ : end_folder_, file_, geteuid());
    if (trust != NameTrust::kTrusted) FailUntrusted(trust);
  }
}

bool ReportFile::NameStillHolds(struct stat& file) const {
  struct stat link {};
  const bool named = fstatat(folder_fd_, name_.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0;
  if (named != named_ || (named && !SameFile(link, link_))) return false;
  if (target_fd_ < 0) return true;
  // A name that is no link names that file itself: looking again through
  // it would tell the same.
  if (S_ISLNK(link.st_mode)) {
    if (fstatat(folder_fd_, name_.c_str(), &file, 0) != 0) return false;
  } else {
    file = link;
  }
  if (!SameFile(file, file_)) return false;
  return way_ != Way::kRename || file.st_nlink == 1;
}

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
  if (way_ != Way::kStream) CheckFileSizeLimit();
  // The way goes by what the name holds now: a target removed or replaced
  // during the run is decided afresh, so that success always means the name
  // holds the complete report.
  constexpr int kAttempts = 16;
  for (int attempt = 0; PlaceOnce(attempt > 0) == Step::kNameChanged; ++attempt) {
    if (attempt == kAttempts) Fail(file_code::kWriteFault);
    Decide();
  }
  const int fd = target_fd_;
  target_fd_ = -1;
  if (fd >= 0 && close(fd) != 0) Fail(FileCode(errno, file_code::kWriteFault));
  Discard();
}

// A report beyond the file size limit would end as a piece of itself.
void ReportFile::CheckFileSizeLimit() const {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && report_.size() > limit.rlim_cur) {
    Fail(file_code::kWriteFault);
  }
}

ReportFile::Step ReportFile::PlaceOnce(bool again) {
  switch (way_) {
    case Way::kNone: return Step::kDone;
    case Way::kStream:
      if (again) WriteAll(target_fd_, report_);  // a FIFO that took the name meanwhile
      return Step::kDone;
    case Way::kRename: {
      const Step replaced = ReplaceByRename();
      if (replaced != Step::kWriteInPlace) return replaced;
      // The new file could not be what the old one was: it goes, and the
      // report is written into the old one.
      RemoveTemporary();
      way_ = Way::kInPlace;
      return WriteInPlace();
    }
    case Way::kInPlace: return WriteInPlace();
  }
  return Step::kDone;
}

ReportFile::Step ReportFile::MakeTemporary() {
  // A file without a name vanishes with the process, however it ends.
  const mode_t mode = replaces_ ? 0600 : 0666;
  temporary_fd_ = -1;
  const bool unnamed = naming_ == NewFileNaming::kUnnamedWherePossible;
  int error = unnamed ? OpenUnnamed(mode) : 0;
  // A file system without such files: a hidden name, which the signals that
  // end the process remove first.
  if (!unnamed || error == EOPNOTSUPP || error == EISDIR || error == EINVAL) error = OpenHidden(mode);
  if (error == 0) return Step::kDone;
  if (replaces_ && CannotMakeAFile(error)) return Step::kWriteInPlace;
  Fail(FileCode(error, file_code::kWriteFault));
}

int ReportFile::OpenUnnamed(mode_t mode) {
  temporary_fd_ = openat(NewFolder(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  return temporary_fd_ >= 0 ? 0 : errno;
}

int ReportFile::OpenHidden(mode_t mode) {
  InstallSignalCover();
  return TakeHiddenName([&](const std::string& name) {
    SignalHold hold;
    temporary_fd_ = openat(NewFolder(), name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOCTTY, mode);
    if (temporary_fd_ < 0) return errno;
    CoverHiddenName(NewFolder(), name);
    return 0;
  });
}

template <class Take>
int ReportFile::TakeHiddenName(Take take) {
  constexpr int kAttempts = 100;
  int error = EEXIST;
  for (int attempt = 0; attempt < kAttempts && error == EEXIST; ++attempt) {
    const std::string name = UniqueName();
    error = take(name);
    if (error == 0) temporary_ = name;
  }
  return error;
}

int ReportFile::LinkTemporary(const std::string& name) const {
  const std::string through_proc = "/proc/self/fd/" + std::to_string(temporary_fd_);
  int linked = linkat(AT_FDCWD, through_proc.c_str(), NewFolder(), name.c_str(), AT_SYMLINK_FOLLOW);
  if (linked != 0 && errno == ENOENT) linked = linkat(temporary_fd_, "", NewFolder(), name.c_str(), AT_EMPTY_PATH);
  return linked == 0 ? 0 : errno;
}

ReportFile::Step ReportFile::CarryAttributes(int fd) const {
  const struct stat& old = file_;
  // Changing the owner clears setuid and setgid, so the mode comes after.
  if (fchown(fd, old.st_uid, old.st_gid) != 0 || fchmod(fd, old.st_mode & 07777) != 0) return Step::kWriteInPlace;
  if (!CopyExtendedAttributes(target_fd_, fd) || !CopyFlags(target_fd_, fd)) return Step::kWriteInPlace;
  struct stat now {};
  const bool carried = fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
                       (now.st_mode & 07777) == (old.st_mode & 07777);
  return carried ? Step::kDone : Step::kWriteInPlace;
}

ReportFile::Step ReportFile::ReplaceByRename() {
  // A writer's exclusive lock on the earlier file is waited for; readers
  // keep their file, so their shared locks are not.
  struct stat now {};
  if (replaces_ && !LockWithin(target_fd_, LOCK_SH)) FailInUse();
  if (!NameStillHolds(now)) return Step::kNameChanged;  // a file took the name, or the earlier one changed
  if (const Step made = MakeTemporary(); made != Step::kDone) return made;
  WriteAll(temporary_fd_, report_);
  if (replaces_ && CarryAttributes(temporary_fd_) != Step::kDone) return Step::kWriteInPlace;
  // An unnamed replacement is flushed once it has its hidden name, below.
  const bool unnamed_replacement = temporary_.empty() && replaces_;
  if (!unnamed_replacement && fsync(temporary_fd_) != 0) Fail(FileCode(errno, file_code::kWriteFault));
  {
    SignalHold hold;  // a name given below exists only while no signal is taken
    // A new report takes its name at once and never has another.
    if (temporary_.empty() && !replaces_) return LinkNewReport();
    // Over an existing file the name must come by rename, from a hidden
    // name that lives for the link, the flush and the rename: SIGKILL
    // meanwhile leaves that complete copy behind.
    if (unnamed_replacement) {
      if (const Step linked = LinkHiddenCopy(); linked != Step::kDone) return linked;
    }
    if (const Step renamed = RenameOverTarget(); renamed != Step::kDone) return renamed;
  }
  if (unnamed_replacement) {
    FlushFolder();
  } else {
    FlushFileAndFolder();
  }
  CloseNewFile();
  return Step::kDone;
}

ReportFile::Step ReportFile::LinkHiddenCopy() {
  const int error = TakeHiddenName([&](const std::string& name) { return LinkTemporary(name); });
  if (error == EPERM || error == EACCES || error == ENOSPC || error == EDQUOT) return Step::kWriteInPlace;
  if (error != 0) Fail(FileCode(error, file_code::kWriteFault));
  if (fsync(temporary_fd_) != 0) {
    const int flush_error = errno;
    unlinkat(NewFolder(), temporary_.c_str(), 0);  // before any signal is taken
    temporary_.clear();
    Fail(FileCode(flush_error, file_code::kWriteFault));
  }
  return Step::kDone;
}

ReportFile::Step ReportFile::LinkNewReport() {
  const int error = LinkTemporary(NewName());
  if (error == EEXIST) return Step::kNameChanged;  // a file took the name meanwhile
  if (error != 0) Fail(FileCode(error, file_code::kWriteFault));
  FlushFileAndFolder();
  CloseNewFile();
  return Step::kDone;
}

ReportFile::Step ReportFile::RenameOverTarget() {
  struct stat now {};
  const bool holds = replaces_ ? NameHoldsALike(now) : NameStillHolds(now);
  int error = holds ? RenameTemporary() : 0;
  if (holds && error == 0) {
    temporary_.clear();
    UncoverHiddenName();
    return Step::kDone;
  }
  unlinkat(NewFolder(), temporary_.c_str(), 0);  // before any signal is taken
  temporary_.clear();
  UncoverHiddenName();
  if (!holds || error == EEXIST) return Step::kNameChanged;  // EEXIST: a file took a new report's name
  // A bind mount (EBUSY), a sticky folder (EPERM) and the like refuse the
  // rename but let the file be written.
  if (replaces_ && (error == EBUSY || error == EPERM || error == EACCES || error == EXDEV)) {
    return Step::kWriteInPlace;
  }
  Fail(FileCode(error, file_code::kWriteFault));
}

int ReportFile::RenameTemporary() const {
  const int folder = NewFolder();
  // A new report never goes over a file that took its name meanwhile.
  if (!replaces_ && renameat2(folder, temporary_.c_str(), folder, NewName().c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (!replaces_ && errno != EINVAL) return errno;  // EINVAL: a file system without that kind of rename
  return renameat(folder, temporary_.c_str(), folder, NewName().c_str()) == 0 ? 0 : errno;
}

void ReportFile::CloseNewFile() {
  close(temporary_fd_);
  temporary_fd_ = -1;
}

void ReportFile::FlushFileAndFolder() {
  if (fsync(temporary_fd_) != 0 && errno != EINVAL && errno != EROFS) Fail(FileCode(errno, file_code::kWriteFault));
  FlushFolder();
}

void ReportFile::FlushFolder() {
  int flushed = -1;
  if (through_link_ ? end_folder_readable_ : folder_readable_) {
    flushed = fsync(NewFolder());
  } else {
    flushed = syncfs(temporary_fd_);  // a folder we may not read: its whole file system
  }
  if (flushed != 0 && errno != EINVAL && errno != EROFS) Fail(FileCode(errno, file_code::kWriteFault));
}

ReportFile::Step ReportFile::WriteInPlace() {
  const int fd = target_fd_;
  // Runs that write the same file take turns; the lock goes with the close.
  if (!LockWithin(fd, LOCK_EX)) FailInUse();
  struct stat st {};
  if (!NameStillHolds(st)) return Step::kNameChanged;
  // From the first change of the file to its flushed end no signal is
  // taken, so that a signal never leaves a piece of a report.
  const SignalHold hold;
  // The report over the earlier one, then cut to its length: every block
  // it needs is there already.
  PWriteAll(fd, MakeRoom(fd, st.st_size), 0);
  if (ftruncate(fd, static_cast<off_t>(report_.size())) != 0) Fail(FileCode(errno, file_code::kWriteFault));
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) Fail(FileCode(errno, file_code::kWriteFault));
  return Step::kDone;
}

std::string_view ReportFile::MakeRoom(int fd, off_t old_size) const {
  const auto size = static_cast<off_t>(report_.size());
  const std::string_view report = report_;
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return report;
  const int error = errno;
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) Fail(FileCode(error, file_code::kWriteFault));
  if (size <= old_size) return report;
  try {
    PWriteAll(fd, report.substr(static_cast<std::size_t>(old_size)), old_size);
  } catch (const RunFailure&) {
    while (ftruncate(fd, old_size) != 0 && errno == EINTR) {
    }
    throw;
  }
  return report.substr(0, static_cast<std::size_t>(old_size));
}

std::unique_ptr<DataSource> DiskFileSystem::OpenData(const std::string& path) {
  auto data = std::make_unique<DataFile>();
  data->OpenData(path);
  data_ = data->identity();
  return data;
}

std::unique_ptr<ReportSink> DiskFileSystem::CreateReport(const std::string& path) {
  auto report = std::make_unique<ReportFile>(naming_);
  report->CreateReport(path, data_);
  return report;
}

}  // namespace pairstat
