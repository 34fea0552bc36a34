#pragma once
// The paint probe node by node: what `Runtime::paints` gathers into its keyed map, left in node
// order for a caller that reads every presented node each frame and has no use for the map.
#include <optional>
#include <vector>

#include "vorn/src/core/motion_rules/paint.h"

namespace vorn::runtime {
class Runtime;
class SceneSlots;
}

namespace vorn::runtime::paint_content {

struct NodePaint {
  motion_gate::check::paint::Paint paint;
  bool exiting = false;  // it or an ancestor plays its exit in the scene
};

// One entry per node of the runtime's list: none where the scene presents nothing.
std::vector<std::optional<NodePaint>> node_paints(const Runtime& rt);
// The same, asking the scene through `slots`, refreshed for this runtime since the scene last changed.
std::vector<std::optional<NodePaint>> node_paints(const Runtime& rt, const SceneSlots& slots);

}  // namespace vorn::runtime::paint_content
