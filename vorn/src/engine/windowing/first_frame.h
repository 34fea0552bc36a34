#pragma once
// A new window is drawn off screen and shown once a frame of it has been presented, so it never
// shows empty; it counts as ready then, or a second after opening at the latest. A new surface
// also starts with one frame in flight and gets its full count once the window settles.
#include <chrono>
#include <cstdint>
#include <optional>

namespace vorn::window::win {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = std::chrono::nanoseconds;

struct FirstFrame {
  std::optional<Instant> check_at;  // the next check for a presented frame; none while no reveal waits
  Instant give_up_at{};             // the end of the wait, 2 s after it began
  std::optional<Instant> ready_at;  // ready then even without a presented frame
  bool presented = false;
  bool reveal_requested = false;
  bool ready = false;  // ready through a presented frame
  bool done = false;   // readiness announced

  static FirstFrame opened(Instant now);
  // Starts the wait; returns when it gives up.
  Instant prepare(Instant now);
  // True: show the window now. `busy`: the runtime has work to draw first; `shown`: it shows already.
  bool request_reveal(bool busy, bool shown, Instant now);
  // A first frame drawn off screen got no drawable: when to try again (none while the checks
  // poll anyway). `backoff` doubles, capped at 2 s.
  std::optional<Instant> missed(Instant now, Duration& backoff);
  // A frame that could not be drawn (covered or occluded) makes the window ready at once.
  void skipped(Instant now);
  bool ready_due(Instant now) const;
  std::optional<Instant> ready_deadline() const;
};

inline constexpr Duration kFirstFrameBackoff = std::chrono::milliseconds(16);

struct LaunchDrawables {
  bool done = false;
  uint32_t target_latency = 2;
  std::optional<Instant> since;

  // The drawable count to use from now on, once the window settled or a whole second passed
  // since the first call; none before, and none ever after.
  std::optional<uint32_t> settle(bool settled, Instant now);
};

}  // namespace vorn::window::win
