/* The cheapest durable replacement of a file, the yardstick pairstat's whole
 * run is measured against on disk (bench/process_ratio.py):
 *
 *   durable_floor DATA TARGET
 *
 * reads DATA whole, writes 43 KB (a 999-pair report's size) into a file
 * without a name (O_TMPFILE) in TARGET's folder, flushes it, links it under a
 * hidden name, renames that over TARGET and flushes the folder, so that after
 * a crash TARGET holds the old bytes or the new ones, each complete. Nothing
 * else: no formatting, no attributes, no locking, no fallback where the file
 * system lacks O_TMPFILE (it then fails). Exits 0 on success, 1 with the
 * failing step on standard error.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kReportSize = 43000 };

static char data[1 << 20];
static char report[kReportSize];

static int Fail(const char* step) {
  fprintf(stderr, "durable_floor: %s: %s\n", step, strerror(errno));
  return 1;
}

/* DATA's bytes, again and again, fill the report, so that its bytes come
 * from the file; copied in blocks, as a program that composes a report
 * would. Returns 0, or 1 after saying which step failed. */
static int ComposeFrom(const char* path) {
  int in = open(path, O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail("open the data");
  ssize_t got;
  size_t size = 0;
  while ((got = read(in, data + size, sizeof data - size)) > 0) size += (size_t)got;
  if (got < 0) return Fail("read the data");
  close(in);
  for (size_t done = 0; done < sizeof report;) {
    size_t block = size < sizeof report - done ? size : sizeof report - done;
    if (block == 0) {
      memset(report + done, ' ', sizeof report - done);
      break;
    }
    memcpy(report + done, data, block);
    done += block;
  }
  return 0;
}

/* The folder of `target` (everything up to its last '/') opened, or -1
 * after saying why. */
static int OpenFolderOf(const char* target) {
  char folder[4096];
  const char* slash = strrchr(target, '/');
  if (slash == NULL) {
    strcpy(folder, ".");
  } else {
    size_t length = (size_t)(slash - target);
    if (length >= sizeof folder) {
      Fail("folder name");
      return -1;
    }
    memcpy(folder, target, length);
    folder[length == 0 ? 1 : length] = '\0';
    if (length == 0) folder[0] = '/';
  }
  int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) Fail("open the folder");
  return dir;
}

/* The report written into a file without a name in `dir`, flushed, linked
 * under a hidden name and renamed over `base`; then the folder flushed. */
static int ReplaceDurably(int dir, const char* base) {
  int out = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (out < 0) return Fail("O_TMPFILE");
  for (size_t done = 0; done < sizeof report;) {
    ssize_t put = write(out, report + done, sizeof report - done);
    if (put < 0) return Fail("write");
    done += (size_t)put;
  }
  if (fsync(out) != 0) return Fail("fsync the file");

  char through_proc[64];
  snprintf(through_proc, sizeof through_proc, "/proc/self/fd/%d", out);
  char hidden[64];
  snprintf(hidden, sizeof hidden, ".durable-floor-%ld", (long)getpid());
  if (linkat(AT_FDCWD, through_proc, dir, hidden, AT_SYMLINK_FOLLOW) != 0) return Fail("link");
  if (renameat(dir, hidden, dir, base) != 0) {
    int saved = errno;
    unlinkat(dir, hidden, 0);
    errno = saved;
    return Fail("rename");
  }
  if (close(out) != 0) return Fail("close");
  if (fsync(dir) != 0) return Fail("fsync the folder");
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: durable_floor DATA TARGET\n");
    return 2;
  }
  const char* target = argv[2];
  if (ComposeFrom(argv[1]) != 0) return 1;
  int dir = OpenFolderOf(target);
  if (dir < 0) return 1;
  const char* slash = strrchr(target, '/');
  int failed = ReplaceDurably(dir, slash == NULL ? target : slash + 1);
  close(dir);
  return failed;
}
