#pragma once

#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/file_system.h"

namespace pairstat {

// Writes all of `bytes` to the descriptor `fd`, going on after an
// interruption; a failed write is the file error 112 for a full disk and 29
// for any other (SIGPIPE is ignored first, so a reader that left is such an
// error).
void WriteAll(int fd, std::string_view bytes);

// The files of another file system, with the report name "-" standing for
// an open descriptor (standard output) instead of a file of that name. The
// report goes there whole at CloseReport (WriteAll), so a run that fails
// writes nothing of it.
class StandardOutputFiles final : public FileSystem {
 public:
  explicit StandardOutputFiles(FileSystem& files, int fd = STDOUT_FILENO) : files_(files), fd_(fd) {}

  std::unique_ptr<DataSource> OpenData(const std::string& path) override { return files_.OpenData(path); }
  std::unique_ptr<ReportSink> CreateReport(const std::string& path) override;

 private:
  FileSystem& files_;
  int fd_;
};

}  // namespace pairstat
