#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

namespace pairstat::testing_support {

// A fresh folder for each test, removed afterwards; open to every user so
// that a check can also run as an unprivileged one.
class TempFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "pairstat-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
  }
  void TearDown() override {
    // Folders a test closed must open again before they can be removed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
      if (!entry.is_symlink()) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
      }
    }
    std::filesystem::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The names in the folder, to show that nothing was left behind.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::filesystem::path dir_;
};

// Runs `body` in a child process and returns the complaint it returns, ""
// for none. The body is handed the descriptor its complaint goes to; it may
// move it (and set the variable) before it closes others.
inline std::string InChild(const std::function<std::string(int& complaint_fd)>& body) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    int out = pipe_fds[1];
    const std::string complaint = body(out);
    const bool written = write(out, complaint.data(), complaint.size()) >= 0;
    _exit(written ? 0 : 2);
  }
  close(pipe_fds[1]);
  std::string complaint;
  char buffer[256];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    complaint.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) complaint += " (the child did not finish)";
  return complaint;
}

// "" when `actual` is `expected`, else what happened instead: the complaint
// of a check that runs in a child process.
template <class T>
std::string Mismatch(const T& expected, const T& actual, const std::string& what) {
  if (expected == actual) return "";
  return what + ": expected " + testing::PrintToString(expected) + ", got " + testing::PrintToString(actual) + "; ";
}

// Makes this process the unprivileged user nobody, group nogroup, with no
// other group: root's own groups (0, 4 and the like) stay behind, so that a
// check as nobody passes only on what nobody may do. False if it cannot.
inline bool BecomeNobody() { return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0; }

// Runs `check` as nobody (BecomeNobody) in a child process when the tests
// run as root, who may read and write where users may not; as the caller
// otherwise.
inline std::string AsNobody(const std::function<std::string()>& check) {
  if (geteuid() != 0) return check();
  return InChild([&](int&) { return BecomeNobody() ? check() : "cannot become nobody"; });
}

}  // namespace pairstat::testing_support
