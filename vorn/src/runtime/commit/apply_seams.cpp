#include "vorn/src/runtime/commit/apply_seams.h"

#include <algorithm>

#include "vorn/src/el/growth.h"

namespace vorn::runtime::content_slide {

// The content-slide work replaces these bodies with slides that glide.
float ContentSlides::follow(NodeId, NodeId, const growth::GrowTrack&, float amount) { return amount; }
void ContentSlides::land(NodeId) {}

}  // namespace vorn::runtime::content_slide

namespace vorn::runtime::row_reorder {

// The row-reorder work replaces these bodies with measured moves.
void Reorder::measure(bool, std::span<const NodeId>, std::span<const NodeId>, float,
                      const FxHashMap<NodeId, growth::GrowTrack>&) {}
float Reorder::jump(NodeId) const { return 0; }

}  // namespace vorn::runtime::row_reorder

namespace vorn::runtime::flights {

void Launches::keep(std::span<const NodeId> ids) {
  auto gone = [&](const Launch& l) { return std::find(ids.begin(), ids.end(), l.id) == ids.end(); };
  std::erase_if(queued, gone);
  std::erase_if(flying, gone);
  auto listed = [&](NodeId id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  std::erase_if(launched, [&](const Launched& l) { return !listed(l.node); });
  std::erase_if(unclipped, [&](NodeId id) { return !listed(id); });
}

// The element-flight work replaces these two with real leads and restarts.
vorn_motion::value::Rect Launches::lead(NodeId) const { return {}; }
vorn_motion::scene::DrawnOffset Launches::restart(NodeId, const vorn_motion::value::Rect&) { return {}; }

}  // namespace vorn::runtime::flights
