/*
 * Keeps files as strings in one map, so a run can read data and store its report without a disk,
 * with faults and refusals raised on demand. Opening a source or report first passes the refusal
 * check. A source then reads its own copy of the bytes, while a report gathers its text privately
 * and enters the map only when closed.
 */
#include "core/memory_files.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/run_failure.h"

namespace pairstat {

class MemoryFileSystem::Data final : public DataSource {
 public:
  // The faults stay a reference into the file system, which must therefore outlive this source.
  Data(std::string bytes, const MemoryFaults& faults) : bytes_(std::move(bytes)), faults_(faults) {}

  std::ptrdiff_t Read(unsigned char* buffer, std::size_t size, int& error_code) override {
    // Tested before the end of the data, so a limit equal to the file's length fails the read that
    // would have returned 0.
    if (pos_ >= faults_.read_fails_after) {
      error_code = file_code::kReadFault;
      return -1;
    }
    // With 10 bytes, pieces of 4 and a limit of 6, large reads give 4, then 2, then −1.
    const std::size_t count =
        std::min({size, faults_.read_piece, bytes_.size() - pos_, faults_.read_fails_after - pos_});
    if (count > 0) std::memcpy(buffer, bytes_.data() + pos_, count);
    pos_ += count;
    return static_cast<std::ptrdiff_t>(count);
  }
  void CloseData() override {
    if (faults_.close_data_fails) throw RunFailure(FailureKind::kFile, file_code::kReadFault);
  }
  bool ReadingOnNeverWaits() const override { return true; }

 private:
  std::string bytes_;
  const MemoryFaults& faults_;
  std::size_t pos_ = 0;
};

class MemoryFileSystem::Report final : public ReportSink {
 public:
  Report(MemoryFileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}

  void Write(std::string_view bytes) override {
    // A write that would pass the limit is refused whole; reaching it exactly is accepted.
    if (bytes_.size() + bytes.size() > files_.faults_.write_fails_after) {
      throw RunFailure(FailureKind::kFile, file_code::kDiskFull);
    }
    files_.write_sizes_.push_back(bytes.size());
    bytes_.append(bytes);
  }
  void CloseReport() override { files_.files_[path_] = std::move(bytes_); }

 private:
  MemoryFileSystem& files_;
  std::string path_;
  std::string bytes_;
};

std::string MemoryFileSystem::File(const std::string& path) const {
  const auto found = files_.find(path);
  return found == files_.end() ? std::string() : found->second;
}

std::vector<std::string> MemoryFileSystem::Paths() const {
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : files_) paths.push_back(path);
  return paths;
}

void MemoryFileSystem::Refuse(const std::string& path) const {
  if (path.empty()) throw RunFailure(FailureKind::kFile, file_code::kNoStandardHandle);
  const auto refused = refused_.find(path);
  if (refused != refused_.end()) throw RunFailure(FailureKind::kFile, refused->second);
}

std::unique_ptr<DataSource> MemoryFileSystem::OpenData(const std::string& path) {
  Refuse(path);
  const auto found = files_.find(path);
  if (found == files_.end()) throw RunFailure(FailureKind::kFile, file_code::kNotFound);
  // CloseData leaves this path set, so a report to it is refused even after reading ends.
  data_path_ = path;
  return std::make_unique<Data>(found->second, faults_);
}

std::unique_ptr<ReportSink> MemoryFileSystem::CreateReport(const std::string& path) {
  Refuse(path);
  if (path == data_path_) {
    throw RunFailure(FailureKind::kFile, file_code::kSharingViolation);
  }
  write_sizes_.clear();
  return std::make_unique<Report>(*this, path);
}

}  // namespace pairstat
