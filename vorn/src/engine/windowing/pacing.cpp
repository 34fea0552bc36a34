/*
 * Computes when to wake or draw from the arguments alone: nothing here sleeps or reads a clock, so
 * callers pass the time in. `retry` and `HiddenPace` count from that instant and leave their state
 * with the caller, while the timer functions turn seconds from an origin into instants through
 * `at`. An empty instant means there is no time to wake for.
 */
#include "vorn/src/engine/windowing/pacing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/src/fatal.h"

namespace vorn::window::pacing {

std::optional<Instant> retry(Missed kind, bool paced, Instant now, Duration& backoff) {
  switch (kind) {
    case Missed::Outdated:
    case Missed::Refused:
      return now + std::chrono::milliseconds(250);
    case Missed::Timeout:
      if (paced) return std::nullopt;
      return now + std::chrono::milliseconds(16);
    case Missed::Occluded:
      break;
  }
  // Only Occluded gets here and changes `backoff`. Starting at 250 ms the waits run 250, 500,
  // 1000, 2000, then 2000 ms again, because the wait is taken before the doubling.
  const Duration wait = std::clamp(backoff, kBackoffStart, kBackoffCap);
  if (backoff.count() > std::numeric_limits<Duration::rep>::max() / 2) vorn::fatal("overflow when multiplying duration by scalar");
  backoff = std::min(backoff * 2, kBackoffCap);
  return now + wait;
}

bool HiddenPace::changed(Instant now) {
  // `last` is only read here: the caller records the drawn frame, or later calls keep answering
  // true.
  const bool draw = !last || now >= *last + kInterval;
  due = !draw;
  return draw;
}

std::optional<Instant> HiddenPace::deadline() const {
  if (!due || !last) return std::nullopt;
  return *last + kInterval;
}

bool HiddenPace::take_due(Instant now) {
  if (!due || !last || now < *last + kInterval) return false;
  due = false;
  return true;
}

namespace {

// origin + seconds, or none when the seconds are negative, not a number, or too far for the clock.
std::optional<Instant> at(Instant origin, double seconds) {
  if (!(seconds >= 0)) return std::nullopt;
  const double ns = std::round(seconds * 1e9);
  // As a double the limit rounds up to 2^63, one past the largest count, so `>=` also rejects the
  // value the cast could not hold.
  if (ns >= double(std::numeric_limits<Duration::rep>::max())) return std::nullopt;
  const auto d = Duration(static_cast<Duration::rep>(ns));
  if (origin.time_since_epoch().count() > std::numeric_limits<Instant::rep>::max() - d.count()) return std::nullopt;
  return origin + d;
}

}  // namespace

std::optional<Instant> wall_wake_deadline(const TimerClock& clock) {
  if (!clock.origin) return std::nullopt;
  std::optional<double> first;
  if (!clock.timers.empty()) first = clock.timers.front();
  if (clock.pending && (!first || std::isless(*clock.pending, *first) || std::isnan(*first))) first = clock.pending;
  if (!first) return std::nullopt;
  return at(*clock.origin, *first);
}

std::optional<Instant> timer_deadline(const TimerClock& clock) {
  const std::optional<Instant> wake = wall_wake_deadline(clock);
  if (!wake) return std::nullopt;
  const std::optional<Instant> now = at(*clock.origin, clock.now);
  // With the clock at 1.000 s, a wake at 1.005 s moves to 1.016667 s. A clock that gives no
  // instant leaves the wake as it is.
  if (!now || now->time_since_epoch().count() > std::numeric_limits<Instant::rep>::max() - 16'667'000) return wake;
  return std::max(*wake, *now + Duration(16'667'000));
}

std::optional<double> display_hz(std::optional<Duration> link_period, bool capped, std::optional<uint32_t> monitor_mhz) {
  if (link_period) {
    Duration period = *link_period;
    if (capped) period = std::max(period, Duration(16'666'666));
    if (period.count() <= 0) return std::nullopt;
    return 1e9 / double(period.count());
  }
  if (!monitor_mhz || *monitor_mhz == 0) return std::nullopt;
  return double(*monitor_mhz) / 1000;
}

Duration frame_period(std::optional<uint32_t> monitor_mhz) {
  const std::optional<double> hz = display_hz(std::nullopt, false, monitor_mhz);
  // 59940 mHz gives 16683350 ns, the fraction cut off; a rate under 1 Hz falls back to 60 Hz.
  return Duration(int64_t(1e9 / (hz && *hz >= 1 ? *hz : 60.0)));
}

}  // namespace vorn::window::pacing
