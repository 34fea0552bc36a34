// The end of a node's walk: the paint state its children inherit, with the alignment of a cached
// layer, the content fit of a travelling node, the screen clip, the turned rectangle and the
// glide context combined here.
#include <algorithm>

#include "vorn/src/engine/runtime/paint/fades.h"
#include "vorn/src/engine/runtime/paint/node_reads.h"
#include "vorn/src/engine/runtime/paint/steps.h"

namespace vorn::runtime::paint {

namespace {

// The node draws a box of its own: a visible border, fill or tint, or a gradient.
bool paints_box(const types::Node& node) {
  const auto& v = node.visual;
  const bool border = v.border_width > 0 && (v.border_color.a > 0 || v.cold->border_bottom_color);
  return border || v.fill.a > 0 || v.hover_color.a > 0 || v.press_color.a > 0 || v.cold->fill_gradient ||
         v.cold->gradient;
}

}  // namespace

void hand_down(Runtime& rt, Pass& pass, NodeWork& w) {
  const float s = pass.s, L = w.layer_scale;
  types::Inh& inh = w.inh;
  inh.clip = w.clip.clip;
  inh.fades = w.clip.fades;
  inh.fade_rect = w.clip.fade_rect;
  inh.rounded_clip = w.clip.rounded;
  std::array<float, 2> origin = w.hand_origin, mapped = w.hand_mapped;
  float scale = L;

  // 1. A cached layer is drawn at its own pixel origin; its subtree follows it there.
  if (w.cached_layer && L > 0.0001f)
    for (int a = 0; a < 2; ++a) inh.flight_offset[a] += (w.drawn[a] / s - w.mapped[a]) / L;

  // 2. Travel fit: the subtree is drawn scaled into the travelling frame.
  if (w.fitted) {
    inh.clip = turn::intersect(inh.clip, w.snapped);
    inh.screen_clip = turn::intersect(inh.screen_clip, w.snapped);
    const float k = w.fit_scale;
    const auto [ox, oy] = w.fit_offset;
    const float mx = w.mapped[0], my = w.mapped[1];
    const auto& p = w.presented.rect;
    const auto [tx, ty] = inh.flight_offset;
    inh.lift_offset = {ox / k + mx - p.x - tx, oy / k + my - p.y - w.received.flight_offset[1]};
    inh.flight_offset = {tx + inh.lift_offset[0], ty + inh.lift_offset[1]};
    origin = mapped = {mx, my};
    scale = k;
    inh.lift_clip = types::Inh::LiftClip{w.received.screen_clip, w.received.screen_fades, w.received.screen_fade_rect};
  }

  // 3. The screen clip takes the node's final clip and fades.
  for (int k = 0; k < 4; ++k) merge_fade(inh.screen_fades, inh.screen_fade_rect, k, inh.fades[k], inh.fade_rect[k]);
  inh.screen_clip = turn::intersect(inh.screen_clip, inh.clip);

  // 4. The node's rectangle inside its turn.
  if (w.turn_index != 0) {
    if (rt.paint.turned_rects.empty()) rt.paint.turned_rects.assign(rt.tree.nodes.size(), turn::TurnedRect{});
    const auto& b = w.snapped;
    rt.paint.turned_rects[w.index] = {{b[0] / s, b[1] / s, b[2] / s, b[3] / s}, inh.screen_clip};
  }

  // 5. The glide context, for children of a snapped box that did not move them itself.
  const bool same_offset = inh.snap_offset == w.received.snap_offset;
  if (!(w.snapped_flag != 0 && !w.fitted && same_offset && paints_box(*w.node))) inh.glide_context.reset();
  else inh.glide_context = w.glide_context;

  // 6. The rest of the record.
  const uint8_t motion = w.fitted ? 2 : w.scale_motion;
  inh.glide_layer = w.fitted ? 0 : w.glide_layer;
  inh.snap_off = inh.snap_off || reads::no_snap(*w.node) || w.turn_index != 0;
  inh.opacity = w.effective_opacity;
  inh.record_opacity = w.record_factor;
  inh.scale = scale;
  inh.origin = origin;
  inh.mapped_origin = mapped;
  inh.blur = w.acc_blur;
  inh.hover = w.subtree_hover;
  inh.lift = motion != 0 ? w.received.lift : types::Inh::LiftTransform{w.hand_origin, L, w.hand_mapped};
  inh.turn = w.turn_index;
  inh.scale_motion = motion;
  rt.paint.inherited[w.index] = inh;
}

}  // namespace vorn::runtime::paint
