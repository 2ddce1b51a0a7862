/*
 * Gathers a report named "-" in memory and writes it to a descriptor on close; other names go to
 * the wrapped file system.
 */
#include "core/standard_output.h"

#include <cerrno>
#include <csignal>
#include <string_view>

#include "core/run_failure.h"

namespace pairstat {
namespace {

class DescriptorReport final : public ReportSink {
 public:
  explicit DescriptorReport(int fd) : fd_(fd) {}

  void Write(std::string_view bytes) override { report_.append(bytes); }

  void CloseReport() override { WriteAll(fd_, report_); }

 private:
  int fd_;
  std::string report_;
};

}  // namespace

void WriteAll(int fd, std::string_view bytes) {
  // Stays in force process-wide; under the default action a closed pipe would end the process
  // before errno is read.
  std::signal(SIGPIPE, SIG_IGN);
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    // Zero fails too, since retrying could loop forever; errno has meaning only below zero.
    if (put <= 0) {
      const bool full = put < 0 && (errno == ENOSPC || errno == EDQUOT);
      throw RunFailure(FailureKind::kFile, full ? file_code::kDiskFull : file_code::kWriteFault);
    }
    // Writes may be short: 4 of 10 bytes taken leaves 6 for the next pass.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

std::unique_ptr<ReportSink> StandardOutputFiles::CreateReport(const std::string& path) {
  if (path == "-") return std::make_unique<DescriptorReport>(fd_);
  return files_.CreateReport(path);
}

}  // namespace pairstat
