/*
 * Builds one border-only record for a node's focus ring, snapping width and offset to device
 * pixels before the layer scale multiplies them.
 */
#include "vorn/src/engine/runtime/paint/focus_ring.h"

#include <cmath>

#include "vorn/src/view/painters/blend.h"

namespace vorn::runtime::focus_ring {

el::focus::Ring default_ring(const std::optional<el::focus::Ring>& style, const color::Color& half_accent) {
  if (style) return *style;
  return {half_accent, 3.0f, 0.0f};
}

float snap(float v) {
  if (!std::isfinite(v) || v == 0) return v;
  return std::copysign(std::max(std::floor(std::fabs(v) + 0.015625f), 1.0f), v);
}

std::optional<render::Instance> ring_record(const el::focus::Ring& ring, const Site& site) {
  if (!(ring.width > 0) || !(ring.color.a > 0)) return std::nullopt;
  const float w = snap(ring.width * site.pixel_scale), o = snap(ring.offset * site.pixel_scale);
  // At pixel scale 2 and layer scale 1.5, a 3-point ring without offset gives w = 6 and bw = e =
  // 9, so the rectangle grows by 9 on each side.
  const float bw = w * site.layer_scale, e = (w + o) * site.layer_scale;
  render::Instance r;
  r.rect = {site.rect[0] - e, site.rect[1] - e, site.rect[2] + 2 * e, site.rect[3] + 2 * e};
  for (int i = 0; i < 4; ++i) {
    const float c = site.radii[i];
    // Square corners stay square, and the sign is kept because negative marks a continuous corner.
    r.radii[i] = c == 0 ? 0.0f : std::copysign(std::fabs(c) + std::fabs(e), c);
  }
  r.border = blend::premul_vec(ring.color, site.srgb, site.opacity);
  r.params = {bw, render::kind::ROUNDED, 0, 1};
  r.clip = site.clip;
  r.fade = render::pack_fade(site.fades, site.clip, site.clip);
  return r;
}

}  // namespace vorn::runtime::focus_ring
