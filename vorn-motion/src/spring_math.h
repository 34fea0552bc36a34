#pragma once
// The spring solver shared by spring layers and `Spring::sample`: coefficients of the closed
// form and its evaluation, without any settle cut-off.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "vorn-motion/src/spring.h"

namespace vorn_motion::spring {

struct Solution {
  uint8_t kind = 0;  // layer kind 1 (under-damped), 2 (critical) or 3 (over-damped)
  std::array<float, 6> p{};
};

// Settle times are limited to two minutes; one that is not finite counts as the limit.
inline constexpr float kMaxSettleSeconds = 120.0f;
inline float limit_settle(float seconds) {
  if (!std::isfinite(seconds)) return kMaxSettleSeconds;
  return std::clamp(seconds, 0.0f, kMaxSettleSeconds);
}

// Coefficients for displacement x0 and velocity v0; x0 and v0 not both 0.
Solution solve(const Spring& spring, float x0, float v0);
// Displacement and velocity tau seconds after the start.
void evaluate(uint8_t kind, const std::array<float, 6>& p, float tau, float& displacement, float& velocity);
// Seconds until the solution stays within the tolerances, limited to [0, 120].
float settle_time(const Solution& solution, float eps_pos, float eps_vel);

}  // namespace vorn_motion::spring
