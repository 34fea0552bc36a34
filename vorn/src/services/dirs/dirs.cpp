/*
 * Works out the per-user base folders from two environment variables. from_env chooses the layout:
 * a root override goes to rooted_at, otherwise HOME goes to under_home, and config_base takes one
 * path from the result. The environment is read again on every call, so a change to it shows in
 * the next result.
 */
#include "vorn/src/services/dirs/dirs.h"

#include <cstdlib>
#include <string>

namespace vorn::dirs {
namespace {

// An environment variable's value; unset and empty count the same.
std::optional<std::string> dirs_env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  // Copied because a later change to the environment may overwrite the buffer getenv points to.
  return std::string(value);
}

}  // namespace

Bases Bases::rooted_at(const std::filesystem::path& root, std::optional<std::filesystem::path> home) {
  Bases bases;
  bases.config = root / "config";
  bases.data = root / "data";
  bases.cache = root / "cache";
  bases.state = root / "state";
  bases.logs = root / "logs";
  bases.home = std::move(home);
  bases.downloads = root / "downloads";
  bases.rooted = true;
  return bases;
}

Bases Bases::under_home(const std::filesystem::path& home) {
  const std::filesystem::path support = home / "Library" / "Application Support";
  Bases bases;
  bases.config = support;
  bases.data = support;
  bases.cache = home / "Library" / "Caches";
  bases.state = support;
  bases.logs = home / "Library" / "Logs";
  bases.home = home;
  bases.downloads = home / "Downloads";
  bases.rooted = false;
  return bases;
}

std::optional<Bases> Bases::from_env() {
  const std::optional<std::string> home = dirs_env_value("HOME");
  if (const std::optional<std::string> root = dirs_env_value("VORN_DIRS_ROOT")) {
    // With a root set, HOME only fills the home field and shapes no folder, so it may be absent.
    std::optional<std::filesystem::path> home_path;
    if (home) home_path = *home;
    return rooted_at(*root, std::move(home_path));
  }
  if (home) return under_home(*home);
  return std::nullopt;
}

std::optional<std::filesystem::path> config_base() {
  std::optional<Bases> bases = Bases::from_env();
  if (!bases) return std::nullopt;
  return bases->config;
}

}  // namespace vorn::dirs
