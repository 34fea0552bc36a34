#pragma once
// The paint rules judged on the composited window itself: patches of cells that snap, flash or
// change twice where no element explains the change.
#include <optional>
#include <vector>

#include "vorn/src/core/motion_rules/rules.h"

namespace vorn::motion_gate::check::regions {

std::vector<Finding> regions(const Recording& r, const IndexSet& loop_set, const std::vector<Finding>& so_far);
// The top-most visible track under the centre of `rect` at `frame`.
std::optional<size_t> top(const std::vector<Track>& tracks, size_t frame, const Rect& rect);
// Whether the track's paint changed between frame − 1 and frame.
bool painted_differs(const Track& track, size_t frame);

}  // namespace vorn::motion_gate::check::regions
