#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/file_system.h"

namespace pairstat {

// Faults a MemoryFileSystem plays, for every file it opens from then on.
struct MemoryFaults {
  std::size_t read_piece = SIZE_MAX;         // the most bytes one read hands out, as a pipe may
  std::size_t read_fails_after = SIZE_MAX;   // a read past this many data bytes fails (30)
  std::size_t write_fails_after = SIZE_MAX;  // a write past this many report bytes fails (112)
  bool close_data_fails = false;             // closing the data file fails (30)
};

// The in-memory twin of DiskFileSystem: the files are a map of path → bytes.
// Opening a missing path fails with 2, an empty one with 6; a report of the
// data file opened last with 32; a path given to FailOpen with its code. A
// report replaces its file only at CloseReport, so a run that fails leaves
// the files as they were.
// Example: Put("d", "h\r\nh\r\n0\r\n1 2\r\n-1\r\n"), a run from "d" to "r",
// then File("r") holds the report's bytes.
class MemoryFileSystem final : public FileSystem {
 public:
  explicit MemoryFileSystem(MemoryFaults faults = {}) : faults_(faults) {}

  void Put(const std::string& path, std::string bytes) { files_[path] = std::move(bytes); }
  // The bytes at `path`, "" when there is no such file.
  std::string File(const std::string& path) const;
  // The paths that hold a file, to show that nothing was left behind.
  std::vector<std::string> Paths() const;
  // Opening or creating `path` fails with file error `code`.
  void FailOpen(const std::string& path, int code) { refused_[path] = code; }
  // The size of each write to the last report created, in order.
  const std::vector<std::size_t>& WriteSizes() const { return write_sizes_; }

  std::unique_ptr<DataSource> OpenData(const std::string& path) override;
  std::unique_ptr<ReportSink> CreateReport(const std::string& path) override;

 private:
  class Data;
  class Report;
  void Refuse(const std::string& path) const;

  MemoryFaults faults_;
  std::map<std::string, std::string> files_;
  std::map<std::string, int> refused_;
  std::vector<std::size_t> write_sizes_;
  std::optional<std::string> data_path_;  // the data file opened last
};

}  // namespace pairstat
