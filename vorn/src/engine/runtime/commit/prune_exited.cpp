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
  if (removed.empty() || (rt.grow_tracks.empty() && rt.keep_keys.empty())) return;
  FxHashSet<NodeId> listed;
  for (const auto& [id, stack] : rt.stacks) listed.insert(stack.rows.begin(), stack.rows.end());
  for (const NodeId id : removed) {
    if (listed.contains(id)) continue;
    rt.grow_tracks.erase(id);
    rt.keep_keys.erase(id);
  }
}

}  // namespace

void Runtime::prune_exited() {
  ++generation;  // indexes over the node list are stale
  clean_spans.clear();  // so are the last apply's clean spans
  std::vector<types::Node> old = std::move(nodes);
  nodes = std::move(measured);
  nodes.clear();
  nodes.reserve(old.size());

  std::vector<std::optional<uint32_t>> remap = std::move(prune_remap);
  remap.assign(old.size(), std::nullopt);
  node_index.clear();
  std::vector<NodeId> removed;
  for (size_t i = 0; i < old.size(); ++i) {
    types::Node& n = old[i];
    if (scene.contains(n.id)) {
      remap[i] = uint32_t(nodes.size());
      if (n.parent) {
        const auto parent = *n.parent < i ? remap[*n.parent] : std::nullopt;
        n.parent = parent ? std::optional<size_t>(*parent) : std::nullopt;
      }
      node_index.insert_or_assign(n.id, nodes.size());
      nodes.push_back(std::move(n));
      continue;
    }
    forget_hover(n);
    reveal_states.erase(n.id);
    scrolling.states.erase(n.id);
    paint.scroll_edge_fades.erase(n.id);
    loop_tracks.erase(n.id);
    removed.push_back(n.id);
  }
  drop_row_state(*this, removed);
  old.clear();
  measured = std::move(old);

  memo.on_prune(remap);
  remap.clear();
  prune_remap = std::move(remap);
  prune_rules::keep_present_lists(*this);
  refresh_modal_index();  // a modal that finished leaving no longer limits reach
  prune_rules::keep_present_travels(*this);
}

namespace prune_rules {

void keep_present_lists(Runtime& rt) {
  if (rt.virtual_lists.empty()) return;
  FxHashSet<std::string_view> paths;
  for (const types::Node& n : rt.nodes) paths.insert(n.path);
  absl::erase_if(rt.virtual_lists, [&](const auto& entry) { return !paths.contains(entry.first); });
}

void keep_present_travels(Runtime& rt) {
  if (rt.node_index.empty()) {
    rt.travel_rects.clear();
    return;
  }
  std::erase_if(rt.travel_rects, [&](const auto& t) { return !rt.node_index.contains(t.first); });
}

bool prune_if_removed(Runtime& rt) {
  // Removals stay listed in the scene until its next frame; none listed, none to look for.
  if (rt.scene.removed.empty()) return false;
  const bool any_left = std::any_of(rt.nodes.begin(), rt.nodes.end(),
                                    [&](const types::Node& n) { return !rt.scene.contains(n.id); });
  if (any_left) rt.prune_exited();
  return any_left;
}

}  // namespace prune_rules
}  // namespace vorn::runtime
