#pragma once
// Paces a window's frames to its display: the display link's thread stores the time of the next
// vertical blank and wakes the event loop once; the frame road asks for the frame's target time,
// accepted only in the future and at least three quarters of a frame after the previous one.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "sys/vblank/vblank.h"
#include "vorn/src/services/frame_timing/clock.h"
#include "vorn/src/services/frame_timing/surface_stats.h"

namespace vorn::frame_timing::display_link {

using frame::Instant;

// Shared with the display link's thread.
struct Callback {
  std::function<void()> waker;
  std::atomic<std::uint64_t> pending{0};  // host time of the next blank; 0: none
  // Written by the link's thread, read by the main thread.
  std::atomic<std::uint64_t> period{vblank::DEFAULT_PERIOD_NS};
  double frequency = 1e9;  // host ticks a second
};

// The display link's output callback.
int tick(const vblank::TimeStamp& stamp, void* callback);

struct Ready {
  Instant target;
};
struct NoTarget {};
struct Wait {};
using NextFrame = std::variant<Ready, NoTarget, Wait>;

class DisplayLink {
 public:
  // None when no link could be made (the failure is printed once until a creation succeeds).
  static std::unique_ptr<DisplayLink> create(std::optional<std::uint32_t> display, std::function<void()> waker);
  // As create, but none without asking when the last failure is less than a second old.
  static std::unique_ptr<DisplayLink> retry(std::optional<std::uint32_t> display, std::function<void()> waker);
  ~DisplayLink();
  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

  bool start();
  void stop();
  void update_display(std::optional<std::uint32_t> display);
  NextFrame next_frame();
  double refresh_hz() const;
  Instant tick_after(Instant t) const { return t + std::chrono::nanoseconds(effective_period()); }
  bool defers_start(Instant now) const;

  bool running() const { return running_; }
  bool capped() const { return capped_; }
  std::optional<Instant> last_present;
  std::optional<Instant> last_target;
  const Callback& callback() const { return *callback_; }

 private:
  DisplayLink() = default;
  std::uint64_t effective_period() const;
  bool start_link();

  vblank::Link* link_ = nullptr;
  std::unique_ptr<Callback> callback_;
  std::optional<std::uint32_t> display_;
  bool capped_ = false;
  bool running_ = false;
  bool start_failure_printed_ = false;
};

// Low Power Mode caps a built-in display at 60 Hz.
bool low_power_caps(std::optional<std::uint32_t> display);

// How the window is paced, with the last creation failure's code (0 without one).
std::pair<frame::surface_stats::Pacing, std::int32_t> pacing(const DisplayLink* link, bool asked);

// Forgets the process-wide creation failure (for tests).
void reset_failures();

}  // namespace vorn::frame_timing::display_link
