/*
 * Appends special records to the caller's draw list, so the order of calls decides what lies
 * beneath each one. Both functions reuse the common record's lanes for values of their own, and
 * take clip and fade from the site passed in.
 */
#include "vorn/src/view/painters/paint_slots.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vorn::runtime::paint_slots {

std::optional<size_t> push_effect(std::vector<render::Instance>& out, const el::effect::EffectSlot& slot,
                                  std::uint32_t effect_id, const SlotSite& site, float scale, float opacity) {
  render::Instance r;
  r.rect = site.rect;
  r.radii = site.radii;
  r.fill = {0, 0, 0, 1};
  r.border = {float(effect_id & 0xFFFFu), float(effect_id >> 16), 0, 0};
  r.params = {slot.flag ? 1.0f : 0.0f, render::kind::EFFECT, slot.amount * scale, scale};
  r.uv = slot.params;  // copied bit for bit: the parameters may hold packed words
  r.clip = site.clip;
  r.fade = site.fade;
  if (opacity >= 1.0f) {
    out.push_back(r);
    return std::nullopt;
  }
  render::Instance begin;
  begin.rect = site.rect;
  begin.fill = {0, 0, 0, std::max(opacity, 0.0f)};
  begin.params = {0, render::kind::LAYER_BEGIN, 0, 0};
  begin.clip = site.clip;
  begin.fade = site.fade;
  out.push_back(begin);
  r.clip = render::UNCLIPPED;  // the layer clips it
  out.push_back(r);
  render::Instance end;
  end.params[1] = render::kind::LAYER_END;
  end.clip = {0, 0, 0, 0};
  out.push_back(end);
  // Three records were just appended: with five already in the list, the slot is at 8 - 2 = 6,
  // between begin at 5 and end at 7.
  return out.size() - 2;
}

float push_backdrop_blur(std::vector<render::Instance>& out, const BlurredBox& element, const BlurSite& site,
                         const std::optional<RoundedClip>& rounded_clip, float radius, float scale, float opacity) {
  render::Vec4 clip = site.clip;
  bool rounded = false;
  if (rounded_clip) {
    const render::Vec4& rc = rounded_clip->rect;
    render::Vec4 meet = site.clip;
    for (int i = 0; i < 4; ++i) {
      // A NaN edge leaves that side to the site's clip, and also makes the comparison below fail,
      // so such a clip does not round corners.
      if (std::isnan(rc[i])) continue;
      meet[i] = i < 2 ? std::max(site.clip[i], rc[i]) : std::min(site.clip[i], rc[i]);
    }
    // Corners are rounded only if the intersection is the rounded clip itself; a tighter site clip
    // would move the curves to other edges.
    rounded = meet == rc;
    clip = meet;
  }
  render::Instance r;
  r.rect = element.rect;
  r.radii = element.radii;
  if (element.continuous) {
    for (float& c : r.radii) c = -c;
  }
  r.fill = {0, 0, 0, opacity};
  r.params = {radius * scale, render::kind::BACKDROP_BLUR, 0, scale};
  r.clip = clip;
  r.fade = render::pack_fade(site.fades, site.fade_rect, clip);
  // Overwrites the last fade word, so it has to follow pack_fade.
  if (rounded) r.fade[3] = render::pack_clip_radii(clip, rounded_clip->radii);
  out.push_back(r);

  float largest = std::max({element.radii[0], element.radii[1], element.radii[2], element.radii[3], 0.0f});
  // The radius is held to half the shorter side: 30 on a 100 by 40 box answers 20.
  float answer = std::max(std::min(largest, 0.5f * std::min(element.rect[2], element.rect[3])), 0.0f);
  return element.continuous ? -answer : answer;
}

}  // namespace vorn::runtime::paint_slots
