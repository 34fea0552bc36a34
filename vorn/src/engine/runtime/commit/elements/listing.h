#pragma once
// The element listing of `Runtime::elements`, with a choice of how much of each entry to fill in.
#include <vector>

#include "vorn/src/engine/runtime/commit/elements/element_info.h"

namespace vorn::runtime {
class Runtime;
class SceneSlots;
}

namespace vorn::runtime::elements {

enum class Fields {
  all,
  // Only what the motion gate samples each frame: path, parent, node, rect, visible, offset,
  // opacity, scale, fill, text, role, focusable, intent, exiting, scrolling, growing,
  // trace_hidden and loop_phase. Every other field keeps its default (links and marks still copy
  // their element's entry).
  sampled,
};

std::vector<ElementInfo> listing(const Runtime& rt, Fields fields);
// The same, asking the scene through `slots`, refreshed for this runtime since the scene last changed.
std::vector<ElementInfo> listing(const Runtime& rt, Fields fields, const SceneSlots& slots);

}  // namespace vorn::runtime::elements
