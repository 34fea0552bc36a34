/*
 * Measures the time between frames and builds per-frame records for a callback. FrameClock::step
 * moves last_ forward and splits the elapsed time in two; drawn, unchanged and skipped pass their
 * own times to report, which numbers the record and calls out.
 */
#include "vorn/src/services/frame_timing/clock.h"

#include <algorithm>

namespace vorn::frame {

namespace {
constexpr double MOST_STEP = 0.25;
constexpr double LAST_STEP = 1.0 / 120.0;

double ms_between(Instant from, Instant to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}
}  // namespace

namespace clock {

std::pair<double, double> FrameClock::step(Instant now, bool continuing) {
  // An instant before last_ counts as zero time, and the max below keeps the clock from moving
  // back.
  const double elapsed = now > last_ ? std::chrono::duration<double>(now - last_).count() : 0.0;
  last_ = std::max(last_, now);
  if (!continuing) return {0.0, LAST_STEP};
  // A 20 ms gap gives about 11.7 and 8.3 ms, a 5 ms gap gives 0 and 5 ms, and a 2 s gap counts as
  // 250 ms.
  const double dt = std::min(elapsed, MOST_STEP);
  const double last = std::min(dt, LAST_STEP);
  return {dt - last, last};
}

}  // namespace clock

namespace encoded {

FrameReports::FrameReports(ReportCallback callback, std::shared_ptr<const std::string> label,
                           std::function<Instant()> now)
    : callback_(std::move(callback)), label_(std::move(label)), now_(std::move(now)) {}

void FrameReports::report(ReportKind kind, Instant at, std::optional<Instant> target, std::optional<Timing> timing) {
  if (!callback_) return;
  FrameReport r;
  r.kind = kind;
  // Advances only when a callback is set, so the numbers it sees have no holes.
  r.sequence = sequence_++;
  r.at = at;
  r.target = target;
  r.refresh_rate = refresh_rate;
  if (timing) {
    r.started = timing->started;
    r.build_ms = timing->build_ms;
    r.encode_ms = timing->encode_ms;
  }
  r.label = label_;
  callback_(r);
}

void FrameReports::drawn(std::optional<Instant> at, std::optional<Instant> target, Instant started, double build_ms) {
  if (!callback_ || !at) return;
  // Encoding is what remains after building: 12 ms in total with 9 ms of building leaves 3 ms, and
  // never less than 0.
  const double total = std::max(ms_between(started, *at), 0.0);
  report(ReportKind::Drawn, *at, target, Timing{started, build_ms, std::max(0.0, total - build_ms)});
}

void FrameReports::unchanged(std::optional<Instant> target) {
  if (!callback_) return;
  report(ReportKind::Unchanged, now_(), target, std::nullopt);
}

void FrameReports::skipped() {
  if (!callback_) return;
  report(ReportKind::Skipped, now_(), std::nullopt, std::nullopt);
}

}  // namespace encoded

}  // namespace vorn::frame
