/*
 * Gathers a report in memory and sends it to an open descriptor on closing, when the requested
 * name is "-"; other names go to the wrapped file system.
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
  // Ignoring the signal applies to the whole process and outlasts this object.
  explicit DescriptorReport(int fd) : fd_(fd) { std::signal(SIGPIPE, SIG_IGN); }

  void Write(std::string_view bytes) override { report_.append(bytes); }

  void CloseReport() override {
    std::string_view rest = report_;
    while (!rest.empty()) {
      const ssize_t put = write(fd_, rest.data(), rest.size());
      if (put < 0) {
        // Interrupted before any byte was written, so the same rest is tried again.
        if (errno == EINTR) continue;
        const bool full = errno == ENOSPC || errno == EDQUOT;
        throw RunFailure(FailureKind::kFile, full ? file_code::kDiskFull : file_code::kWriteFault);
      }
      // A write may take only part of the bytes; the loop goes on with what is left.
      rest.remove_prefix(static_cast<std::size_t>(put));
    }
  }

 private:
  int fd_;
  std::string report_;
};

}  // namespace

std::unique_ptr<ReportSink> StandardOutputFiles::CreateReport(const std::string& path) {
  if (path == "-") return std::make_unique<DescriptorReport>(fd_);
  return files_.CreateReport(path);
}

}  // namespace pairstat
