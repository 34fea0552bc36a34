#pragma once
// The spring solver shared by spring layers and `Spring::sample`: coefficients of the closed
// form and its evaluation, without any settle cut-off.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "vorn-motion/src/math.h"
#include "vorn-motion/src/spring.h"
#include "vorn-motion/src/term_memo.h"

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
// Displacement and velocity tau seconds after the start, with the exponentials and the sine and
// cosine taken from `maths` (math::Direct evaluates them, math::TermMemo shares them between lanes).
// F is float, or math::Floats4 for four lanes at once with the same operations.
template <class F, class Maths>
[[gnu::always_inline]] inline void evaluate(uint8_t kind, const std::array<F, 6>& p, F tau, Maths& maths,
                                            F& displacement, F& velocity) {
  switch (kind) {
    case 1: {  // e^(-zeta omega tau) (A cos omega_d tau + B sin omega_d tau)
      const F envelope = maths.exp(math::Term::kUnderDampedEnvelope, -p[4] * tau);
      const auto sc = maths.sin_cos(p[5] * tau);
      displacement = envelope * (p[0] * sc.cos + p[1] * sc.sin);
      velocity = envelope * (p[2] * sc.cos + p[3] * sc.sin);
      return;
    }
    case 2: {  // (A + B tau) e^(-omega tau)
      const F envelope = maths.exp(math::Term::kCriticalEnvelope, -p[4] * tau);
      displacement = (p[0] + p[1] * tau) * envelope;
      velocity = (p[2] + p[3] * tau) * envelope;
      return;
    }
    default: {  // S e^(slow tau) + F e^(fast tau)
      const F slow = maths.exp(math::Term::kOverDampedSlow, p[2] * tau);
      const F fast = maths.exp(math::Term::kOverDampedFast, p[3] * tau);
      displacement = p[0] * slow + p[1] * fast;
      velocity = p[0] * p[2] * slow + p[1] * p[3] * fast;
      return;
    }
  }
}
inline void evaluate(uint8_t kind, const std::array<float, 6>& p, float tau, float& displacement, float& velocity) {
  math::Direct direct;
  evaluate(kind, p, tau, direct, displacement, velocity);
}
// Seconds until the solution stays within the tolerances, limited to [0, 120].
float settle_time(const Solution& solution, float eps_pos, float eps_vel);

}  // namespace vorn_motion::spring
