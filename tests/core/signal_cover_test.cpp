#include "core/signal_cover.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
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

}  // namespace
}  // namespace pairstat
