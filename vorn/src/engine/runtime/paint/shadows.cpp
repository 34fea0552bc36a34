/*
 * Walks a node's shadows in one fixed order and turns them into render instances. Both push
 * functions give for_each a callback that skips the other kind and anything without alpha, so
 * animated values and the sticky fade are resolved in one place. Records are only appended, so the
 * order of the calls sets the order of the records.
 */
#include "vorn/src/engine/runtime/paint/shadows.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/view/painters/blend.h"

namespace vorn::runtime::shadows {

// The sign of the offset does not matter: -2 gives 0.25, and 8 or more gives 1.
float sticky_factor(float offset) { return std::min(std::fabs(offset) * 0.125f, 1.0f); }

void for_each(const Chain& chain, const std::function<void(const el::Shadow&, const color::Color&)>& fn) {
  for (size_t i = 0; i < chain.own.size(); ++i) {
    el::Shadow s = chain.own[i];
    color::Color c = s.color;
    if (i < kAnimated && chain.animated) {
      if (chain.animated->color)
        if (auto live = chain.animated->color(i)) c = *live;
      if (chain.animated->geometry)
        if (auto g = chain.animated->geometry(i)) {
          s.x = (*g)[0];
          s.y = (*g)[1];
          s.blur = std::max((*g)[2], 0.0f);
          s.spread = (*g)[3];
        }
    }
    fn(s, c);
  }
  const float f = sticky_factor(chain.sticky_offset);
  // With no sticky offset the held shadows are left out entirely.
  if (!(f > 0)) return;
  for (const el::Shadow& s : chain.sticky) {
    color::Color c = s.color;
    c.a *= f;
    fn(s, c);
  }
}

void push_drop_shadows(std::vector<render::Instance>& out, const Chain& chain, const shadow_paint::ShadowSite& site) {
  for_each(chain, [&](const el::Shadow& s, const color::Color& c) {
    if (!(c.a > 0) || s.inset) return;
    shadow_paint::push_shadow(out, s, c, site);
  });
}

void push_inset_shadows(std::vector<render::Instance>& out, const Chain& chain, const InsetSite& site) {
  for_each(chain, [&](const el::Shadow& s, const color::Color& c) {
    if (!s.inset || !(c.a > 0)) return;
    render::Instance r;
    r.rect = site.rect;
    r.radii = site.signed_radii;
    r.fill = blend::premul_vec(c, site.srgb, site.opacity);
    // A positive blur is halved in device pixels but kept at 0.5 or more; zero stays zero.
    r.params = {s.spread * site.offset_scale, render::kind::INSET_SHADOW,
                s.blur > 0 ? std::max(s.blur * site.pixel_scale * 0.5f, 0.5f) : 0.0f, 1.0f};
    r.uv = {s.x * site.offset_scale, s.y * site.offset_scale, 0, 0};
    r.clip = site.clip;
    r.fade = render::pack_fade(site.fades, site.clip, site.clip);
    out.push_back(r);
  });
}

}  // namespace vorn::runtime::shadows
