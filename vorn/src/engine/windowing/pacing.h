#pragma once
// When a window draws again: the loop wake its runtime's timers ask for, the pace of a window
// that is not on screen, the retry after a frame that got no drawable, and the refresh rate a
// window reports.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace vorn::window::pacing {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = std::chrono::nanoseconds;

// Why an acquire produced no drawable.
enum class Missed : uint8_t {
  Occluded = 0,  // not visible on screen
  Timeout = 1,   // no drawable in time, or a failure not listed here
  Outdated = 2,  // out of date or lost; reconfigured
  Refused = 3,   // reconfiguring failed
};

inline constexpr Duration kBackoffStart = std::chrono::milliseconds(250);
inline constexpr Duration kBackoffCap = std::chrono::seconds(2);

// When to try drawing again after a miss: `paced` says the window's display link runs (it will
// tick again by itself). An occluded window backs off, doubling `backoff` up to 2 s.
std::optional<Instant> retry(Missed kind, bool paced, Instant now, Duration& backoff);

// A window that exists but is not shown redraws at most every 250 ms.
struct HiddenPace {
  std::optional<Instant> last;  // the last frame drawn while not shown
  bool due = false;             // a redraw was put off and is owed

  static constexpr Duration kInterval = std::chrono::milliseconds(250);

  // True: draw now. False: the redraw is owed.
  bool changed(Instant now);
  std::optional<Instant> deadline() const;
  // True (and no longer owed) once an owed redraw's time has come.
  bool take_due(Instant now);
};

// The runtime's timer clock as the pacing reads it: its origin, current time and wakes, in
// seconds from the origin.
struct TimerClock {
  std::optional<Instant> origin;
  double now = 0;
  std::span<const double> timers;  // sorted
  std::optional<double> pending;
};

// The earliest wake the runtime asked for, as an instant; none without an origin or a wake, or
// when the time cannot be an instant.
std::optional<Instant> wall_wake_deadline(const TimerClock& clock);
// The same, but never sooner than 16.667 ms after the runtime's clock.
std::optional<Instant> timer_deadline(const TimerClock& clock);

// The refresh rate a window reports: from its display link's frame period when it has one (a
// capped link counts periods under 16 666 666 ns as that), else from its monitor's millihertz.
std::optional<double> display_hz(std::optional<Duration> link_period, bool capped, std::optional<uint32_t> monitor_mhz);

// How often a window draws while something moves: once a refresh of its monitor, 60 times a
// second when the monitor does not say.
Duration frame_period(std::optional<uint32_t> monitor_mhz);

}  // namespace vorn::window::pacing
