// Which nodes are leaving (they or an ancestor are in their exit transition), and which drew
// nothing in the last paint. The motion step caches the first answer for every node once per
// frame, so the many per-node questions during paint and reports are one read each.
#include <algorithm>
#include <cmath>

#include "base/src/fatal.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

namespace {

constexpr float kInvisibleOpacity = 0.001953125f;  // 1/512

bool own_exit(const Runtime& rt, size_t i) {
  const auto phase = rt.motion.scene.phase(rt.tree.nodes[i].id);
  return phase && phase->first == vorn_motion::scene::Phase::Exiting;
}

}  // namespace

bool Runtime::subtree_exiting(size_t i) const {
  const auto& mask = turn.exit_mask;
  if (mask && mask->generation == tree.generation && mask->exiting.size() == tree.nodes.size()) return mask->exiting[i];
  for (std::optional<size_t> at = i; at; at = tree.nodes[*at].parent) {
    if (*at >= tree.nodes.size()) fatal("subtree_exiting: node index outside the node list");
    if (own_exit(*this, *at)) return true;
  }
  return false;
}

void Runtime::build_exit_mask() {
  std::vector<bool> exiting = turn.exit_mask ? std::move(turn.exit_mask->exiting) : std::vector<bool>{};
  turn.exit_mask.reset();  // the walk below must not read a half-built mask
  exiting.clear();
  exiting.reserve(tree.nodes.size());
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    bool entry = false;
    if (const auto p = tree.nodes[i].parent) entry = *p < i ? bool(exiting[*p]) : subtree_exiting(*p);
    if (!entry) entry = own_exit(*this, i);
    exiting.push_back(entry);
  }
  turn.exit_mask = frame::ExitMask{tree.generation, std::move(exiting)};
}

void Runtime::unmount_unseen_exits() {
  if (!drawn.current || drawn.drew.size() != tree.nodes.size() || drawn.opacity.size() != tree.nodes.size()) return;
  std::vector<bool> nothing;  // computed once, only when a candidate needs it
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const vorn_motion::props::NodeId id = tree.nodes[i].id;
    if (!own_exit(*this, i)) continue;
    if (!(drawn.opacity[i] < kInvisibleOpacity || !drawn.drew[i])) continue;
    if (std::any_of(flights.travel_rects.begin(), flights.travel_rects.end(), [&](const auto& e) { return e.first == id; })) continue;
    if (nothing.empty()) nothing = drew_nothing();
    if (nothing.empty() || !nothing[i]) continue;
    motion.scene.unmount(id);
    forget_painted(id);
  }
}

}  // namespace vorn::runtime
