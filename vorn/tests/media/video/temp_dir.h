#pragma once
// A private folder under /tmp for one test's files, removed with everything in it afterwards.
#include <stdlib.h>

#include <filesystem>

namespace vorn::testing {

struct TempDir {
  std::filesystem::path dir;
  TempDir() {
    char pattern[] = "/tmp/vorn-media-XXXXXX";
    if (const char* made = ::mkdtemp(pattern)) dir = made;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

}  // namespace vorn::testing
