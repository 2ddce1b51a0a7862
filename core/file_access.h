#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "core/file_system.h"

namespace pairstat {

// Which file an open file is, whatever name it goes by: its device and
// inode.
class FileIdentity {
 public:
  explicit FileIdentity(const struct stat& file) : device_(file.st_dev), inode_(file.st_ino) {}
  // Whether `file` (as stat gives it) is this file.
  bool Is(const struct stat& file) const { return file.st_dev == device_ && file.st_ino == inode_; }

 private:
  dev_t device_;
  ino_t inode_;
};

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

  bool IsOpen() const { return fd_ >= 0; }
  // The file OpenData opened, so that a report of it, under any name, can
  // be refused; none until an OpenData succeeds.
  const std::optional<FileIdentity>& identity() const { return identity_; }

 private:
  int fd_ = -1;
  bool regular_ = false;
  std::optional<FileIdentity> identity_;
};

// What a name in a folder where anyone may make names (sticky and writable
// by all, as /tmp) may be used for. The run applies the kernel's own rule for
// such folders itself, whatever fs.protected_symlinks and
// fs.protected_hardlinks say: a symbolic link there is followed only when it
// is the caller's own or the folder owner's; a file with several names there
// is never written through, as anyone may have made the second name for any
// file, the caller's own among them. Elsewhere every name is trusted.
enum class NameTrust {
  kTrusted,      // followed or written as any name
  kForeignLink,  // another user's symbolic link: not followed
  kSecondName,   // a regular file with several links: not written through
};
// `folder` and `entry` as stat and lstat give them; `caller` the effective
// user. Example: nobody's link in a 1777 folder of root's, for root →
// kForeignLink; the same link for nobody → kTrusted.
NameTrust TrustOfName(const struct stat& folder, const struct stat& entry, uid_t caller);

// How a report's new file is made before it takes its name.
enum class NewFileNaming {
  // Without a name (O_TMPFILE) where the file system allows it, else under
  // a hidden name: what a run does.
  kUnnamedWherePossible,
  // Under a hidden name from the start, as on a file system that cannot
  // make a file without one: for tests of that way.
  kHiddenNameAtOnce,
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
// - in place, through the descriptor the kernel opened for the name:
//   symbolic links, files with several links, files in folders that refuse
//   new files or a rename over them, bind mounts, folders without a free
//   inode. Under an exclusive lock, and only
//   once room for the whole report is known to be there and the report is
//   within the file size limit, the report is written over the earlier one
//   with every catchable signal held off until it is complete and flushed.
// A symbolic link to a file not there yet gets that file made where its
// links end, as a new report by rename: it appears only complete, and a run
// that fails or is ended by a signal before leaves nothing there. Links are
// followed, and files with several links written, only as NameTrust allows;
// else the run fails with 5, access denied, and a detail that says why.
// Locks are waited for kLockWaitSeconds at most; then the run fails with
// 32, the file in use.
// A device or a FIFO takes each piece as it is written.
//
// The report file ignores SIGPIPE and SIGXFSZ, so that a write past a
// reader's end or beyond the file size limit fails with its error.
class ReportFile final : public ReportSink {
 public:
  static constexpr int kLockWaitSeconds = 5;

  explicit ReportFile(NewFileNaming naming = NewFileNaming::kUnnamedWherePossible) : naming_(naming) {}
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile() override;  // an unfinished report: nothing of it remains

  // Checks the target as a create would and decides how the report goes in
  // place; changes nothing on disk. Failures: 3 a folder of the path is
  // missing, 4 too many open files, 5 access denied, a folder of that name or
  // a name NameTrust refuses,
  // 6 an empty name, 32 the file `data` (the open data file) under any name
  // or a running program, 112 disk full, 206 a name too long, 110 other.
  void CreateReport(const std::string& path, const std::optional<FileIdentity>& data);
  // A device or a FIFO gets the bytes at once (write failures: 112 disk
  // full, 29 any other); for a file they are kept until CloseReport.
  void Write(std::string_view bytes) override;
  // Puts the complete report in place (write failures as for Write; 29 also
  // for a report beyond the file size limit, 32 a file locked too long).
  void CloseReport() override;

 private:
  // How the report goes in place, decided from what the name holds.
  enum class Way { kNone, kStream, kRename, kInPlace };
  // What a step of putting the report in place came to.
  enum class Step {
    kDone,          // the step is complete: go on
    kWriteInPlace,  // the new file cannot be made, named or made what the
                    // earlier file was: it goes, and the report is written
                    // into the earlier file instead
    kNameChanged,   // the name holds something else than when the way was
                    // decided: decide again
  };

