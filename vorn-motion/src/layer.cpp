/*
 * Builds the closed-form layer for one lane from its curve, starting displacement and velocity.
 * Displacement is measured from the target, so a motion ends as it reaches 0. start_with picks a
 * builder by the curve's tag, and a default layer stands for no motion.
 */
#include "vorn-motion/src/layer.h"

#include <algorithm>
#include <cmath>

#include "vorn-motion/src/math.h"
#include "vorn-motion/src/spring_math.h"

namespace vorn_motion::layer {
namespace {

Layer make(uint8_t kind, double start, float settle, std::array<float, 6> p) {
  Layer layer;
  layer.kind = kind;
  layer.start = start;
  layer.end = start + static_cast<double>(settle);
  layer.p = p;
  return layer;
}

// The starting offset follows from the velocity alone: v0 = 100 and k = 4 give a = -25, so the
// lane starts 25 short of its rest point.
Layer decay(float rate, double start, float v0, float eps_pos, float eps_vel) {
  const float k = std::max(rate, 0.001f);
  if (v0 == 0.0f) return {};
  const float a = -v0 / k;
  // The later of the times at which position and velocity decay to their tolerances.
  const float settle = std::max(std::log(std::fabs(a) / eps_pos), std::log(std::fabs(v0) / eps_vel)) / k;
  return make(kDecay, start, spring::limit_settle(settle), {a, k, 0, 0, 0, 0});
}

Layer timed(const curve::Timed& timed, double start, float x0, float v0) {
  const float d = timed.duration;
  if (!(d > 0.0f) || (x0 == 0.0f && v0 == 0.0f)) return {};
  Layer layer = make(kTimed, start, d, {x0, d, 1.0f / d, v0, 0, 0});
  layer.easing = timed.easing;
  return layer;
}

Layer arrive(const curve::Arrive& arrive, double start, float x0, float v0) {
  const float d = arrive.duration;
  // Unlike timed, zero x0 and v0 are not a shortcut here, since a nonzero end velocity still bends
  // the path.
  if (!(d > 0.0f)) return {};
  const float v1 = arrive.end_velocity;
  // Solves for displacement 0 and velocity v1 at d. With x0 = -10, d = 2 and no velocities, a =
  // 7.5 and b = -2.5: -10 + 30 - 20 = 0.
  const float a = (-3.0f * x0 - d * (2.0f * v0 + v1)) / (d * d);
  const float b = (2.0f * x0 + d * (v0 + v1)) / (d * d * d);
  return make(kArrive, start, d, {x0, v0, a, b, d, 0});
}

}  // namespace

Layer Layer::spring(const spring::Spring& spring, double start, float x0, float v0, float eps_pos, float eps_vel) {
  if (x0 == 0.0f && v0 == 0.0f) return {};
  const spring::Solution solution = spring::solve(spring, x0, v0);
  return make(solution.kind, start, spring::settle_time(solution, eps_pos, eps_vel), solution.p);
}

Layer Layer::start_with(const curve::Curve& curve, double start, float x0, float v0, float eps_pos, float eps_vel) {
  switch (curve.index()) {
    case 0: return spring(std::get<spring::Spring>(curve), start, x0, v0, eps_pos, eps_vel);
    case 1: return timed(std::get<curve::Timed>(curve), start, x0, v0);
    case 2: return decay(std::get<curve::Decay>(curve).rate, start, v0, eps_pos, eps_vel);
    case 4: return arrive(std::get<curve::Arrive>(curve), start, x0, v0);
    default: return {};  // Instant
  }
}

}  // namespace vorn_motion::layer
