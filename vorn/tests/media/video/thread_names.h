#pragma once
// Whether a thread of this process carries a name, read from /proc.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace vorn::testing {

inline bool thread_named(const std::string& name) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm == name) return true;
  }
  return false;
}

// Waits (at most a second) until no thread carries the name: a player's threads end on their
// own once it is let go, closing their devices. Whether they did.
inline bool thread_ended(const std::string& name) {
  for (int i = 0; i < 100 && thread_named(name); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !thread_named(name);
}

}  // namespace vorn::testing
