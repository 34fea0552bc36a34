/*
 * Returns a limited copy of an effect and leaves the effect itself as it was.
 */
#include "vorn-motion/src/transition.h"

#include <algorithm>

namespace vorn_motion::transition {

Effect Effect::kit_rules() const {
  Effect e = *this;
  e.scale = std::clamp(e.scale, deep ? 0.5f : 0.9f, 1.1f);
  // With offset {0, 12} a blur of 8 becomes 0; without movement it becomes 4.
  const bool moves = offset.x != 0 || offset.y != 0 || shift.x != 0 || shift.y != 0;
  e.blur = moves ? 0.0f : std::clamp(e.blur, 0.0f, 4.0f);  // an effect either moves or blurs
  e.opacity = std::clamp(e.opacity, 0.0f, 1.0f);
  e.content = std::clamp(e.content, 0.0f, 1.0f);
  return e;
}

}  // namespace vorn_motion::transition
