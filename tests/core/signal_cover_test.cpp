#include "core/signal_cover.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace pairstat {
namespace {

volatile sig_atomic_t own_handler_ran = 0;
void OwnHandler(int) { own_handler_ran = 1; }

// In a fresh process, where the cover is not on yet: SIGUSR1 has a handler
// of the program's own and SIGHUP is ignored (as under nohup) when the cover
// goes on. Both stay so, SIGTERM gets the cover, and nothing stays blocked.
// 0 when all holds, else the number of the first check that failed.
int CheckCover(bool with_a_thread) {
  if (with_a_thread) std::thread([] {}).join();  // the process is no longer single-threaded
  signal(SIGUSR1, OwnHandler);
  signal(SIGHUP, SIG_IGN);
  InstallSignalCover();
  struct sigaction now {};
  if (sigaction(SIGUSR1, nullptr, &now) != 0 || now.sa_handler != OwnHandler) return 1;
  if (sigaction(SIGHUP, nullptr, &now) != 0 || now.sa_handler != SIG_IGN) return 2;
  if (sigaction(SIGTERM, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) == 0) return 3;
  sigset_t blocked;
  if (pthread_sigmask(SIG_SETMASK, nullptr, &blocked) != 0 || sigismember(&blocked, SIGTERM) == 1) return 4;
  raise(SIGHUP);
  raise(SIGUSR1);
  return own_handler_ran == 1 ? 0 : 5;
}

constexpr char kChildRole[] = "PAIRSTAT_SIGNAL_COVER_CHILD";

// The cover goes on in one call a signal where the process has one thread,
// and looks at each signal first where it has more; either way the signals
// the program handles or ignores stay its own.
TEST(SignalCover, LeavesTheSignalsTheProgramHandlesOrIgnores) {
  if (const char* role = std::getenv(kChildRole)) std::_Exit(CheckCover(std::strcmp(role, "thread") == 0));
  for (const char* role : {"alone", "thread"}) {
    SCOPED_TRACE(role);
    const pid_t child = fork();
    if (child == 0) {
      setenv(kChildRole, role, 1);
      execl("/proc/self/exe", "core_tests", "--gtest_filter=SignalCover.LeavesTheSignalsTheProgramHandlesOrIgnores",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "check " << WEXITSTATUS(status) << " failed";
  }
}

constexpr char kHoldRole[] = "PAIRSTAT_SIGNAL_HOLD_CHILD";

// In a fresh process, with or without another thread: a hidden name is
// covered, the signal is sent while a SignalHold lives, and the process
// says, on `out`, that it lived on to the hold's end. The signal is then
// taken with its ordinary effect, the hidden name removed first.
void HoldAndSend(int signal_number, bool with_a_thread, const char* hidden, int out) {
  int idle[2];
  if (with_a_thread && pipe(idle) == 0) {
    std::thread([fd = idle[0]] {
      char byte;
      while (read(fd, &byte, 1) != 0) {
      }
    }).detach();
  }
  InstallSignalCover();
  const int folder = open(std::filesystem::path(hidden).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  {
    const SignalHold hold;
    close(open(hidden, O_WRONLY | O_CREAT | O_EXCL, 0600));
    CoverHiddenName(folder, std::filesystem::path(hidden).filename().string());
    // Taken at once by another thread, if there is one, which only notes it.
    kill(getpid(), signal_number);
    if (write(out, "held", 4) != 4) std::_Exit(3);
  }
  // The signal ends the process when the hold ends; one that the C library
  // handles itself (33 with a thread, for its set-ID calls) leaves it going.
  {
    const SignalHold hold;
    unlink(hidden);
    UncoverHiddenName();
  }
  std::_Exit(0);
}

// Every catchable signal waits for a hold to end, 32 and 33 too (which the C
// library's own mask calls leave out), alone and with another thread; then
// it ends the process as it ordinarily would, with the hidden name gone.
TEST(SignalCover, HoldsEverySignalAndRemovesTheHiddenNameAtTheEnd) {
  if (const char* role = std::getenv(kHoldRole)) {
    int signal_number = 0;
    int with_a_thread = 0;
    int out = -1;
    char hidden[4096] = {};
    if (std::sscanf(role, "%d %d %d %4095s", &signal_number, &with_a_thread, &out, hidden) != 4) std::_Exit(4);
    HoldAndSend(signal_number, with_a_thread != 0, hidden, out);
  }
  std::string folder = (std::filesystem::temp_directory_path() / "pairstat-hold-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string hidden = folder + "/.pairstat-hold";
  for (const bool with_a_thread : {false, true}) {
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGABRT, 32, 33, SIGRTMIN, SIGRTMAX}) {
      SCOPED_TRACE(std::string(with_a_thread ? "with a thread" : "alone") + ", signal " +
                   std::to_string(signal_number));
      int said[2];
      ASSERT_EQ(pipe(said), 0);
      const pid_t child = fork();
      if (child == 0) {
        close(said[0]);
        const std::string role = std::to_string(signal_number) + " " + std::to_string(with_a_thread ? 1 : 0) + " " +
                                 std::to_string(said[1]) + " " + hidden;
        setenv(kHoldRole, role.c_str(), 1);
        execl("/proc/self/exe", "core_tests",
              "--gtest_filter=SignalCover.HoldsEverySignalAndRemovesTheHiddenNameAtTheEnd",
              static_cast<char*>(nullptr));
        _exit(127);
      }
      close(said[1]);
      char got[8] = {};
      const ssize_t size = read(said[0], got, sizeof got);
      close(said[0]);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_EQ(std::string(got, size > 0 ? static_cast<std::size_t>(size) : 0), "held")
          << "the signal was taken during the hold";
      const bool ended = WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
      const bool library_own = with_a_thread && signal_number == 33 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      EXPECT_TRUE(ended || library_own) << "status " << status;
      EXPECT_FALSE(std::filesystem::exists(hidden)) << "the hidden name was left";
      std::filesystem::remove(hidden);
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pairstat
