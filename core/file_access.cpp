#include "core/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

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

// Follows symbolic links to the file that a write would reach, which need
// not exist yet (a link may point at a file to be created).
std::string ResolveLinks(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    char link[PATH_MAX];
    const ssize_t length = readlink(target.c_str(), link, sizeof link);
    if (length < 0 || static_cast<std::size_t>(length) == sizeof link) Fail(FileCode(errno, file_code::kOpenFailed));
    const std::string destination(link, static_cast<std::size_t>(length));
    target = destination.front() == '/' ? destination : FolderOf(target) + "/" + destination;
  }
  Fail(file_code::kOpenFailed);  // a loop of links
}

mode_t CreationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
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

ReportFile::~ReportFile() { Discard(); }

void ReportFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

void ReportFile::CreateReport(const std::string& path, const DataFile& data) {
  if (path.empty()) Fail(file_code::kNoStandardHandle);
  target_ = ResolveLinks(path);

  struct stat st {};
  const bool exists = stat(target_.c_str(), &st) == 0;
  if (!exists) {
    if (errno != ENOENT) Fail(FileCode(errno, file_code::kOpenFailed));
    if (!IsFolder(FolderOf(target_))) Fail(file_code::kPathNotFound);
  } else {
    if (S_ISDIR(st.st_mode)) Fail(file_code::kAccessDenied);
    if (data.IsOpen() && st.st_dev == data.device() && st.st_ino == data.inode()) {
      Fail(file_code::kSharingViolation);
    }
    if (!S_ISREG(st.st_mode)) {
      // A device or a FIFO cannot be replaced; it takes the bytes directly.
      fd_ = open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
      if (fd_ < 0) Fail(FileCode(errno, file_code::kOpenFailed));
      return;
    }
    if (faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) Fail(FileCode(errno, file_code::kOpenFailed));
  }

  std::string temporary = FolderOf(target_) + "/.pairstat-XXXXXX";
  fd_ = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    const bool folder_refuses = error == EACCES || error == EPERM || error == EROFS;
    if (!(exists && folder_refuses)) Fail(FileCode(error, file_code::kOpenFailed));
    // The file may be written but no new file may be created beside it.
    fd_ = open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) Fail(FileCode(errno, file_code::kOpenFailed));
    return;
  }
  temporary_ = temporary;
  if (fchmod(fd_, exists ? (st.st_mode & 07777) : CreationMode()) != 0) {
    Fail(FileCode(errno, file_code::kOpenFailed));
  }
}

void ReportFile::Write(std::string_view bytes) {
  if (temporary_.empty()) return WriteOut(bytes);
  if (pending_size_ + bytes.size() > pending_.size()) WritePending();
  if (bytes.size() > pending_.size()) return WriteOut(bytes);
  std::copy(bytes.begin(), bytes.end(), pending_.data() + pending_size_);
  pending_size_ += bytes.size();
}

void ReportFile::WritePending() {
  const std::size_t size = pending_size_;
  pending_size_ = 0;
  WriteOut({pending_.data(), size});
}

void ReportFile::WriteOut(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd_, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail(FileCode(errno, file_code::kWriteFault));
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void ReportFile::CloseReport() {
  WritePending();
  if (!temporary_.empty() && fsync(fd_) != 0) Fail(FileCode(errno, file_code::kWriteFault));
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) Fail(FileCode(errno, file_code::kWriteFault));
  if (temporary_.empty()) return;
  if (rename(temporary_.c_str(), target_.c_str()) != 0) Fail(FileCode(errno, file_code::kWriteFault));
  // After a crash the name shows either the earlier report or this one,
  // each complete: the bytes reached the disk before the rename.
  temporary_.clear();
}

}  // namespace pairstat
