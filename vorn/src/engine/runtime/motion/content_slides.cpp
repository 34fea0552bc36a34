#include "vorn/src/engine/runtime/motion/content_slides.h"

#include <algorithm>
#include <cmath>

#include "vorn-motion/src/spring_math.h"
#include "vorn/src/view/el/growth.h"

namespace vorn::runtime::content_slide {

namespace {

constexpr float kLeastGrowth = 0.015625f;
constexpr float kRestOffset = 0.0078125f;
constexpr float kRestSpeed = 0.5f;

// One spring sub-step of the offset toward 0: its new value and velocity.
void spring_toward_zero(const vorn_motion::spring::Spring& spring, float& offset, float& velocity) {
  if (offset == 0 && velocity == 0) return;
  const auto solution = vorn_motion::spring::solve(spring, offset, velocity);
  vorn_motion::spring::evaluate(solution.kind, solution.p, kSlideStep, offset, velocity);
}

}  // namespace

float ContentSlides::follow(NodeId node, NodeId row, const growth::GrowTrack& track, float shift) {
  float carried = 0;
  const auto old = std::ranges::find(items, node, &Slide::node);
  if (old != items.end()) {
    carried = old->offset;
    *old = items.back();
    items.pop_back();
  }
  const float e = shift + carried;
  const float remaining = track.target - track.current;
  // Only content moving against the growth is held back: the growth then brings it home.
  if (e * remaining < 0 && std::abs(remaining) > kLeastGrowth) {
    items.push_back({1, track.current, node, row, e, 0});
    return 0;
  }
  return e;
}

bool ContentSlides::step(NodeId row, const growth::GrowTrack& track, uint32_t substeps,
                         const vorn_motion::spring::Spring& spring) {
  const float dt = float(substeps) * kSlideStep;
  const float current = track.current, target = track.target;
  const float remaining = target - current;
  for (Slide& s : items) {
    if (s.row != row) continue;
    if (s.following) {
      const float delta = target - s.start;
      if (std::abs(delta) > kLeastGrowth && delta * s.offset < 0) {
        // The offset keeps the share of the growth still to come.
        const float ratio = std::clamp(remaining / delta, 0.0f, 1.0f);
        const float next = ratio * s.offset;
        if (dt > 0) s.velocity = (next - s.offset) / dt;
        s.offset = next;
        s.start = current;
        continue;
      }
      s.following = 0;  // the growth ended or turned: the spring takes over with this velocity
    }
    for (uint32_t k = 0; k < substeps; ++k) spring_toward_zero(spring, s.offset, s.velocity);
  }
  std::erase_if(items, [](const Slide& s) {
    const bool moving = std::abs(s.offset) > kRestOffset || (!s.following && std::abs(s.velocity) > kRestSpeed);
    return !moving;
  });
  return std::ranges::any_of(items, [&](const Slide& s) { return s.row == row; });
}

void ContentSlides::keep(std::span<const NodeId> rows) {
  std::erase_if(items, [&](const Slide& s) { return std::ranges::find(rows, s.row) == rows.end(); });
}

void ContentSlides::land(NodeId row) {
  std::erase_if(items, [&](const Slide& s) { return s.row == row; });
}

}  // namespace vorn::runtime::content_slide
