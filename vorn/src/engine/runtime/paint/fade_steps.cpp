// The walk's hand-over of clips and scroll offsets: a scroll viewport or a node with its own clip
// fade clips its descendants with soft edges, a growing row is cut at its bottom, and a viewport
// moves its descendants by its scroll offsets and records what it painted.
#include <algorithm>
#include <cmath>

#include "vorn/src/engine/runtime/paint/layer_reads.h"
#include "vorn/src/engine/runtime/paint/node_reads.h"
#include "vorn/src/engine/runtime/paint/scroll_fades.h"
#include "vorn/src/engine/runtime/paint/steps.h"
#include "vorn/src/engine/runtime/scroll/bottom/content.h"

namespace vorn::runtime::paint {

void fade_edges(Runtime& rt, Pass& pass, NodeWork& w) {
  const types::Node& node = *w.node;
  const uint8_t axes = reads::scroll_axes(node);  // bit 0 vertical, bit 1 horizontal
  types::ScrollState* state = nullptr;
  if (!rt.scrolling.states.empty())
    if (auto it = rt.scrolling.states.find(node.id); it != rt.scrolling.states.end()) state = &it->second;
  // A stuck viewport pins its content's end to its bottom as painted in this frame.
  const float painted_bottom = w.presented.rect.y + w.presented.rect.height;
  std::optional<double> stuck;
  if (state && state->stuck) stuck = scroll_bottom::stuck_offset(rt, w.index, painted_bottom);

  // 1. The node's own fades.
  scroll_fades::ScrollEdges edges;
  scroll_fades::Viewport v;
  v.clip_fade = layer_reads::clip_fade(node);
  v.is_viewport = axes != 0;
  v.axes = axes == 1 ? 0 : axes == 2 ? 1 : 2;
  if (const auto f = rt.paint.scroll_edge_fades.find(node.id); f != rt.paint.scroll_edge_fades.end()) v.edge_fade = f->second;
  if (state) {
    edges = {state->offset_x, state->offset_y, state->max_x, state->max_y, state->slack_amount(), stuck};
    v.scroll = &edges;
  }
  scroll_fades::own_fades(w.clip, w.snapped, v, pass.s * w.layer_scale);

  // 2. A growing row's cut.
  if (w.index < rt.paint.growth_cuts.size()) {
    const bool lifted = std::any_of(rt.paint.lifted_rows.begin(), rt.paint.lifted_rows.end(),
                                    [&](const auto& row) { return row.first == w.index; });
    scroll_fades::growth_cut(w.clip, w.snapped, rt.paint.growth_cuts[w.index], lifted, pass.s);
  }

  // 3. Scroll offsets for the descendants.
  if (!state) return;
  if (axes != 0) {
    const double oy = stuck.value_or(state->offset_y);
    // Drawn at its content's end: the stuck offset and the slack may follow growth from here.
    // Only stick-to-bottom viewports read it.
    bool landed = false;
    if (node.cold.present() && node.cold->scroll.value_or(0) != 0)
      if (const auto content = scroll_bottom::scroll_content(rt, w.index))
        if (const auto lag = scroll_bottom::stuck_lag(rt, w.index, *content, painted_bottom))
          landed = std::fabs(oy - (rt.scroll_overflow(w.index) + *lag)) < 0.5;
    const float dy = scroll_fades::painted_offset(float(oy) + state->slack_amount(), pass.s);
    w.inh.flight_offset[1] -= dy;
    w.inh.snap_offset[1] -= dy;
    state->painted_offset = dy;
    state->following_growth = landed;
  }
  if (axes & 2) {
    const float dx = scroll_fades::painted_offset(float(state->offset_x), pass.s);
    w.inh.flight_offset[0] -= dx;
    w.inh.snap_offset[0] -= dx;
  }
}

}  // namespace vorn::runtime::paint
