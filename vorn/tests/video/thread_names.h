#pragma once
// Whether a thread of this process carries a name, read from /proc.
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace vorn::testing
