#include "vorn/src/engine/runtime/paint/scroll_fades.h"

#include "vorn/src/engine/runtime/paint/fades.h"

#include <algorithm>
#include <cmath>

namespace vorn::runtime::scroll_edge {

std::pair<float, float> partial(float width, float t) {
  if (!(width > 0) || !(t > 0)) return {0, 0};
  if (t >= 1) return {width, 0};
  const float x = std::clamp(2 * t - 1, -1.0f, 1.0f);
  const float r = std::clamp(std::sin(std::asin(x) / -3) + 0.5f, 0.0f, 0.995f);
  return {width / (1 - r), r};
}

}  // namespace vorn::runtime::scroll_edge

namespace vorn::runtime::scroll_fades {

using paint::merge_fade;
using clip_state::Vec4;

float painted_offset(float v, float pixel_scale) {
  const float steps = 64 * pixel_scale;
  const float x = v * steps;
  return std::trunc(x + std::copysign(0.49999997f, x)) / steps;
}

namespace {
constexpr float kLargestFade = 65504.0f;  // the largest finite half float
}  // namespace

void own_fades(clip_state::ClipState& s, const Vec4& rect, const Viewport& v, float scale) {
  if (!v.is_viewport && !v.clip_fade) return;
  Vec4 widths{};
  if (v.clip_fade)
    for (int i = 0; i < 4; ++i) widths[i] = (*v.clip_fade)[i] * scale;
  Vec4 starts = rect;
  s.clip = clip_state::intersect(s.clip, rect);
  if (v.is_viewport && v.scroll && v.edge_fade > 0) {
    const ScrollEdges& e = *v.scroll;
    double top = e.offset_y + e.shift, bottom = e.extent_y - top;
    if (e.stuck) {
      top = *e.stuck + e.shift;
      bottom = 0;
    }
    const double left = e.offset_x, right = e.extent_x - e.offset_x;
    const bool vertical = v.axes == 0 || v.axes == 2, horizontal = v.axes == 1 || v.axes == 2;
    // Edges in the order top, bottom, left, right; outward is minus for top and left.
    const std::array<std::pair<int, double>, 4> order{{{1, top}, {3, bottom}, {0, left}, {2, right}}};
    for (auto [edge, d] : order) {
      if ((edge % 2 == 1) ? !vertical : !horizontal) continue;
      const float t = float(std::min(std::max(d / scroll_edge::kFullAfter, 0.0), 1.0));
      const auto [w, r] = scroll_edge::partial(v.edge_fade * scale, t);
      // A packed fade carries at most a half float's width; the band must start where the width
      // the shader gets puts it, or the fade shows in the wrong place.
      const float f = std::min(w, kLargestFade);
      widths[edge] = f;
      starts[edge] = rect[edge] + (edge < 2 ? -r * f : r * f);
    }
  }
  for (int edge = 0; edge < 4; ++edge) merge_fade(s.fades, s.fade_rect, edge, widths[edge], starts[edge]);
}

void growth_cut(clip_state::ClipState& s, const Vec4& rect, float cut, bool lifted, float pixel_scale) {
  if (!(cut >= 0)) return;
  s.clip[3] = clip_state::min_of(s.clip[3], rect[3]);
  if (lifted) s.clip[1] = clip_state::max_of(s.clip[1], rect[1]);
  if (cut * pixel_scale != 0) merge_fade(s.fades, s.fade_rect, 3, cut * pixel_scale, rect[3]);
}

}  // namespace vorn::runtime::scroll_fades
