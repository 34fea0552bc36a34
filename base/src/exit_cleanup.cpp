/*
 * Keeps a process-wide list of cleanup functions behind a mutex; a run takes the whole list out,
 * then calls the functions without the lock.
 */
#include "base/src/exit_cleanup.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace vorn {
namespace {

std::mutex& list_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<void (*)()>& list() {
  static std::vector<void (*)()> functions;
  return functions;
}

std::atomic<bool> running{false};

}  // namespace

void on_abrupt_exit(void (*cleanup)()) {
  std::lock_guard lock(list_mutex());
  auto& functions = list();
  if (std::find(functions.begin(), functions.end(), cleanup) == functions.end()) functions.push_back(cleanup);
}

void run_exit_cleanups() {
  if (running.exchange(true)) return;
  std::vector<void (*)()> functions;
  {
    // A stop raised while another thread registers must not wait forever on that thread.
    std::unique_lock lock(list_mutex(), std::try_to_lock);
    // The swap leaves the shared list empty, and calling outside the lock lets a cleanup register
    // another without deadlock. With the lock busy, nothing runs.
    if (lock.owns_lock()) functions.swap(list());
  }
  for (auto it = functions.rbegin(); it != functions.rend(); ++it) (*it)();
  running = false;
}

}  // namespace vorn
