#include "core/signal_cover.h"

#include <fcntl.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace pairstat {
namespace {

// The signals whose ordinary effect ends the process. The faults (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE) are among them: sent by another process they end
// this one as any other does.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM, SIGUSR1,   SIGUSR2,
                                  SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGPWR,  SIGSTKFLT, SIGTRAP,
                                  SIGSYS,  SIGABRT, SIGSEGV,   SIGBUS,  SIGILL,  SIGFPE};

// The C library keeps the first real-time signals (32 and 33 on Linux) for
// itself: its sigprocmask and sigfillset leave them out and its sigaction
// refuses them, yet nothing catches them by default and either ends the
// process. They are held and covered through the kernel's own calls.
constexpr int kFirstRealTimeSignal = __SIGRTMIN;  // the kernel's SIGRTMIN, 32

// The kernel's signal set is _NSIG - 1 bits, in whole bytes.
constexpr std::size_t kKernelSetBytes = _NSIG / 8;

// Blocks every signal the kernel lets a thread block, the reserved ones
// included; the mask that was on goes to `saved`.
void BlockEverySignal(sigset_t& saved) {
  sigset_t all;
  std::memset(&all, 0xff, sizeof all);
  syscall(SYS_rt_sigprocmask, SIG_BLOCK, &all, &saved, kKernelSetBytes);
}

void RestoreSignalMask(const sigset_t& saved) {
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &saved, nullptr, kKernelSetBytes);
}

// A signal's action as the kernel keeps it (handler, flags, the C library's
// return trampoline, mask), copied whole and never looked into: its layout
// differs between architectures. All zero is the ordinary effect.
struct KernelAction {
  alignas(16) unsigned char bytes[64] = {};
  bool IsOrdinary() const {
    return std::all_of(std::begin(bytes), std::end(bytes), [](unsigned char b) { return b == 0; });
  }
};

bool GetKernelAction(int signal_number, KernelAction& action) {
  return syscall(SYS_rt_sigaction, signal_number, nullptr, action.bytes, kKernelSetBytes) == 0;
}

bool SetKernelAction(int signal_number, const KernelAction& action) {
  return syscall(SYS_rt_sigaction, signal_number, action.bytes, nullptr, kKernelSetBytes) == 0;
}

// Whether the C library refuses to deal with the signal itself.
bool IsReserved(int signal_number) { return signal_number >= kFirstRealTimeSignal && signal_number < SIGRTMIN; }

// The signals of the C library's own calls, then the reserved ones.
template <class Action, class ReservedAction>
void ForEachEndingSignal(Action action, ReservedAction reserved) {
  for (const int s : kEndingSignals) action(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) action(s);
  for (int s = kFirstRealTimeSignal; s < SIGRTMIN; ++s) reserved(s);
}

// Gives the signal its ordinary effect again.
void TakeOrdinaryEffect(int signal_number) {
  if (IsReserved(signal_number)) {
    SetKernelAction(signal_number, KernelAction{});
  } else {
    signal(signal_number, SIG_DFL);
  }
}

volatile sig_atomic_t covered = 0;  // a hidden name exists
int covered_folder = -1;
char covered_name[NAME_MAX + 1];

// How many SignalHolds live, or kEnding once a handler has begun to end the
// process: no hold starts after that, and no handler ends the process while
// one lives, so a hidden name made under a hold is gone again before any
// signal ends the process.
constexpr int kEnding = -1;
std::atomic<int> holds{0};
std::atomic<int> held_signal{0};  // the first ending signal that came meanwhile
static_assert(std::atomic<int>::is_always_lock_free, "taken in a signal handler");

// Whether the signal is a fault the thread met itself, not one sent to it.
bool IsOwnFault(int signal_number, const siginfo_t* info) {
  const bool fault = signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGILL ||
                     signal_number == SIGFPE || signal_number == SIGTRAP || signal_number == SIGSYS;
  return fault && info != nullptr && info->si_code > 0;
}

// Whether this handler may end the process now: no SignalHold lives, and
// none starts from now on.
bool ClaimTheEnd() {
  int none = 0;
  return holds.compare_exchange_strong(none, kEnding) || none == kEnding;
}

