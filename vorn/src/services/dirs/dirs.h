#pragma once
// The framework's standard per-user folders. Nothing here creates a folder or checks that one
// exists: callers that write create what they need on their own path.
#include <filesystem>
#include <optional>

namespace vorn::dirs {

struct Bases {
  std::filesystem::path config, data, cache, state, logs;
  std::optional<std::filesystem::path> home;
  std::filesystem::path downloads;
  bool rooted = false;

  // Every folder under one root, each by its own name; `home` is kept as given.
  static Bases rooted_at(const std::filesystem::path& root, std::optional<std::filesystem::path> home);
  // The folders under a home folder, where config, data and state share one folder.
  static Bases under_home(const std::filesystem::path& home);
  // From VORN_DIRS_ROOT (when set and not empty), else HOME (when set and not empty), else none.
  static std::optional<Bases> from_env();
};

// The config folder of the standard folders, or none when neither a root nor HOME is set.
std::optional<std::filesystem::path> config_base();

}  // namespace vorn::dirs
