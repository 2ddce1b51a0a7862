#pragma once

#include <csignal>

#include <string>

namespace pairstat {

// The signal cover of an unfinished report: while the new file of a report
// has a hidden name in its folder, every signal whose ordinary effect ends
// the process first removes that name; and while a SignalHold lives, no
// signal is taken at all. The state is the process's own: one hidden name at
// a time.

// Puts the cover's handler, once for the process, on every ending signal
// that still has its ordinary effect (SIGHUP, SIGINT, SIGTERM, the faults,
// the real-time signals, 32 and 33 that the C library keeps for itself, and
// the rest); signals the program handles itself, or the C library does,
// stay theirs. A SignalHold does this itself where another thread may take
// a signal; the only thread needs no handler for what it holds off.
void InstallSignalCover();

// Holds off every catchable signal while it lives: this thread blocks them
// (32 and 33 too, through the kernel's own call: a set-ID change another
// thread makes meanwhile waits for the hold to end), and another thread that
// takes an ending signal only notes it. The first of those that came
// meanwhile is taken when the last hold ends. A hold
// that would start while another thread's signal is already ending the
// process waits for that end instead. A fault a thread met itself is never
// held.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t saved_;
};

// Under a SignalHold: `name` in the folder open as `folder` is the hidden
// name the handler removes (the name is cut at NAME_MAX bytes).
void CoverHiddenName(int folder, const std::string& name);
// Under a SignalHold: no hidden name is covered any more.
void UncoverHiddenName();

// Removes the covered hidden name of an unfinished report, if one exists;
// safe in a signal handler and on the way out of a process that cannot go
// on (no allocation).
void RemoveUnfinishedReport() noexcept;

}  // namespace pairstat
