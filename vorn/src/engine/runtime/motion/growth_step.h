#pragma once
// Growth advances in fixed steps of 1/240 s whatever the frame rate; the frame time that does not
// fill a whole step is carried to the next frame.
#include <cstdint>

namespace vorn::runtime::motion {

inline constexpr float kGrowthStep = 1.0f / 240.0f;
inline constexpr uint32_t kMaxGrowthSteps = 240;  // after a long pause only one second is run

struct GrowthSteps {
  uint32_t run = 0;  // steps to run now (at most 240)
  float carry = 0;   // time left for the next frame; never negative
};

GrowthSteps growth_steps(float dt, float carry);

}  // namespace vorn::runtime::motion
