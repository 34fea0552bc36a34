#pragma once
// Programmatic window-frame changes: a spring carries the frame (x, y, width, height, in points)
// to its target, redirected without a jump when a new target arrives, and every frame set on
// the window sits on whole device pixels.
#include <array>
#include <optional>
#include <utility>

#include "vorn-motion/src/spring.h"

namespace vorn::window::frame {

using Rect = std::array<float, 4>;  // x, y, width, height

struct FrameAnim {
  double start = 0;  // seconds on the runtime's clock
  Rect from{};
  Rect velocity{};  // points a second
  Rect target{};
  double end = 0;
  std::optional<vorn_motion::spring::Spring> spring;  // none: a jump

  // The frame and its velocity at `t`: the target at rest from `end` on, or without a spring.
  std::pair<Rect, Rect> sample(double t) const;
  // An animation toward `target` from `current` (a running animation's sample at `t`, so it turns
  // without a jump, else `frame` at rest). Without a spring it jumps.
  static FrameAnim retarget(const std::optional<FrameAnim>& current, std::optional<vorn_motion::spring::Spring> spring,
                            const Rect& frame, const Rect& target, double t);
  // Someone else moved the window: the motion moves with it.
  void shift(float dx, float dy);
};

// Each side on whole device pixels at `scale`, halves away from zero.
Rect snap(const Rect& frame, float scale);

}  // namespace vorn::window::frame
