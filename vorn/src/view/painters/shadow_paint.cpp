/*
 * Works out the shadow's box in pixels, then picks one of three outcomes: nothing, one hard
 * record, or one blurred record that goes to the band helper when the caster covers its middle. An
 * unblurred shadow that is both offset and over a hole still takes the blurred path, because the
 * hard forms carry no hole.
 */
#include "vorn/src/view/painters/shadow_paint.h"

#include <algorithm>

#include "vorn/src/view/painters/bands.h"
#include "vorn/src/view/painters/blend.h"

namespace vorn::runtime::shadow_paint {

void push_shadow(std::vector<render::Instance>& out, const el::Shadow& shadow, const color::Color& color,
                 const ShadowSite& site) {
  const float g = site.scale, b = site.blur_scale;
  const float ox = shadow.x * g, oy = shadow.y * g, s = shadow.spread * g;
  const render::Vec4 rect = {site.rect[0] + ox - s, site.rect[1] + oy - s, site.rect[2] + 2 * s, site.rect[3] + 2 * s};
  render::Vec4 radii;
  // A square corner stays square whatever the spread: radius 8 with spread 4 gives 12, radius 0
  // stays 0.
  for (int i = 0; i < 4; ++i) radii[i] = site.radii[i] > 0.0f ? std::max(site.radii[i] + s, 0.0f) : 0.0f;

  render::Instance r;
  r.rect = rect;
  r.clip = site.clip;
  r.fade = render::pack_fade(site.fades, site.clip, site.clip);
  const render::Vec4 fill = blend::premul_vec(color, site.srgb, site.opacity);
  const bool zero_offset = ox == 0.0f && oy == 0.0f;

  if (shadow.blur <= 0.0f && (zero_offset || !site.hole)) {
    r.radii = radii;
    if (zero_offset) {
      if (s <= 0.0f) return;
      r.border = fill;  // a ring: nothing is drawn under the caster
      r.params = {s, render::kind::ROUNDED, 0, 1};
    } else {
      r.fill = fill;
      r.params = {0, render::kind::ROUNDED, 0, 1};
    }
    out.push_back(r);
    return;
  }

  const float sigma = std::max(shadow.blur * b * 0.5f, 0.5f);
  r.radii = radii;
  // The hole's radius takes the fourth corner's slot, replacing the shadow's own radius there.
  if (site.hole) r.radii[3] = *site.hole;
  r.fill = fill;
  r.params = {0, render::kind::SHADOW, sigma, 1};
  const float dx = site.rect[0] - rect[0], dy = site.rect[1] - rect[1];
  if (site.hole) r.uv = {dx, dy, site.rect[2], site.rect[3]};
  if (!site.covered) {
    out.push_back(r);
    return;
  }
  float corners = 0.0f;
  for (float c : site.caster_radii) corners = std::max(corners, bands::corner_extent(c));
  // Pulls the covered area in past the caster's largest corner, where shadow may still show.
  const float pad = 1.0f + corners;
  bands::push(out, r, {dx + pad, dy + pad, dx + site.rect[2] - pad, dy + site.rect[3] - pad}, 3.0f * sigma + 1.0f);
}

}  // namespace vorn::runtime::shadow_paint
