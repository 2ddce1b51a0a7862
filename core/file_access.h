#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "core/file_system.h"

namespace pairstat {

// The open data file. Paths are UTF-8 text, used whole.
class DataFile final : public DataSource {
 public:
  DataFile() = default;
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  ~DataFile() override;  // closes the file on every path out of a run

  // Opens for reading only. Failures: 2 no such file (its folder exists),
  // 3 a folder of the path is missing or not a folder, 4 too many open files,
  // 5 access denied or a folder, 6 an empty name, 206 a name too long,
  // 110 any other.
  void OpenData(const std::string& path);
  // Closes the file; a failure to close is a read error (30).
  void CloseData() override;

  std::ptrdiff_t Read(unsigned char* buffer, std::size_t size, int& error_code) override;
  bool ReadingOnNeverWaits() const override { return regular_; }

  // Device and inode of the open file, so that a report of the same file,
  // under any name, can be refused.
  bool IsOpen() const { return fd_ >= 0; }
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

 private:
  int fd_ = -1;
  bool regular_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// The report file. A run composes the whole report in memory; nothing of an
// earlier file changes before CloseReport, so a run that fails leaves it as
// it was and no new file behind.
//
// The folder the kernel finds for the path is held from CreateReport on, and
// every later step (the new file, its name, the rename, the checks) is taken
// relative to it: the path is resolved once, so a folder swapped for another
// or for a link during the run changes nothing of where the report goes.
//
// CloseReport first looks again at what the name holds now and decides the
// way from that, then puts the report in place in one of two ways:
// - by rename, where that keeps the file what it was: the name is absent, or
//   a regular file with one link whose owner, group, permission bits, ACLs,
//   extended attributes and attribute flags the new file can carry, in a
//   folder that lets us create a file and rename over it. The new file is
//   created without a name where the file system allows it (else under a
//   hidden name that every default-terminating signal removes), written,
//   flushed and renamed over the target; then the folder is flushed. After a
//   crash the name holds either the earlier report or the new one, each
//   complete. A new report gets the mode an ordinary create gives there (the
//   umask or the folder's default ACL). A writer's exclusive lock on the
//   earlier file is waited for; readers are not.
// - in place, through the descriptor the kernel opened for the name (links
//   followed with its own checks): symbolic links, files with several links,
//   files in folders that refuse new files or a rename over them, bind
//   mounts, folders without a free inode. Under an exclusive lock, and only
//   once room for the whole report is known to be there and the report is
//   within the file size limit, the report is written over the earlier one
//   with every catchable signal held off until it is complete and flushed.
// Locks are waited for kLockWaitSeconds at most; then the run fails with
// 32, the file in use.
// A device or a FIFO takes each piece as it is written.
//
// The report file ignores SIGPIPE and SIGXFSZ, so that a write past a
// reader's end or beyond the file size limit fails with its error.
class ReportFile final : public ReportSink {
 public:
  static constexpr int kLockWaitSeconds = 5;

  ReportFile() = default;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile() override;  // an unfinished report: nothing of it remains

  // Checks the target as a create would and decides how the report goes in
  // place; changes nothing on disk. Failures: 3 a folder of the path is
  // missing, 4 too many open files, 5 access denied or a folder of that name,
  // 6 an empty name, 32 the open data file under any name or a running
  // program, 112 disk full, 206 a name too long, 110 other.
  void CreateReport(const std::string& path, const DataFile& data);
  // A device or a FIFO gets the bytes at once (write failures: 112 disk
  // full, 29 any other); for a file they are kept until CloseReport.
  void Write(std::string_view bytes) override;
  // Puts the complete report in place (write failures as for Write; 29 also
  // for a report beyond the file size limit, 32 a file locked too long).
  void CloseReport() override;

  // For tests: new files get a hidden name from the start, as on a file
  // system that cannot make a file without one.
  static void NameNewFilesAtOnce(bool at_once);

 private:
  enum class Way { kNone, kStream, kRename, kInPlace };
  enum class Placed { kDone, kInPlace, kNameChanged };
  void Discard();
  void RemoveTemporary();
  void Decide();
  bool NameStillHolds(struct stat& file) const;
  bool NameHoldsALike(struct stat& file) const;
  bool MakeTemporary();
  bool CarryAttributes(int fd);
  Placed ReplaceByRename();
  Placed WriteInPlace();
  void FlushFolder();

  Way way_ = Way::kNone;
  std::string path_;             // as given
  int folder_fd_ = -1;           // the folder the kernel found for the path
  bool folder_readable_ = false;  // held open for reading (else by O_PATH)
  std::string name_;             // the target's name in that folder
  int target_fd_ = -1;           // the target opened to write, when it exists
  bool named_ = false;           // the name existed when the way was decided
  struct stat link_ {};          // what the name held then, itself
  struct stat file_ {};          // and the file it led to (target_fd_)
  dev_t data_device_ = 0;        // the open data file, which the report may not be
  ino_t data_inode_ = 0;
  bool data_open_ = false;
  int temporary_fd_ = -1;        // kRename: the new file
  std::string temporary_;        // kRename: its name in the folder while it has one
  bool replaces_ = false;        // kRename: an earlier file is replaced
  bool create_later_ = false;    // kInPlace: a link to a file that does not exist yet
  std::string report_;           // a file's report, kept until CloseReport
};

// The real file system: a DataFile for the data, a ReportFile for the report.
class DiskFileSystem final : public FileSystem {
 public:
  std::unique_ptr<DataSource> OpenData(const std::string& path) override;
  // `data` is a DataFile this file system opened.
  std::unique_ptr<ReportSink> CreateReport(const std::string& path, const DataSource& data) override;
};

// Removes the hidden name of an unfinished report, if one exists; safe in a
// signal handler and on the way out of a process that cannot go on.
void RemoveUnfinishedReport() noexcept;

}  // namespace pairstat
