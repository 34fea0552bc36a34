#pragma once
// The element listing of `Runtime::elements`, with a choice of how much of each entry to fill in.
#include <vector>

#include "vorn/src/runtime/elements/element_info.h"

namespace vorn::runtime { class Runtime; }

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

}  // namespace vorn::runtime::elements
