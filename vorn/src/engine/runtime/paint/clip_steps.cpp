// The walk's clip steps: a node's own rounded clip and the dropping of rounded clips whose
// corners cannot touch anything drawn, then its backdrop blur and the layers that keep every
// remaining clip representable in the records.
#include <algorithm>

#include "vorn/src/engine/runtime/paint/clip_state.h"
#include "vorn/src/engine/runtime/paint/layer_reads.h"
#include "vorn/src/engine/runtime/paint/node_reads.h"
#include "vorn/src/engine/runtime/paint/steps.h"
#include "vorn/src/view/painters/paint_slots.h"

namespace vorn::runtime::paint {

namespace {

constexpr uint32_t kMaxBackdrops = 4;


}  // namespace

void clip_rounded(Runtime&, Pass& pass, NodeWork& w) {
  const types::Node& node = *w.node;
  const auto& cold = *node.visual.cold;
  clip_state::OwnClipSource src;
  src.clips = cold.clip_radius.has_value();
  src.clip_radius = cold.clip_radius.value_or(0);
  src.corners = cold.clip_radii;
  src.static_radii = node.visual.radii;
  src.presented_radii = w.presented.radii;
  src.continuous = reads::continuous_corners(node);
  const render::Vec4 r = rect_of(w.snapped);
  const auto own = clip_state::own_clip_radii(src, w.layer_scale, pass.s, {r[2], r[3]});
  const auto clips = clip_state::rounded_clips(w.clip, w.snapped, own, w.presented.radii, w.layer_scale, pass.s,
                                               w.cache_candidate);
  w.own_clip = clips.own;
  w.own_rounded = clips.own_rounded;
  w.rounded_active = clips.rounded_active;
  w.box_radii = clips.box_radii;
}

void nest_backdrop(Runtime& rt, Pass& pass, NodeWork& w) {
  const types::Node& node = *w.node;
  const float radius = node.visual.cold->backdrop_blur;
  w.backdrop = false;
  if (!w.skip_own_paint && w.on_screen && radius > 0 && pass.backdrops < kMaxBackdrops && w.visible) {
    // Like every record, the blur owes only the opacity not already applied by the innermost open
    // group layer; that layer fades what it holds, the blur included, when it is composited.
    const float opacity = w.inh.record_opacity * w.node_opacity * layer_reads::own_paint_opacity(node);
    w.backdrop = opacity > 0.001f;
    if (w.backdrop) {
      std::optional<paint_slots::RoundedClip> rounded;
      if (w.clip.rounded) rounded = paint_slots::RoundedClip{w.clip.rounded->rect, w.clip.rounded->radii};
      w.backdrop_radius = paint_slots::push_backdrop_blur(
          rt.output.instances, {rect_of(w.snapped), w.box_radii, reads::continuous_corners(node)},
          {w.clip.clip, w.clip.fades, w.clip.fade_rect}, rounded, radius, pass.s * w.layer_scale,
          std::min(1.0f, opacity));
      pass.backdrops += 1;
    }
  }
  clip_state::NodeClips clips{w.own_clip, w.own_rounded, w.rounded_active, w.box_radii};
  // Under a reused or off-screen cached layer nothing is painted, so no layer is opened either.
  clip_state::nest(w.clip, w.inner_clip, clips, rect_of(w.snapped), [&](const render::Instance& begin) {
    if (!w.skip_own_paint) open_scope(rt, pass, w.index, begin);
  });
}

}  // namespace vorn::runtime::paint
