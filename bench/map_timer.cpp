// map_timer PROGRAM [ARGS...]
//
// Starts PROGRAM on the X display of $DISPLAY and prints, on one line, the
// milliseconds from just before the fork to the first top-level window that
// the X server maps, and the program's resident set then (kB, VmRSS). The
// program is then ended (SIGTERM). Exit status 1 when no window appears within
// 20 s or the program ends first.
#include <X11/Xlib.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill() is POSIX
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Waits for the first top-level window to be mapped and prints the time and
// the resident set: 0; the program ended first or took over 20 s: 1.
int WaitForMap(Display* display, pid_t child, std::chrono::steady_clock::time_point start) {
  const int fd = ConnectionNumber(display);
  while (true) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%.2f %ld\n", ms, ResidentKilobytes(child));
        return 0;
      }
    }
    if (waitpid(child, nullptr, WNOHANG) == child) {
      std::fputs("map_timer: the program ended before it mapped a window\n", stderr);
      return 1;
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
      std::fputs("map_timer: no window within 20 s\n", stderr);
      return 1;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval wait{0, 20000};
    select(fd + 1, &readable, nullptr, nullptr, &wait);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fputs("usage: map_timer PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("map_timer: no X display\n", stderr);
    return 2;
  }
  // Every window the server maps as a child of the root (a top-level window,
  // with or without a window manager's frame) is reported to us.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    close(ConnectionNumber(display));
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  const int status = WaitForMap(display, child, start);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
  return status;
}
