#pragma once
// One motion of one lane in closed form. A layer is built once when a motion starts (from the
// curve, the start time, the distance still to go and the starting velocity); its displacement
// and velocity at any later time follow directly, and the time it comes to rest is known up
// front. Nothing is integrated per frame, so sampling is exact at any frame rate.
#include <array>
#include <cstdint>
#include <limits>

#include "vorn-motion/src/curve.h"
#include "vorn-motion/src/easing.h"
#include "vorn-motion/src/spring.h"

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
  // and arrive layers hold their final state.
  Sample sample(double t) const;
};

}  // namespace vorn_motion::layer
