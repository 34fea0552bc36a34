#pragma once
// Hands a link to the desktop's opener. The real launcher starts `xdg-open` with the link as its
// only argument (an argument list, never a shell line) and reaps it on a worker thread; tests put a
// recording launcher in its place.
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sys::native_ui {

class LinkLauncher {
 public:
  // Called on the reaping thread when the opener ran but reported failure.
  using Failed = std::function<void(std::string reason)>;
  virtual ~LinkLauncher() = default;
  // Starts the opener for `argument`; an error when it could not even start. `failed` may run later,
  // on another thread.
  virtual std::expected<void, std::string> launch(const std::string& argument, Failed failed) = 0;
};

// `xdg-open` found on PATH by posix_spawnp.
class SpawnLauncher final : public LinkLauncher {
 public:
  explicit SpawnLauncher(std::string program = "xdg-open") : program_(std::move(program)) {}
  std::expected<void, std::string> launch(const std::string& argument, Failed failed) override;

 private:
  std::string program_;
};

// Keeps every argument it is handed, in order; opens nothing.
class RecordingLauncher final : public LinkLauncher {
 public:
  std::expected<void, std::string> launch(const std::string& argument, Failed failed) override;
  std::vector<std::string> launched() const;
  // The next launches fail to start with this reason, or run and then report it, until cleared.
  void fail_start(std::string reason);
  void fail_after(std::string reason);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> launched_;
  std::string start_failure_, late_failure_;
};

// The process's launcher: the spawning one unless a test installed another. Returns the previous.
std::shared_ptr<LinkLauncher> link_launcher();
std::shared_ptr<LinkLauncher> set_link_launcher(std::shared_ptr<LinkLauncher> launcher);

}  // namespace sys::native_ui
