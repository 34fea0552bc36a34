/*
 * Picks a curve's planned length by its variant tag; Instant, tag 3, takes the default.
 */
#include "vorn-motion/src/curve.h"

#include <algorithm>

namespace vorn_motion::curve {

float planned_duration(const Curve& curve) {
  switch (curve.index()) {
    case 0: return std::get<spring::Spring>(curve).duration;
    case 1: return std::get<Timed>(curve).duration;
    // The floor limits a zero or negative rate to 1000 seconds.
    case 2: return 1.0f / std::max(std::get<Decay>(curve).rate, 0.001f);
    case 4: return std::get<Arrive>(curve).duration;
    default: return 0.0f;
  }
}

}  // namespace vorn_motion::curve
