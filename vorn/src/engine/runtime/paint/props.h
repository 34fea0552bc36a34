#pragma once
// Animated properties the walk reads by id, beside the content painter's.
#include "vorn/src/engine/runtime/paint/content/scene_values.h"

namespace vorn::runtime::paint::prop {
using namespace paint_content::prop;
inline constexpr vorn_motion::props::PropId kOffset{2}, kSceneScale{3}, kPresence{10}, kPressScale{79}, kScale{89},
    kGroupRest{94};
}  // namespace vorn::runtime::paint::prop
