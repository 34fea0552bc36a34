#pragma once
// An animated value kept outside the animation store: one closed-form layer and one target per
// lane. Loop tracks use a one-lane form for their on/off level.
#include <array>
#include <cstdint>

#include "vorn-motion/src/curve.h"
#include "vorn-motion/src/layer.h"

namespace vorn_motion::animated {

struct Animated {
  static constexpr uint8_t MAX_LANES = 16;

  std::array<layer::Layer, MAX_LANES> layers{};
  std::array<float, MAX_LANES> targets{};
  float eps_pos = 0, eps_vel = 0;  // tolerances its layers are built with
  curve::Curve curve = curve::Instant{};
  uint8_t width = 1;

  // Lane 0's value at t: its target plus its layer's displacement.
  float sample(double t) const { return targets[0] + layers[0].sample(t).displacement; }
};

}  // namespace vorn_motion::animated
