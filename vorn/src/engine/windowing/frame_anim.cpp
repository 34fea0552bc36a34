/*
 * Computes a moving window frame from a start state and a clock time, without stepping. retarget
 * samples the running animation and makes that position and velocity the start of the next one.
 */
#include "vorn/src/engine/windowing/frame_anim.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace vorn::window::frame {

namespace {
// Points from the target at which a frame counts as settled.
constexpr float kSettleTolerance = 0.25f;
}  // namespace

std::pair<Rect, Rect> FrameAnim::sample(double t) const {
  if (!spring || t >= end) return {target, Rect{}};
  const float elapsed = static_cast<float>(std::max(0.0, t - start));
  Rect value{}, speed{};
  for (size_t i = 0; i < 4; ++i) {
    // The spring runs on the distance to the target: from 100 to 300 it starts at -200 and decays
    // to 0.
    const auto [displacement, v] = spring->sample_motion(from[i] - target[i], velocity[i], elapsed);
    value[i] = target[i] + displacement;
    speed[i] = v;
  }
  return {value, speed};
}

FrameAnim FrameAnim::retarget(const std::optional<FrameAnim>& current, std::optional<vorn_motion::spring::Spring> spring,
                              const Rect& frame, const Rect& target, double t) {
  FrameAnim next;
  next.start = t;
  next.target = target;
  next.spring = spring;
  if (current) std::tie(next.from, next.velocity) = current->sample(t);
  else next.from = frame;
  // The slowest side sets the end; a jump leaves 0, so sample returns the target at once.
  double settle = 0;
  if (spring) {
    for (size_t i = 0; i < 4; ++i) {
      settle = std::max<double>(
          settle, spring->settling_duration_from(next.from[i], next.velocity[i], target[i], kSettleTolerance));
    }
  } else {
    next.velocity = Rect{};
  }
  next.end = t + std::max(0.0, settle);
  return next;
}

void FrameAnim::shift(float dx, float dy) {
  // Moving both ends equally keeps their difference, so the curve and its end time still hold.
  from[0] += dx;
  target[0] += dx;
  from[1] += dy;
  target[1] += dy;
}

Rect snap(const Rect& frame, float scale) {
  Rect out{};
  for (size_t i = 0; i < 4; ++i) out[i] = std::round(frame[i] * scale) / scale;
  return out;
}

}  // namespace vorn::window::frame
