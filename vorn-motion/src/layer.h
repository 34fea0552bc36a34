#pragma once
// One motion of one lane in closed form. A layer is built once when a motion starts (from the
// curve, the start time, the distance still to go and the starting velocity); its displacement
// and velocity at any later time follow directly, and the time it comes to rest is known up
// front. Nothing is integrated per frame, so sampling is exact at any frame rate.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "vorn-motion/src/curve.h"
#include "vorn-motion/src/easing.h"
#include "vorn-motion/src/spring.h"
#include "vorn-motion/src/spring_math.h"

namespace vorn_motion::layer {

// What a layer's six coefficients mean.
enum Kind : uint8_t {
  kRest = 0,         // contributes nothing
  kUnderDamped = 1,  // A, B, C, D, decay rate zeta*omega, damped frequency omega_d
  kCritical = 2,     // A, B, C, D, omega
  kOverDamped = 3,   // slow coefficient S, fast coefficient F, slow root, fast root
  kDecay = 4,        // offset A, rate k
  kTimed = 5,        // start offset x0, duration d, 1/d, start velocity v0
  kArrive = 6,       // start offset x0, start velocity v0, a, b, duration d
};

struct Sample {
  float displacement = 0, velocity = 0;
};

// A displacement from the lane's target: the lane's value is its target plus its layers.
struct Layer {
  easing::Easing easing;  // timed layers only
  double start = 0;       // seconds, in the lane's clock
  double end = -std::numeric_limits<double>::infinity();  // settled from here on
  std::array<float, 6> p{};
  uint8_t kind = kRest;

  bool resting() const { return kind == kRest; }

  // The spring layer for displacement x0 and velocity v0 at `start`, settling within the
  // position and velocity tolerances.
  static Layer spring(const spring::Spring& spring, double start, float x0, float v0, float eps_pos,
                      float eps_vel);
  // The layer of any curve.
  static Layer start_with(const curve::Curve& curve, double start, float x0, float v0, float eps_pos,
                          float eps_vel);

  // Displacement and velocity at time t. Spring and decay layers give (0, 0) from `end` on; timed
  // and arrive layers hold their final state. Inline, with the closed forms it evaluates: the
  // store's tick runs it for every moving lane of every frame, with a math::TermMemo as `maths`
  // so lanes that move together share their exponentials and sines.
  template <class Maths>
  Sample sample(double t, Maths& maths) const;
  Sample sample(double t) const {
    math::Direct direct;
    return sample(t, direct);
  }
};

// Seconds since `start`, 0 before it, in the precision the closed forms take.
[[gnu::always_inline]] inline float tau_since(double t, double start) { return static_cast<float>(std::max(0.0, t - start)); }

// A spring or decay layer's closed form `tau` seconds after its start; from `end` on, callers give
// (0, 0) instead, as `sample` does.
// F is float, or math::Floats4 for four lanes at once.
template <uint8_t Kind, class F, class Maths>
[[gnu::always_inline]] inline void evaluate_settling(const std::array<F, 6>& p, F tau, Maths& maths, F& displacement,
                                                     F& velocity) {
  static_assert(Kind >= kUnderDamped && Kind <= kDecay);
  if constexpr (Kind == kDecay) {
    const F a = p[0], k = p[1];
    const F envelope = maths.exp(math::Term::kDecay, -k * tau);
    displacement = a * envelope;
    velocity = -k * a * envelope;
  } else {
    spring::evaluate(Kind, p, tau, maths, displacement, velocity);
  }
}

template <class Maths>
[[gnu::always_inline]] inline Sample Layer::sample(double t, Maths& maths) const {
  Sample out;
  switch (kind) {
    case kRest: return out;
    case kUnderDamped:
      if (!(t >= end)) evaluate_settling<kUnderDamped>(p, tau_since(t, start), maths, out.displacement, out.velocity);
      return out;
    case kCritical:
      if (!(t >= end)) evaluate_settling<kCritical>(p, tau_since(t, start), maths, out.displacement, out.velocity);
      return out;
    case kOverDamped:
      if (!(t >= end)) evaluate_settling<kOverDamped>(p, tau_since(t, start), maths, out.displacement, out.velocity);
      return out;
    case kDecay:
      if (!(t >= end)) evaluate_settling<kDecay>(p, tau_since(t, start), maths, out.displacement, out.velocity);
      return out;
    case kTimed: {
      const float x0 = p[0], d = p[1], inv_d = p[2], v0 = p[3];
      const float tau = std::min(tau_since(t, start), d);
      const float progress = std::min(1.0f, tau * inv_d);
      const easing::ValueSlope eased = easing::eval_with_slope(easing, progress);
      const float rest = 1.0f - progress;
      out.displacement = (1.0f - eased.value) * x0 + v0 * tau * rest * rest;
      out.velocity = v0 * rest * (1.0f - 3.0f * progress) - eased.slope * x0 * inv_d;
      return out;
    }
    default: {  // kArrive
      const float x0 = p[0], v0 = p[1], a = p[2], b = p[3], d = p[4];
      const float tau = std::min(tau_since(t, start), d);
      out.displacement = x0 + v0 * tau + a * tau * tau + b * tau * tau * tau;
      out.velocity = v0 + 2.0f * a * tau + 3.0f * b * tau * tau;
      return out;
    }
  }
}


}  // namespace vorn_motion::layer
