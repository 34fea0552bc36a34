#include "vorn/src/runtime/motion/growth_step.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vorn/src/runtime/runtime.h"

namespace vorn::runtime {

motion::GrowthSteps motion::growth_steps(float dt, float carry) {
  const float t = dt + carry;
  const float whole = std::floor(t / kGrowthStep);
  uint32_t n = 0;
  if (whole > 0) n = whole >= float(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max() : uint32_t(whole);
  // A negative step would leave a negative carry that swallows the next frames' growth.
  float left = t - float(n) * kGrowthStep;
  if (!(left > 0)) left = 0;
  return {std::min(n, kMaxGrowthSteps), left};
}

// Moves the content slides of a stack's rows with the container's spring; true while one remains.
bool Runtime::step_slides(vorn_motion::props::NodeId container, types::Stack& stack, uint32_t substeps) {
  vorn_motion::spring::Spring spring = el::GrowthSpec{}.base_spring;
  if (const auto at = node_index.find(container); at != node_index.end() && at->second < nodes.size()) {
    const types::Node& n = nodes[at->second];
    if (n.cold.present() && n.cold->growth) spring = n.cold->growth->base_spring;
  }
  bool sliding = false;
  for (const vorn_motion::props::NodeId row : stack.rows) {
    const auto track = grow_tracks.find(row);
    if (track != grow_tracks.end()) sliding = stack.slides.step(row, track->second, substeps, spring) || sliding;
  }
  stack.slides.keep(stack.rows);
  return sliding;
}

bool Runtime::step_growth(float dt) {
  if (stacks.empty()) return false;
  const motion::GrowthSteps steps = motion::growth_steps(dt, growth_carry);
  growth_carry = steps.carry;
  // The rows of a stack and their tracks join with the growth service; a stack reports the
  // motion it last recorded. Content slides follow their rows' tracks.
  bool any = false;
  for (auto& [id, stack] : stacks) {
    if (!stack.slides.empty()) any = step_slides(id, stack, steps.run) || any;
    any = any || stack.moving;
  }
  return any;
}

}  // namespace vorn::runtime
