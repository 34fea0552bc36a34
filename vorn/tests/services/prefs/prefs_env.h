#pragma once
// Test helpers for preference files: a scratch folder, environment variables set for a scope,
// and whole-file reads and writes.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "vorn/tests/services/gpu_backend/env_guard.h"
#include "vorn/tests/media/video/temp_dir.h"

namespace vorn::prefs_test {

using EnvGuard = gpu::testing::EnvGuard;
using TempDir = vorn::testing::TempDir;

inline std::string read_file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates the folders on the way.
inline void write_file_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace vorn::prefs_test
