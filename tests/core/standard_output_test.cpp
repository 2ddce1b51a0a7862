/*
 * Runs whole reports through StandardOutputFiles, which wraps an in-memory file system and a
 * descriptor, to check that "-" reaches the descriptor and other names reach the wrapped files.
 * One test reads the output back through a pipe; the other uses descriptors that refuse writes and
 * expects file errors.
 */
#include "core/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "core/memory_files.h"
#include "tests/support/expect_failure.h"
#include "tests/support/run_callbacks.h"
#include "tests/support/test_deliverable.h"

namespace pairstat {
namespace {

using testing_support::FailureOf;
using testing_support::FileFailure;
using testing_support::kTestDeliverable;
using testing_support::QuietCallbacks;

// Everything a pipe's reader gets once the writing end is closed.
std::string Drain(int fd) {
  std::string bytes;
  char piece[4096];
  // Read returns 0 only after every writing end is closed; with one still open, this loop would
  // wait forever.
  for (ssize_t got; (got = read(fd, piece, sizeof piece)) > 0;) bytes.append(piece, static_cast<std::size_t>(got));
  return bytes;
}

TEST(StandardOutputFiles, DashIsTheDescriptorAndOtherNamesAreFiles) {
  MemoryFileSystem memory;
  memory.Put("data.txt", "h\r\nh\r\n0\r\n1 2\r\n3 4\r\n-1\r\n");
  memory.Put("bad.txt", "h\r\nh\r\n0\r\n1,5 2\r\n-1\r\n");
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  StandardOutputFiles files(memory, pipe_ends[1]);
  QuietCallbacks quiet;
  // This run to a named file gives the bytes that the piped report is compared with.
  pairstat::Run(kTestDeliverable, files, "data.txt", "report.txt", quiet);
  pairstat::Run(kTestDeliverable, files, "data.txt", "-", quiet);
  // Runs before the writing end closes, so any partial output from it would show up in the
  // comparison. Nothing reads the pipe until then, so the report has to fit in its buffer.
  EXPECT_EQ(FailureOf([&] { pairstat::Run(kTestDeliverable, files, "bad.txt", "-", quiet); }),
            FailureKind::kNotANumber);
  close(pipe_ends[1]);
  const std::string written = Drain(pipe_ends[0]);
  close(pipe_ends[0]);
  EXPECT_EQ(written, memory.File("report.txt")) << "one whole report, nothing of the failed run";
  EXPECT_EQ(memory.File("-"), "") << "no file named -";
}

TEST(StandardOutputFiles, AFailedWriteIsAFileError) {
  MemoryFileSystem memory;
  memory.Put("data.txt", "h\r\nh\r\n0\r\n1 2\r\n-1\r\n");
  QuietCallbacks quiet;
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  // Skips this half where /dev/full can't be opened; writes to that device fail as if the disk
  // were full.
  if (full >= 0) {
    StandardOutputFiles files(memory, full);
    EXPECT_EQ(FailureOf([&] { pairstat::Run(kTestDeliverable, files, "data.txt", "-", quiet); }),
              FileFailure(file_code::kDiskFull));
    close(full);
  }
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  // A write now raises SIGPIPE, and it returns an error to report only if that signal doesn't end
  // the process.
  close(pipe_ends[0]);  // the reader has left
  StandardOutputFiles files(memory, pipe_ends[1]);
  EXPECT_EQ(FailureOf([&] { pairstat::Run(kTestDeliverable, files, "data.txt", "-", quiet); }),
            FileFailure(file_code::kWriteFault));
  close(pipe_ends[1]);
}

}  // namespace
}  // namespace pairstat