  // Closes what the way held and removes the new file; way_ is kNone after.
  void Discard();
  // Closes the new file and removes its hidden name, if it has one.
  void RemoveTemporary();
  // Splits path_ into the folder, which it opens and holds, and name_.
  // Failures as for CreateReport.
  void OpenFolder();
  // Opens what the name holds now and sets the way from it. Failures as for
  // CreateReport.
  void Decide();
  // The symbolic link the name holds, and the links after it, followed one
  // by one as NameTrust allows, each relative to the folder the one before
  // it is in: where they end (end_*), the folder opened and held. Failures
  // as for CreateReport.
  void FollowLinks();
  // The folder the new file is made in, and the name it takes there: the
  // report's own, or, for a link to a file not there yet, where the links
  // end.
  int NewFolder() const { return end_folder_fd_ >= 0 && through_link_ ? end_folder_fd_ : folder_fd_; }
  const std::string& NewName() const { return through_link_ ? end_name_ : name_; }
  // The way for the open target, when its kind alone decides it (a stream,
  // or in place); way_ stays kNone for a file a rename may replace. 32 for
  // the data file.
  void DecideForTarget();
  // Whether the name still holds what it held when the way was decided: the
  // same entry, leading to the same file, which a replacement finds with one
  // link still. `file` gets that file's state now.
  bool NameStillHolds(struct stat& file) const;
  // Whether the name holds a file the new one may replace as it is: the
  // earlier file, or one like it that another run put there meanwhile (a
  // regular file with one link and the owner, group and mode the new file
  // carries).
  bool NameHoldsALike(struct stat& file) const;
  // 29 for a report beyond the file size limit.
  void CheckFileSizeLimit() const;
  // One attempt to put the report in place by the way decided; `again` when
  // an earlier attempt found the name changed. Never kWriteInPlace.
  Step PlaceOnce(bool again);
  // The new file, opened as temporary_fd_: kDone, kWriteInPlace where a
  // replacement's new file cannot be made (no permission, no free inode);
  // other errors fail (29, 112).
  Step MakeTemporary();
  // The new file without a name: 0, or the errno of the open.
  int OpenUnnamed(mode_t mode);
  // The new file under a hidden name, covered by the signal cover: 0, or the
  // errno of the last create.
  int OpenHidden(mode_t mode);
  // Tries fresh hidden names with `take(name)`, which names the new file and
  // returns 0 or its errno, while the name is taken (EEXIST), 100 at most:
  // 0 with the name in temporary_, else the last errno.
  template <class Take>
  int TakeHiddenName(Take take);
  // Links the new file under `name` in the folder: 0, or the errno.
  int LinkTemporary(const std::string& name) const;
  // The earlier file's owner, group, mode, ACLs, extended attributes and
  // attribute flags onto the new file `fd`: kDone, or kWriteInPlace where
  // the new file cannot take them all.
  Step CarryAttributes(int fd) const;
  // Makes, writes, flushes and names the new file over the target: kDone,
  // kNameChanged, or kWriteInPlace (the new file is left for
  // RemoveTemporary). Write failures as for CloseReport.
  Step ReplaceByRename();
  // Under a SignalHold: links the unnamed new file of a replacement under a
  // hidden name, then flushes it, so that the file reaches the disk with the
  // link it keeps through the rename. kDone, or kWriteInPlace where the
  // folder takes no new name; a failed flush removes the name again.
  Step LinkHiddenCopy();
  // Under a SignalHold: the new report takes the name, then is flushed with
  // its folder. kNameChanged where a file took the name meanwhile.
  Step LinkNewReport();
  // Under a SignalHold: renames the hidden name over the target when the
  // name still holds a file it may replace, else removes the hidden name.
  // kDone, kNameChanged, or kWriteInPlace where the folder refuses the
  // rename (a bind mount, a sticky folder).
  Step RenameOverTarget();
  // The rename itself: 0, or the errno. A new report's never replaces a
  // file (EEXIST), where the file system can tell.
  int RenameTemporary() const;
  // Closes the new file once it is in place.
  void CloseNewFile();
  // The new name is on disk before the run says it succeeded: the file again
  // (its link count changed with the name; vfat keeps a file's size and
  // place in the entry the rename gave it), then the folder.
  void FlushFileAndFolder();
  // The folder, or where it may not be read its whole file system.
  void FlushFolder();
  // Writes the report into the target under an exclusive lock, with signals
  // held from the first change to the flushed end: kDone or kNameChanged.
  Step WriteInPlace();
  // Room for the whole report in `fd` before anything of the earlier
  // contents (`old_size` bytes) changes, so that a full disk keeps them:
  // reserved where the file system can; else the part beyond the earlier
  // end is written first, where the report will have it, and taken back if
  // it does not fit. Returns the part still to be written from the start.
  std::string_view MakeRoom(int fd, off_t old_size) const;

  NewFileNaming naming_;
  Way way_ = Way::kNone;
  std::string path_;                  // as given
  int folder_fd_ = -1;                // the folder the kernel found for the path
  bool folder_readable_ = false;      // held open for reading (else by O_PATH)
  struct stat folder_ {};             // and what it is
  std::string name_;                  // the target's name in that folder
  int target_fd_ = -1;                // the target opened to write, when it exists
  bool named_ = false;                // the name existed when the way was decided
  struct stat link_ {};               // what the name held then, itself
  struct stat file_ {};               // and the file it led to (target_fd_)
  std::optional<FileIdentity> data_;  // the open data file, which the report may not be
  int temporary_fd_ = -1;             // kRename: the new file
  std::string temporary_;             // kRename: its name in the folder while it has one
  bool replaces_ = false;             // kRename: an earlier file is replaced
  bool through_link_ = false;         // kRename: a new file where the name's links end
  int end_folder_fd_ = -1;            // the folder they end in, when not the name's own
  bool end_folder_readable_ = false;  // held open for reading (else by O_PATH)
  struct stat end_folder_ {};         // and what it is
  std::string end_name_;              // the name they end at in it
  bool end_exists_ = false;           // which is there
  struct stat end_entry_ {};          // as lstat gives it
  std::string report_;                // a file's report, kept until CloseReport
};

// The real file system: a DataFile for the data, a ReportFile for the report.
// It remembers which file the data file it opened last is, and refuses a
// report of that file under any name.
class DiskFileSystem final : public FileSystem {
 public:
  explicit DiskFileSystem(NewFileNaming naming = NewFileNaming::kUnnamedWherePossible) : naming_(naming) {}

  std::unique_ptr<DataSource> OpenData(const std::string& path) override;
  std::unique_ptr<ReportSink> CreateReport(const std::string& path) override;

 private:
  NewFileNaming naming_;
  std::optional<FileIdentity> data_;  // the data file opened last
};

}  // namespace pairstat
