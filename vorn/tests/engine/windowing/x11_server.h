#pragma once
// An X server for the tests that need one: Xvfb on a free display number of its own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vorn::test {

inline bool have_xvfb() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
    if (std::filesystem::exists(std::string(dir) + "/Xvfb")) return true;
  }
  return false;
}

// An Xvfb started for one test: it picks a free display number and writes it to a pipe.
class OwnServer {
 public:
  OwnServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset", nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~OwnServer() { stop(); }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The display DISPLAY names, else one of an Xvfb started into `own`; empty when neither exists.
inline std::string choose_display(std::optional<OwnServer>& own) {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) return display;
  if (!have_xvfb()) return {};
  own.emplace();
  return own->display();
}

}  // namespace vorn::test