// Notes the signal for the holds that live: true when they take it (or an
// earlier one) as the last of them ends; false when they all ended before
// they saw it, and it is this handler's again.
bool NoteForTheHolds(int signal_number) {
  int none = 0;
  if (!held_signal.compare_exchange_strong(none, signal_number)) return true;
  if (holds.load() > 0) return true;
  return held_signal.exchange(0) == 0;  // 0: the last hold took it as it ended
}

// The handler of every covered signal. While a SignalHold lives (the signal
// came to another thread) the signal is noted and taken once the last hold
// ends; otherwise it removes the hidden name, if one exists, and lets the
// signal take its ordinary effect. No allocation here: this also runs on the
// way out of a run that ran out of memory.
void OnEndingSignal(int signal_number, siginfo_t* info, void*) {
  while (!IsOwnFault(signal_number, info) && !ClaimTheEnd()) {
    if (NoteForTheHolds(signal_number)) return;
  }
  RemoveUnfinishedReport();
  TakeOrdinaryEffect(signal_number);
  // Taken, with its ordinary effect, when the handler returns; the kernel's
  // call, as the C library's raise may refuse a reserved signal.
  syscall(SYS_tgkill, getpid(), gettid(), signal_number);
}

// Whether an action is the signal's ordinary effect, which the cover takes over.
bool IsOrdinary(const struct sigaction& action) {
  return action.sa_handler == SIG_DFL && (action.sa_flags & SA_SIGINFO) == 0;
}

}  // namespace

void InstallSignalCover() {
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction action {};
  action.sa_sigaction = OnEndingSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigfillset(&action.sa_mask);
  // The handler as the kernel keeps it, read back from a signal the C
  // library put it on, is what the reserved signals get.
  KernelAction covered_action;
  bool have_covered_action = false;
  const auto keep_covered_action = [&](int s) {
    if (!have_covered_action) have_covered_action = GetKernelAction(s, covered_action);
  };
  const auto cover_reserved = [&](int s) {
    KernelAction old;
    if (have_covered_action && GetKernelAction(s, old) && old.IsOrdinary()) SetKernelAction(s, covered_action);
  };
  if (__libc_single_threaded != 0) {
    // The only thread, with every signal blocked: one call a signal puts the
    // handler on and tells what was there, and a signal the program handles
    // or ignores gets its own action back before any signal can be taken.
    sigset_t saved;
    BlockEverySignal(saved);
    ForEachEndingSignal(
        [&](int s) {
          struct sigaction old {};
          if (sigaction(s, &action, &old) != 0) return;
          keep_covered_action(s);
          if (!IsOrdinary(old)) sigaction(s, &old, nullptr);
        },
        cover_reserved);
    RestoreSignalMask(saved);
    return;
  }
  // Another thread may take a signal at any moment: each is looked at first.
  ForEachEndingSignal(
      [&](int s) {
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) != 0 || !IsOrdinary(old) || sigaction(s, &action, nullptr) != 0) return;
        keep_covered_action(s);
      },
      cover_reserved);
}

SignalHold::SignalHold() {
  // The only thread takes no signal while it holds them, and a fault it meets
  // meanwhile ends it with no handler run: the cover is for a hidden name
  // that outlives a hold, or for other threads, and is put on then.
  if (__libc_single_threaded == 0) InstallSignalCover();
  BlockEverySignal(saved_);
  int count = holds.load();
  do {
    // Another thread's handler is ending the process: nothing more happens
    // here, and the end comes with it.
    while (count == kEnding) pause();
  } while (!holds.compare_exchange_weak(count, count + 1));
}

SignalHold::~SignalHold() {
  const int held = holds.fetch_sub(1) == 1 ? held_signal.exchange(0) : 0;
  RestoreSignalMask(saved_);
  if (held != 0) kill(getpid(), held);
}

void CoverHiddenName(int folder, const std::string& name) {
  const std::size_t size = std::min(name.size(), sizeof covered_name - 1);
  name.copy(covered_name, size);
  covered_name[size] = '\0';
  covered_folder = folder;
  covered = 1;
}

void UncoverHiddenName() { covered = 0; }

void RemoveUnfinishedReport() noexcept {
  if (covered) unlinkat(covered_folder, covered_name, 0);
  covered = 0;
}

}  // namespace pairstat
