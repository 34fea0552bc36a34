#pragma once
// A scriptable desktop for tests and the Quick probe: windows, the PRIMARY selection, the
// clipboard, a target that fetches a paste after a delay, and a clock that only moves when the
// grab waits. Nothing sleeps for real.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "wrenly-app/src/grab.h"

namespace wrenly_app::grab::fake {

struct Window {
  uint32_t id = 0;
  std::string app;
  int32_t pid = 0;
};

// The scripted world; every field is guarded by `mutex` while sessions run.
struct World {
  std::mutex mutex;
  double now = 0;
  std::vector<Window> windows;
  std::optional<uint32_t> active;

  std::optional<uint32_t> primary_owner;
  std::vector<std::string> primary_targets{"UTF8_STRING"};
  std::string primary_text;
  bool primary_silent = false;  // the owner never answers

  std::vector<sys::pasteboard::Item> clipboard;
  bool clipboard_ours = false;
  bool clipboard_silent = false;  // its owner never answers: it cannot be saved
  size_t clipboard_extra_bytes = 0;  // counted as held beyond `clipboard`, for size limits

  // The target fetches the paste this long after Control+V reaches it; none: it never asks.
  std::optional<double> fetch_after;
  // Another application copies this at the given time.
  std::optional<double> later_copy_at;
  std::vector<sys::pasteboard::Item> later_copy;
  // Windows raised by activation stay in front unless this is set.
  bool activation_refused = false;

  // What happened.
  uint64_t served = 0;
  std::vector<std::pair<double, uint32_t>> pastes;  // (time, window that had the keyboard)
  std::optional<std::string> fetched;                // the text the target received
  std::optional<double> fetched_at;
  std::vector<std::pair<double, std::vector<sys::pasteboard::Item>>> writes;  // every write of ours

  // Runs the events due by `now`. Caller holds `mutex`.
  void advance();
};

class Session : public grab::Session {
 public:
  explicit Session(std::shared_ptr<World> world) : world_(std::move(world)) {}
  std::optional<FrontApp> active() override;
  std::optional<uint32_t> primary_owner() override;
  bool same_client(uint32_t a, uint32_t b) override;
  std::vector<std::string> primary_targets() override;
  std::optional<std::string> read_primary(size_t max_bytes) override;
  std::optional<std::vector<sys::pasteboard::Item>> snapshot(size_t max_bytes) override;
  bool write(std::vector<sys::pasteboard::Item> items) override;
  uint64_t served() override;
  bool ours() override;
  bool activate(uint32_t window) override;
  void post_paste() override;
  double now() override;
  void sleep(double seconds) override;

 private:
  std::shared_ptr<World> world_;
};

// A desktop over `world`, trusted as `trusted` says.
class Desktop : public SessionDesktop {
 public:
  Desktop(std::shared_ptr<World> world, bool trusted)
      : SessionDesktop([world] { return std::make_unique<Session>(world); }), trusted_(trusted) {}
  bool trusted() override { return trusted_; }

 private:
  bool trusted_;
};

// "Mail" (window 7, pid 4242) in front, holding `selected` in PRIMARY, a one-item clipboard.
std::shared_ptr<World> mail_with(std::string selected);

}  // namespace wrenly_app::grab::fake
