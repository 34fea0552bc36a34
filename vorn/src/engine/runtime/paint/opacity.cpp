// How opaque a node is this frame and whether its paint must be isolated in a layer: the
// group-hover factor, the hover amount handed down, the node's loop, the effective opacity.
#include <algorithm>

#include "vorn/src/view/el/shape.h"
#include "vorn/src/engine/runtime/paint/node_reads.h"
#include "vorn/src/engine/runtime/paint/props.h"
#include "vorn/src/engine/runtime/paint/steps.h"

namespace vorn::runtime::paint {

namespace {

float group_factor(const Runtime& rt, const types::Node& node, float hover) {
  auto pair = reads::group_hover_pair(node);
  if (!pair && !reads::group_rest_animated(node)) return 1;
  auto [rest, full] = pair.value_or(std::array<float, 2>{1, 1});
  if (auto r = paint_content::animated<float>(rt.motion.scene, node.id, PaintProp::GroupRest)) rest = *r;
  return rest + (full - rest) * hover;
}

}  // namespace

float own_hover(const Runtime& rt, const types::Node& node, float inherited) {
  if (!(node.visual.hover_color.a > 0) && !reads::hover_tracking(node)) return inherited;
  const auto v = paint_content::animated<float>(rt.motion.scene, node.id, PaintProp::Hover);
  return v ? std::clamp(*v, 0.0f, 1.0f) : 0.0f;
}

void settle_opacity(Runtime& rt, Pass& pass, NodeWork& w) {
  const types::Node& node = *w.node;
  const types::Inh& inherited = w.inh;
  // 1. Group hover: a node without a pair or an animated rest keeps its presented opacity exactly.
  w.node_opacity = w.presented.opacity;
  if (reads::group_hover_pair(node) || reads::group_rest_animated(node))
    w.node_opacity *= group_factor(rt, node, inherited.hover);
  w.pre_loop_opacity = inherited.opacity * w.node_opacity;
  // 2. Hover handed down.
  w.subtree_hover = own_hover(rt, node, inherited.hover);
  // 3, 4. The loop, and its effect on the opacity of value loops.
  w.loop_found = false;
  w.node_time = pass.motion_clock;
  if (!rt.motion.loop_tracks.empty()) {
    if (const auto t = rt.motion.loop_tracks.find(node.id); t != rt.motion.loop_tracks.end()) {
      w.node_time = rt.motion.scene.store.node_time(node.id);
      w.loop_value = t->second.sample_at(rt.clock.reduced_motion, w.node_time, rt.clock.now);
      w.loop_found = true;
    }
  }
  if (w.loop_found && reads::value_loop(node)) w.node_opacity *= w.loop_value;
  // 5. The next node in paint order.
  const size_t next = w.position + 1;
  w.next.reset();
  if (next < pass.n) w.next = pass.node_at(next);
  // 6. Effective opacity.
  w.effective_opacity = std::clamp(inherited.opacity * w.node_opacity, 0.0f, 1.0f);
  rt.drawn.opacity[w.index] = w.effective_opacity;
  // 7. Isolation.
  const auto marked = [&](size_t i) { return i < rt.paint.translucent_marks.size() && rt.paint.translucent_marks[i]; };
  w.own_mark = pass.hover_groups && marked(w.index);
  w.isolate = false;
  w.visible = w.effective_opacity > 0.001f;
  if (!w.visible) return;
  if (w.presented.blur > 0) {
    w.isolate = true;
    return;
  }
  if (pass.hover_groups) {
    const bool parent_mark = node.parent && marked(*node.parent);
    if (w.own_mark || parent_mark) {
      w.isolate = true;
      return;
    }
  }
  w.own_mark = false;
  if (!(w.node_opacity > 0.001f && w.node_opacity < 1)) return;
  if (w.next && rt.tree.nodes[*w.next].parent == w.index) {
    w.isolate = true;
  } else if (const auto& shape = node.visual.cold->shape) {
    w.isolate = shape->overlaps();
  }
}

}  // namespace vorn::runtime::paint
