/*
 * Keeps the timing of a new window's reveal and readiness as plain state, fed by the caller with
 * the current time. request_reveal opens one wait through prepare, and while check_at is set,
 * missed leaves retrying to those checks. LaunchDrawables separately gives out its drawable count
 * a single time.
 */
#include "vorn/src/engine/windowing/first_frame.h"

#include <algorithm>

namespace vorn::window::win {

namespace {
constexpr Duration kWait = std::chrono::seconds(2);
constexpr Duration kBackoffCap = std::chrono::seconds(2);
}  // namespace

FirstFrame FirstFrame::opened(Instant now) {
  FirstFrame f;
  f.ready_at = now + std::chrono::seconds(1);
  return f;
}

Instant FirstFrame::prepare(Instant now) {
  check_at = now;
  give_up_at = now + kWait;
  return give_up_at;
}

bool FirstFrame::request_reveal(bool busy, bool shown, Instant now) {
  if (shown) return true;
  // Work still to draw makes the presented frame stale: the reveal waits for the next one.
  if (busy) presented = false;
  else if (presented) return true;
  reveal_requested = true;
  // A wait already running keeps its deadline, so repeated requests cannot push give_up_at back.
  if (check_at) return false;
  prepare(now);
  return false;
}

std::optional<Instant> FirstFrame::missed(Instant now, Duration& backoff) {
  presented = false;
  if (check_at) return std::nullopt;
  // The delay is used before it doubles: starting at 16 ms, successive misses wait 16, 32, 64 ms.
  const Instant at = now + backoff;
  backoff = std::min(backoff * 2, kBackoffCap);
  return at;
}

void FirstFrame::skipped(Instant now) {
  if (done) return;
  ready_at = ready_at ? std::min(*ready_at, now) : now;
}

bool FirstFrame::ready_due(Instant now) const { return !done && ready_at && now >= *ready_at; }

std::optional<Instant> FirstFrame::ready_deadline() const {
  if (done) return std::nullopt;
  return ready_at;
}

std::optional<uint32_t> LaunchDrawables::settle(bool settled, Instant now) {
  if (done) return std::nullopt;
  if (!since) since = now;
  // Whole seconds truncate, so 999 ms still counts as 0.
  const auto whole_seconds = now > *since ? std::chrono::duration_cast<std::chrono::seconds>(now - *since).count() : 0;
  if (!settled && whole_seconds == 0) return std::nullopt;
  done = true;
  return target_latency;
}

}  // namespace vorn::window::win
