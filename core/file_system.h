#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pairstat {

// The one seam between a run and the files it reads and writes. The run
// opens the data file and creates the report only through a FileSystem:
// DiskFileSystem (core/file_access.h) is the real one, MemoryFileSystem
// (core/memory_files.h) its in-memory twin for tests, fuzzers and
// benchmarks, so that every caller goes through the same Run.

// Where data bytes come from.
class ByteSource {
 public:
  // Up to `size` bytes into `buffer`: how many were read, 0 at the end of the
  // file, or −1 with the file error code in `error_code`.
  virtual std::ptrdiff_t Read(unsigned char* buffer, std::size_t size, int& error_code) = 0;

 protected:
  ~ByteSource() = default;
};

// Where report bytes go. A failed write throws the RunFailure of its cause.
class ByteSink {
 public:
  virtual void Write(std::string_view bytes) = 0;

 protected:
  ~ByteSink() = default;
};

// The open data file. Dropping it closes it.
class DataSource : public ByteSource {
 public:
  virtual ~DataSource() = default;
  // Closes the file; a failure to close is a read error (30).
  virtual void CloseData() = 0;
  // Whether reading on to the end can only meet the end, never wait for a
  // writer: a regular file or one in memory, not a pipe or a terminal.
  virtual bool ReadingOnNeverWaits() const = 0;
};

// The report being written. Nothing of an earlier file of its name changes
// before CloseReport; dropping it unclosed leaves nothing of it behind.
class ReportSink : public ByteSink {
 public:
  virtual ~ReportSink() = default;
  // Puts the complete report in place; write failures as for Write.
  virtual void CloseReport() = 0;
};

// A file system remembers the data file it opened last, so that a report
// never goes over it.
class FileSystem {
 public:
  // Opens the data file for reading; the file failures of an open.
  virtual std::unique_ptr<DataSource> OpenData(const std::string& path) = 0;
  // Starts the report at `path`; the file failures of a create, 32 when
  // `path` is the data file this file system opened last.
  virtual std::unique_ptr<ReportSink> CreateReport(const std::string& path) = 0;

 protected:
  ~FileSystem() = default;
};

}  // namespace pairstat
