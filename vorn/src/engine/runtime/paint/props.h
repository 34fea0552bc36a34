#pragma once
// Animated properties the walk reads by id: the runtime's paint properties by name, the scene's
// own through the scene (`vorn_motion::scene::kOffset` and its neighbours).
#include "vorn-motion/src/props.h"
#include "vorn-motion/src/scene/node.h"
#include "vorn/src/engine/runtime/paint/content/scene_values.h"

namespace vorn::runtime::paint {
using vorn_motion::props::PaintProp;
}  // namespace vorn::runtime::paint
