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

bool Runtime::step_growth(float dt) {
  if (stacks.empty()) return false;
  const motion::GrowthSteps steps = motion::growth_steps(dt, growth_carry);
  growth_carry = steps.carry;
  // The rows of a stack and their tracks join with the growth service; a stack reports the
  // motion it last recorded.
  bool any = false;
  for (const auto& [id, stack] : stacks) any = any || stack.moving;
  return any;
}

}  // namespace vorn::runtime
