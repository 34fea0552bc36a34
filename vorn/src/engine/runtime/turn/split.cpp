// Cutting a frame's interval into sub-steps: on virtual time every due wake gets a frame of its
// own, and input that arrived before the frame is dispatched only in the last step, after every
// timer of the interval fired.
#include <cmath>
#include <compare>
#include <optional>
#include <utility>

#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

namespace {

// Sub-steps are never shorter than this (a decimal, not a sixtieth).
constexpr double kShortestStep = 0.016667;

// An interval the clock can move by: NaN, infinite and negative parts would move `now` to NaN or
// backwards, so they count as no time at all.
double usable(double interval) { return std::isfinite(interval) && interval > 0 ? interval : 0; }

// The earliest of the first wake and the motion target's due time (a tie goes to the wake).
std::optional<double> next_wake(const Runtime& rt) {
  std::optional<double> next;
  if (!rt.clock.timers.empty()) next = rt.clock.timers.front();
  if (rt.clock.catch_up) {
    const double due = rt.clock.catch_up->first;
    if (!next || std::strong_order(due, *next) < 0) next = due;
  }
  return next;
}

}  // namespace

bool Runtime::frame_split(double pre, double post) {
  pre = usable(pre);
  post = usable(post);
  if (clock.start) return frame_step(pre + post, pre, post);

  const double target = clock.now + pre + post;
  // max ignoring a NaN operand, as fmax does.
  const auto limit_after = [&](double wake) { return std::fmax(wake, clock.now + kShortestStep); };
  const std::optional<double> first = next_wake(*this);
  if (!first || !(target > limit_after(*first))) return frame_step(pre + post, pre, post);

  std::vector<action::Queued> held = std::exchange(frame_input.actions.entries, {});
  while (const std::optional<double> next = next_wake(*this)) {
    const double limit = limit_after(*next);
    if (!(target > limit)) break;
    const double d = limit - clock.now;
    const double p = std::fmin(d, pre);
    frame_step(d, p, d - p);
    pre -= p;
  }
  for (action::Queued& queued : held) frame_input.actions.push_queued(std::move(queued));

  const double d = target - clock.now;
  const double p = std::fmin(d, pre);
  return frame_step(d, p, d - p);
}

}  // namespace vorn::runtime
