// Removing the nodes whose exits finished: the applied list shrinks to the nodes the motion scene
// still holds, and every per-node store forgets the others.
#include <algorithm>

#include "vorn/src/engine/runtime/commit/apply_exits.h"
#include "vorn/src/engine/runtime/commit/prune_rules.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

using vorn_motion::props::NodeId;

namespace {

// Growth state of a removed node is dropped unless a stack still lists it as a row: a container
// that left takes its stack record with it, and its rows' tracks would otherwise stay for good
// and keep layout "moving".
void drop_row_state(Runtime& rt, std::span<const NodeId> removed) {
  if (removed.empty() || (rt.motion.grow_tracks.empty() && rt.motion.keep_keys.empty())) return;
  FxHashSet<NodeId> listed;
  for (const auto& [id, stack] : rt.motion.stacks) listed.insert(stack.rows.begin(), stack.rows.end());
  for (const NodeId id : removed) {
    if (listed.contains(id)) continue;
    rt.motion.grow_tracks.erase(id);
    rt.motion.keep_keys.erase(id);
  }
}

}  // namespace

void Runtime::prune_exited() {
  ++tree.generation;  // indexes over the node list are stale
  commits.clean_spans.clear();  // so are the last apply's clean spans
  std::vector<types::Node> old = std::move(tree.nodes);
  tree.nodes = std::move(tree.measured);
  tree.nodes.clear();
  tree.nodes.reserve(old.size());

  std::vector<std::optional<uint32_t>> remap = std::move(commits.prune_remap);
  remap.assign(old.size(), std::nullopt);
  tree.node_index.clear();
  std::vector<NodeId> removed;
  for (size_t i = 0; i < old.size(); ++i) {
    types::Node& n = old[i];
    if (motion.scene.contains(n.id)) {
      remap[i] = uint32_t(tree.nodes.size());
      if (n.parent) {
        const auto parent = *n.parent < i ? remap[*n.parent] : std::nullopt;
        n.parent = parent ? std::optional<size_t>(*parent) : std::nullopt;
      }
      tree.node_index.insert_or_assign(n.id, tree.nodes.size());
      tree.nodes.push_back(std::move(n));
      continue;
    }
    forget_hover(n);
    motion.reveal_states.erase(n.id);
    scrolling.states.erase(n.id);
    paint.scroll_edge_fades.erase(n.id);
    motion.loop_tracks.erase(n.id);
    removed.push_back(n.id);
  }
  drop_row_state(*this, removed);
  old.clear();
  tree.measured = std::move(old);

  tree.memo.on_prune(remap);
  remap.clear();
  commits.prune_remap = std::move(remap);
  prune_rules::keep_present_lists(*this);
  refresh_modal_index();  // a modal that finished leaving no longer limits reach
  prune_rules::keep_present_travels(*this);
}

namespace prune_rules {

void keep_present_lists(Runtime& rt) {
  if (rt.tree.virtual_lists.empty()) return;
  FxHashSet<std::string_view> paths;
  for (const types::Node& n : rt.tree.nodes) paths.insert(n.path);
  absl::erase_if(rt.tree.virtual_lists, [&](const auto& entry) { return !paths.contains(entry.first); });
}

void keep_present_travels(Runtime& rt) {
  if (rt.tree.node_index.empty()) {
    rt.flights.travel_rects.clear();
    return;
  }
  std::erase_if(rt.flights.travel_rects, [&](const auto& t) { return !rt.tree.node_index.contains(t.first); });
}

bool prune_if_removed(Runtime& rt) {
  // Removals stay listed in the scene until its next frame; none listed, none to look for.
  if (rt.motion.scene.removed.empty()) return false;
  const bool any_left = std::any_of(rt.tree.nodes.begin(), rt.tree.nodes.end(),
                                    [&](const types::Node& n) { return !rt.motion.scene.contains(n.id); });
  if (any_left) rt.prune_exited();
  return any_left;
}

}  // namespace prune_rules
}  // namespace vorn::runtime
