// The walk's first steps: which node comes next, whether the walk follows the layer paint order,
// and the skip of nodes the motion scene has not presented.
#include <algorithm>
#include <cmath>

#include "vorn/src/engine/runtime/paint/node_reads.h"
#include "vorn/src/engine/runtime/paint/steps.h"

namespace vorn::runtime::paint {

namespace {

// Whether node `a` opens a layer of its own around its subtree this frame.
bool opens_layer(const Runtime& rt, const Pass& pass, size_t a) {
  const types::Node& node = rt.tree.nodes[a];
  if (pass.hover_groups && a < rt.paint.translucent_marks.size() && rt.paint.translucent_marks[a]) return true;
  if (reads::cache_layer(node) || reads::clips_content(node) || reads::group_hover_pair(node)) return true;
  if (reads::group_rest_animated(node) || reads::value_loop(node)) return true;
  const auto p = rt.motion.scene.presented(node.id);
  return p && ((p->opacity > 0 && p->opacity < 1) || p->blur > 0 || std::fabs(p->rotation) > 0.000001f);
}

}  // namespace

bool follows_paint_order(const Runtime& rt, const Pass& pass) {
  const auto& order = rt.paint.order;
  if (order.empty()) return false;
  const bool raised = std::find(rt.paint.layered.begin(), rt.paint.layered.end(), true) != rt.paint.layered.end();
  if (!rt.flights.travel_rects.empty() || pass.sticky || raised) return true;
  for (size_t k = 1; k < order.size(); ++k) {
    const size_t a = order[k - 1], b = order[k];
    if (rt.tree.nodes[b].parent != a || !rt.motion.scene.contains(rt.tree.nodes[a].id)) continue;
    if (opens_layer(rt, pass, a)) return true;
  }
  return false;
}

void pick_node(Runtime& rt, Pass& pass, NodeWork& w) {
  w.index = pass.node_at(w.position);
  if (w.index >= rt.tree.nodes.size()) {
    w.skip = true;
    return;
  }
  w.node = &rt.tree.nodes[w.index];
}

void check_presented(Runtime& rt, Pass&, NodeWork& w) {
  auto presented = rt.motion.scene.presented(w.node->id);
  if (!presented) {
    w.skip = true;
    return;
  }
  w.presented = *presented;
}

}  // namespace vorn::runtime::paint
