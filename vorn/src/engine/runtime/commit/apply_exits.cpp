#include "vorn/src/engine/runtime/commit/apply_exits.h"

#include <algorithm>
#include <optional>

#include "base/src/fatal.h"
#include "vorn/src/engine/runtime/commit/clear_old_nodes.h"
#include "vorn/src/engine/runtime/commit/exiting_text.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime::apply_exits {
namespace {

using vorn_motion::props::NodeId;
using vorn_motion::scene::Phase;

bool exiting(const vorn_motion::scene::Scene& scene, NodeId id) {
  const auto phase = scene.phase(id);
  return phase && phase->first == Phase::Exiting;
}

// How a leaving node whose parent is live (or who has none) leaves the scene.
void decide_exit(Runtime& rt, NodeId x, const types::Node* parent, bool unseen, const ExitInputs& in) {
  auto& scene = rt.motion.scene;
  if (in.instant) return scene.unmount(x);
  // A node already on its way out keeps exiting rather than vanishing under a snap.
  if ((in.snap_all || (parent && parent->instant)) && !exiting(scene, x)) return scene.unmount(x);
  if (unseen) return scene.unmount(x);
  if (parent && parent->visual.cold.present() && parent->visual.cold->own_transition) {
    scene.set_transition(x, *parent->visual.cold->own_transition);
  }
  scene.remove(x);
}

bool has_travel(const Runtime& rt, NodeId x) {
  return std::any_of(rt.flights.travel_rects.begin(), rt.flights.travel_rects.end(), [&](const auto& t) { return t.first == x; });
}

}  // namespace

void run(Runtime& rt, std::vector<types::Node>& fresh, apply_scratch::ApplyScratch& scratch, const ExitInputs& in) {
  std::vector<types::Node> old = std::move(rt.tree.nodes);
  rt.tree.nodes.clear();
  if (in.all_present) {
    rt.tree.measured = apply_scratch::clear_old_nodes(std::move(old), in.spans, scratch.old_runs);
    return;
  }
  const size_t live_count = fresh.size();
  scratch.old_ids.clear();
  for (const types::Node& n : old) scratch.old_ids.push_back(n.id);

  for (size_t j = 0; j < old.size(); ++j) {
    types::Node& p = old[j];
    if (p.vacated) continue;  // memo reuse moved its contents into the new list
    const NodeId x = p.id;
    if (rt.tree.node_index.contains(x)) continue;  // still in the tree; released with the buffer
    if (!rt.motion.scene.contains(x)) {
      rt.forget_hover(p);
      continue;
    }

    std::optional<NodeId> q;
    if (p.parent && *p.parent < scratch.old_ids.size()) q = scratch.old_ids[*p.parent];
    const types::Node* live_parent = nullptr;
    if (q) {
      if (const auto at = rt.tree.node_index.find(*q); at != rt.tree.node_index.end() && at->second < live_count) {
        live_parent = &fresh[at->second];
      }
    }
    if (q && !live_parent) {
      // The parent left too: the node goes with its ancestor, unless a layout travel of its own
      // was queued for it.
      if (!in.instant && has_travel(rt, x)) rt.motion.scene.remove(x);
    } else {
      decide_exit(rt, x, live_parent, in.unseen && j < in.unseen->size() && (*in.unseen)[j], in);
    }

    // Keep the record. A parent already appended precedes its children, so its entry is there.
    p.parent.reset();
    if (q) {
      if (const auto at = rt.tree.node_index.find(*q); at != rt.tree.node_index.end()) p.parent = at->second;
    }
    if (p.cold.present() && !p.cold->live.empty()) p.cold.deref_mut().live.clear();
    exiting_text::prepare(p, rt.text.get(), rt.window.pixel_scale);
    rt.tree.node_index.insert_or_assign(x, fresh.size());
    fresh.push_back(std::move(p));
  }
  old.clear();
  rt.tree.measured = std::move(old);
}

}  // namespace vorn::runtime::apply_exits
