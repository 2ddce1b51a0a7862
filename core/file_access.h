#pragma once

#include <sys/types.h>

#include <array>
#include <string>

#include "core/data_file.h"
#include "core/report_writer.h"

namespace pairstat {

// The open data file. Paths are UTF-8 text, used whole.
class DataFile : public ByteSource {
 public:
  DataFile() = default;
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  ~DataFile();  // closes the file on every path out of a run

  // Opens for reading only. Failures: 2 no such file (its folder exists),
  // 3 a folder of the path is missing or not a folder, 4 too many open files,
  // 5 access denied or a folder, 6 an empty name, 206 a name too long,
  // 110 any other.
  void OpenData(const std::string& path);
  // Closes the file; a failure to close is a read error (30).
  void CloseData();

  std::ptrdiff_t Read(unsigned char* buffer, std::size_t size, int& error_code) override;

  // Device and inode of the open file, so that a report of the same file,
  // under any name, can be refused.
  bool IsOpen() const { return fd_ >= 0; }
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

 private:
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// The report file. It replaces an earlier file of its name only when it is
// complete: the bytes go to a new temporary file in the target's folder,
// which CloseReport flushes to disk and renames over the target. A run that
// ends before that removes the temporary file, so an earlier report stays as
// it was and nothing is left behind.
//
// A symbolic link is followed (the link stays; the file it points at gets the
// report). A replaced file keeps its permission bits. A target that is not a
// regular file (a device, a FIFO) is written directly, and so is an existing,
// writable file in a folder where no new file may be created.
class ReportFile : public ByteSink {
 public:
  ReportFile() = default;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile();  // an unfinished report: the temporary file is removed

  // Checks the target as a create would, then opens the file to write.
  // Failures: 3 a folder of the path is missing, 4 too many open files,
  // 5 access denied or a folder of that name, 6 an empty name, 32 the open
  // data file under any name, 112 disk full, 206 a name too long, 110 other.
  void CreateReport(const std::string& path, const DataFile& data);
  // Write failures: 112 disk full, 29 any other. Bytes for the temporary
  // file are gathered and written in large pieces, so a failure there may
  // surface at a later call, at the latest at CloseReport; a device or a
  // FIFO gets every piece at once.
  void Write(std::string_view bytes) override;
  // Flushes to disk and puts the report in place; only now is it complete.
  void CloseReport();

 private:
  void Discard();
  void WriteOut(std::string_view bytes);
  void WritePending();

  int fd_ = -1;
  std::array<char, 64 * 1024> pending_;
  std::size_t pending_size_ = 0;
  std::string target_;     // the file that gets the report, links resolved
  std::string temporary_;  // empty when writing the target directly
};

}  // namespace pairstat
