/*
 * Starts a desktop opener for a link and keeps the launcher that the process uses. SpawnLauncher
 * reports a failed start at once and a failed run later from a detached thread; RecordingLauncher
 * imitates both without starting anything. The shared launcher sits in one slot behind a mutex,
 * read by link_launcher and replaced by set_link_launcher.
 */
#include "sys/native_ui/link_launcher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace sys::native_ui {

std::expected<void, std::string> SpawnLauncher::launch(const std::string& argument, Failed failed) {
  // argv needs writable char pointers, so both strings are copied.
  std::string program = program_, arg = argument;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  // Returns the error number directly, so errno is not consulted.
  const int err = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (err != 0) return std::unexpected(program_ + ": " + std::strerror(err));
  // The opener may take a while (it can start a browser); waiting here would stall the frame.
  std::thread([pid, program = program_, failed = std::move(failed)] {
    int status = 0;
    pid_t got;
    // A signal can interrupt the wait, and without the retry the child would stay unreaped.
    do got = waitpid(pid, &status, 0);
    while (got < 0 && errno == EINTR);
    // Checked after waitpid, so the child is reaped even when no callback was given.
    if (got < 0 || !failed) return;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      failed(program + " exited with status " + std::to_string(WEXITSTATUS(status)));
    else if (WIFSIGNALED(status))
      failed(program + " ended by signal " + std::to_string(WTERMSIG(status)));
  }).detach();
  return {};
}

std::expected<void, std::string> RecordingLauncher::launch(const std::string& argument, Failed failed) {
  std::string late;
  {
    std::lock_guard lock(mutex_);
    if (!start_failure_.empty()) return std::unexpected(start_failure_);
    launched_.push_back(argument);
    late = late_failure_;
  }
  // Called outside the lock, so the callback may use this launcher again. It runs on the caller's
  // thread, before launch returns.
  if (!late.empty() && failed) failed(late);
  return {};
}

std::vector<std::string> RecordingLauncher::launched() const {
  std::lock_guard lock(mutex_);
  return launched_;
}
void RecordingLauncher::fail_start(std::string reason) {
  std::lock_guard lock(mutex_);
  start_failure_ = std::move(reason);
}
void RecordingLauncher::fail_after(std::string reason) {
  std::lock_guard lock(mutex_);
  late_failure_ = std::move(reason);
}

namespace {
std::mutex& launcher_mutex() {
  static std::mutex m;
  return m;
}
// Callers must hold launcher_mutex while they use the returned reference.
std::shared_ptr<LinkLauncher>& launcher_slot() {
  static std::shared_ptr<LinkLauncher> slot = std::make_shared<SpawnLauncher>();
  return slot;
}
}  // namespace

std::shared_ptr<LinkLauncher> link_launcher() {
  std::lock_guard lock(launcher_mutex());
  return launcher_slot();
}

std::shared_ptr<LinkLauncher> set_link_launcher(std::shared_ptr<LinkLauncher> launcher) {
  std::lock_guard lock(launcher_mutex());
  // Null restores the default launcher, so the slot is never empty.
  if (!launcher) launcher = std::make_shared<SpawnLauncher>();
  std::swap(launcher, launcher_slot());
  return launcher;
}

}  // namespace sys::native_ui
