// The exit mask narrows a leaving node's clip from its sides with soft edges; then whether the
// node can show anything in the window, with a margin for its blur and effect reach.
#include <algorithm>
#include <cmath>

#include "vorn/src/engine/runtime/paint/fades.h"
#include "vorn/src/engine/runtime/paint/steps.h"

namespace vorn::runtime::paint {

namespace {

// max and min that take the other operand when one is NaN.
float hi(float a, float b) { return std::fmax(a, b); }
float lo(float a, float b) { return std::fmin(a, b); }

// The screen box meets the clip `c`, inside the window, grown by `m` on every side.
bool meets(const Bounds& S, const Bounds& c, float m, std::array<float, 2> window) {
  return S[2] >= hi(c[0], 0) - m && lo(c[2], window[0]) + m >= S[0] && S[3] >= hi(c[1], 0) - m &&
         lo(c[3], window[1]) + m >= S[1];
}

Bounds intersect(const Bounds& a, const Bounds& b) { return {hi(a[0], b[0]), hi(a[1], b[1]), lo(a[2], b[2]), lo(a[3], b[3])}; }

}  // namespace

void mask_clip(const vorn_motion::scene::Mask& mask, float layer_scale, float s, const Bounds& node, turn::ClipState& st) {
  const auto px = [&](float v) { return (v * layer_scale) * s; };
  const Bounds edge{node[0] + px(mask.insets[0]), node[1] + px(mask.insets[1]), node[2] - px(mask.insets[2]),
                    node[3] - px(mask.insets[3])};
  st.clip = {hi(edge[0], st.clip[0]), hi(edge[1], st.clip[1]), lo(edge[2], st.clip[2]), lo(edge[3], st.clip[3])};
  for (int k = 0; k < 4; ++k) merge_fade(st.fades, st.fade_rect, k, px(mask.feathers[k]), edge[k]);
}

void apply_exit_mask(Runtime& rt, Pass& pass, NodeWork& w) {
  const auto& mask = w.presented.mask;
  if (!vorn_motion::scene::Mask::is_none(mask)) mask_clip(mask, w.layer_scale, pass.s, w.snapped, w.clip);

  const float m = w.paint_overflow + 2.0f;
  w.on_screen_margin = m;
  bool on;
  if (w.turn) {
    const Bounds I = intersect(w.inh.screen_clip, w.clip.clip);
    const auto& r = w.snapped;
    const bool outside = !(r[0] <= I[2] + m) || !(r[1] <= I[3] + m) || !(I[0] - m <= r[2]) || !(I[1] - m <= r[3]);
    on = !outside && meets(w.screen_box, w.turn->clip, m, pass.window_px);
  } else {
    const Bounds C = w.inh.in_cached ? intersect(w.inh.screen_clip, w.clip.clip) : w.clip.clip;
    on = meets(w.screen_box, C, m, pass.window_px);
  }
  w.on_screen = on;
  rt.drawn.drew[w.index] = on ? 1 : 0;
}

}  // namespace vorn::runtime::paint
