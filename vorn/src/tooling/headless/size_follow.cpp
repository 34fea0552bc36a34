/*
 * Turns a window-size request into an animation and samples it as a viewport size. take clears the
 * runtime's pending request and starts or redirects the animation; at then reads it for a given
 * time and drops it at its end. Both work on anim_, which is empty while nothing moves.
 */
#include "vorn/src/tooling/headless/size_follow.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::tooling::headless {

SizeFollow::SizeFollow(std::array<float, 2> min_size, std::optional<std::array<float, 2>> max_size)
    : min_(min_size), max_(max_size) {}

void SizeFollow::take(runtime::Runtime& runtime, double start) {
  // The exchange empties the request even when it is dropped below, so it is not met again on the
  // next call.
  std::optional<runtime::frame::FrameRequest> asked = std::exchange(runtime.turn.latched.window_frame, std::nullopt);
  if (!asked || !asked->animate || !asked->size) return;
  std::array<float, 2> size = *asked->size;
  for (std::size_t axis = 0; axis < 2; ++axis) {
    if (!std::isnan(min_[axis])) size[axis] = std::max(size[axis], min_[axis]);
    // The maximum is applied last and wins over a larger minimum.
    if (max_ && !std::isnan((*max_)[axis])) size[axis] = std::min(size[axis], (*max_)[axis]);
  }
  const window::frame::Rect now{0, 0, runtime.window.viewport[0], runtime.window.viewport[1]};
  anim_ = window::frame::FrameAnim::retarget(anim_, asked->spring, now, {0, 0, size[0], size[1]}, start);
}

std::optional<std::array<float, 2>> SizeFollow::at(double t, std::array<float, 2> current, float scale) {
  if (!anim_) return std::nullopt;
  const window::frame::Rect sampled = window::frame::snap(anim_->sample(t).first, scale);
  // Sampled before the reset, so the call that reaches the end still returns the final size.
  if (t >= anim_->end) anim_.reset();
  const std::array<float, 2> size{std::max(sampled[2], 1.0f), std::max(sampled[3], 1.0f)};
  if (size == current) return std::nullopt;
  return size;
}

}  // namespace vorn::tooling::headless
