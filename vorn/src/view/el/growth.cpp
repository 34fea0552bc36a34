/*
 * Moves an extent, `current`, toward `target` in fixed substeps, together with a lift that is a
 * straight line in `current` and an edge value that follows the remaining gap. The flags and spec
 * stored by set_kind decide which chase step runs, and retarget reads them too, so they must be
 * set before a new target. retarget, ride_up and hide_above redraw the lift line; step then only
 * moves the extent and the lift follows from it.
 */
#include "vorn/src/view/el/growth.h"

#include <algorithm>
#include <cmath>

#include "vorn-motion/src/layer.h"

namespace vorn::growth {

namespace {
constexpr float kRest = 1.0f / 128.0f;

// One substep of a spring from (position, velocity) toward `to`: the new position and velocity.
std::pair<float, float> spring_step(const vorn_motion::spring::Spring& spring, float from, float velocity, float to,
                                    float dt) {
  // The layer works in displacement from the goal, so going from 100 to 200 starts at -100, and
  // the goal is added back below.
  const auto layer = vorn_motion::layer::Layer::spring(spring, 0, from - to, velocity, 1e-5f, 1e-4f);
  const auto sample = layer.sample(dt);
  return {to + sample.displacement, sample.velocity};
}

float speed_cap(float gap, bool cap) {
  const float limit = gap > 240 ? 960.0f : 690.0f;
  // With `cap` set the result is 450 for either gap.
  return cap ? std::min(limit, 450.0f) : limit;
}
}  // namespace

void GrowTrack::spring_without_overshoot(const vorn_motion::spring::Spring& spring, float goal) {
  const float gap = goal - current;
  const auto [p, w] = spring_step(spring, current, velocity, goal, kStep);
  // The step that would pass the goal in the direction of travel lands on it.
  if ((gap >= 0 && p >= goal) || (gap <= 0 && p <= goal)) {
    current = goal;
    velocity = 0;
  } else {
    current = p;
    velocity = w;
  }
}

void GrowTrack::set_kind(bool kind_flag, bool distance_flag, const std::optional<TrackSpec>& spec) {
  kind = kind_flag;
  // Latches: once set, it stays until step finds the track at rest with `kind` off, so a growth
  // chase outlives the flag that began it.
  sticky_kind = sticky_kind || kind_flag;
  distance_mode = distance_flag;
  if (kind_flag || !spec) {
    has_spec = false;
    riding = false;
    spec_code = 0;
    ceiling = std::numeric_limits<float>::infinity();
    return;
  }
  spec_spring = spec->spring;
  spec_code = spec->code;
  spec_edge_max = spec->edge_max;
  has_spec = true;
  ceiling = spec->ceiling;
}

float GrowTrack::lift() const { return lift_active ? std::max(0.0f, lift_slope * current + lift_intercept) : 0.0f; }

bool GrowTrack::at_rest() const {
  return std::abs(current - target) <= kRest && std::abs(velocity) <= 0.5f && edge <= 0.01f;
}

void GrowTrack::retarget(float x) {
  if (std::abs(x - target) <= 0.0001f) return;
  // Read before `current` can jump to the ceiling below, since the lift depends on it.
  const float a = lift();
  // A retarget in mid-motion keeps the elapsed time, so the plain chase does not repeat its slow
  // start.
  if (at_rest()) motion_time = 0;
  if (kind) energy += 2 * std::max(x - target, 0.0f);
  target = x;
  distance = std::abs(x - current);
  riding = false;
  if (has_spec) {
    if (current > x && current > ceiling) {
      // Above the ceiling a shrink happens at once; it animates only below it.
      current = std::max(ceiling, x);
      distance = std::abs(x - current);
    } else if (current < x && x > ceiling) {
      // With the ceiling at 300, going from 100 to 500 animates to 300 only; step then jumps the
      // rest.
      riding = true;
      ride_goal = std::max(current, ceiling);
    }
  }
  lift_active = distance > 1.0f / 64 && a > 1.0f / 64;
  if (lift_active) {
    // Keep the lift's present value at the current extent and bring it to 0 at the target.
    lift_slope = -a / (x - current);
    // From 100 to 200 with a lift of 20, the slope is -0.2 and the intercept 40: 20 at 100, 0 at
    // 200.
    lift_intercept = x * a / (x - current);
  }
}

std::pair<float, float> GrowTrack::ride_up(float amount) {
  const float c = lift();
  const float goal = std::min(current + std::max(amount, 0.0f), target);
  const float d = goal - current;
  if (d > 1.0f / 64) {
    // Makes extent plus lift equal the target at the ride's end. From 100 toward 200 by 40 with no
    // lift, the slope is 1.5 and the intercept -150, so at 140 the lift is 60.
    lift_slope = (target - goal - c) / d;
    lift_intercept = c - current * lift_slope;
  } else {
    lift_slope = 0;
    lift_intercept = target - goal;
  }
  lift_active = true;
  riding = true;
  ride_goal = goal;
  distance = d;
  return {d, lift_slope};
}

float GrowTrack::hide_above(float amount) {
  const float previous_lift = lift();
  const float previous_current = current;
  const float hidden = std::max(0.0f, std::min(amount, current - target));
  current -= hidden;
  distance = std::abs(target - current);
  // The lift grows by exactly what the extent loses.
  lift_active = true;
  // Slope -1 keeps extent plus lift constant; step also tests for this exact value to keep the
  // edge closed.
  lift_slope = -1;
  lift_intercept = previous_lift + previous_current;
  return hidden;
}

void GrowTrack::step(const el::GrowthSpec& spec, bool cap) {
  constexpr float dt = kStep;
  const float d = std::max(spec.base_spring.duration, min_duration);
  const vorn_motion::spring::Spring spring2 = spec.base_spring.with_duration(std::max(spec.spring_time, 0.05f) * d);
  const float goal = riding ? ride_goal : target;
  const float gap = goal - current;

  if (riding && std::abs(gap) < 1) {
    // The lift must be banked first: it reads 0 once inactive, and it would change with `current`.
    settled_lift += lift();
    lift_active = false;
    current = target;
    velocity = 0;
    riding = false;
  } else if (std::abs(gap) <= kRest && std::abs(velocity) < 0.5f) {
    current = target;
    velocity = 0;
  } else if (gap > 0 && sticky_kind) {
    // Growth chase: a critically damped pull, stiffened by recent growth, under a speed cap.
    grow_timer = kind ? 0.0f : grow_timer + dt;
    const float r = std::min(grow_timer / 0.15f, 1.0f);
    // The floor climbs from 2.5 to 18 over 0.15 s after `kind` goes off; recent growth can raise
    // the pull up to 40.
    const float omega = std::clamp(energy * 0.25f, 15.5f * r + 2.5f, 40.0f);
    const float accel = std::clamp(omega * omega * gap - 2 * omega * velocity, -6000.0f, 6000.0f);
    float v = std::max(velocity + accel * dt, 8 * r);
    // The root is a braking limit: the speed that a deceleration of 6000 can stop within the gap,
    // 600 for a gap of 30.
    v = std::min(v, std::min(speed_cap(gap, cap), std::sqrt(12000 * gap)));
    if (v * dt < gap) {
      current += v * dt;
      velocity = v;
    } else {
      current = target;
      velocity = 0;
    }
    motion_time += dt;
  } else if (has_spec && !kind) {
    spring_without_overshoot(spec_spring, goal);
    motion_time += dt;
  } else if (distance_mode) {
    // Distances over 300 stretch the spring by a square root: 1200 doubles its duration.
    spring_without_overshoot(spring2.with_duration(spring2.duration * std::max(1.0f, std::sqrt(distance / 300))),
                             target);
  } else {
    // Plain chase: the spring's step, limited so a motion starts steeply and slows gently.
    const float p = spring_step(spring2, current, velocity, goal, dt).first;
    // The ramp starts at 112.5 and passes 690 after about 0.064 s.
    float limit = std::min(speed_cap(std::abs(gap), cap), 112.5f * std::exp(28.2f * motion_time));
    if (gap > 0 && gap < 36 && kind)
      limit = std::min(limit, (0.65f * std::min(0.25f * gap, 1.0f) + 0.085f * gap) * 60 * spec.approach_speed);
    // Keeps the limits above from cutting speed by more than about 7.5 a step. The next line comes
    // last, so near the goal it still wins.
    limit = std::max(limit, std::min(std::abs(velocity) - 7.5000005f, 60 * std::sqrt(std::abs(gap))));
    limit = std::min(limit, 14 * std::abs(gap) + 3);
    const float m = std::clamp(p - current, -limit * dt, limit * dt);
    if (gap >= 0 && m >= gap) {
      current = goal;
      velocity = 0;
    } else if (gap > 0) {
      current += m;
      velocity = m / dt;
    } else {
      current += std::max(m, gap);
      // Velocity comes from the move made, not from the spring, whose step may have been clamped.
      velocity = m <= gap ? 0.0f : m / dt;
    }
    motion_time += dt;
  }

  // Edge value: follows the remaining gap.
  const float g = target - current;
  if (!has_spec || kind) {
    const float gp = std::max(g, 0.0f);
    const float h = gp > 0.25f ? std::min(spec.edge_max, std::max(spec.edge_min, 1.5f * gp)) : 0.0f;
    // Rises by at most 1.25 a step and falls at the spec's rate; the other branch rises faster and
    // drops at once.
    edge = h > edge ? std::min(edge + 1.2500001f, h) : std::max(edge - spec.edge_fall_rate * dt, h);
  } else {
    const float ceiling_edge = spec_code != 0 ? spec_edge_max : spec.edge_max;
    const bool open = std::abs(g) > 0.25f && !(lift_active && lift_slope == -1);
    const float h = open ? std::min(ceiling_edge, 1.5f * std::abs(g)) : 0.0f;
    edge = h > edge ? std::min(edge + 2.5000002f, h) : h;
  }
  // Halves the energy in about 83 steps.
  energy *= 0.9917013f;

  // Tested after the edge update because rest also requires the edge to have closed.
  if (at_rest()) {
    lift_active = false;
    if (!kind) {
      sticky_kind = false;
      energy = 0;
      grow_timer = 0;
    }
  }
}

}  // namespace vorn::growth
