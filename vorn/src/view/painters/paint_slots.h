#pragma once
// Records that draw nothing in the uber shader but tell the renderer to do work at their place in
// the paint order: an effect slot (the renderer calls the effect's callback there) and a backdrop
// blur (the renderer splits the pass and blurs what is drawn so far behind a rounded box).
#include <cstdint>
#include <optional>
#include <vector>

#include "vorn/src/view/el/visual.h"
#include "vorn/src/render/renderer/instance.h"

namespace vorn::runtime::paint_slots {

// Where an effect slot is drawn: the element's box, corners, clip and its box record's fade word.
struct SlotSite {
  render::Vec4 rect{};  // x, y, w, h
  render::Vec4 radii{};
  render::Vec4 clip = render::UNCLIPPED;
  render::Words fade{};
};

// Appends the slot record alone at full opacity, and answers nothing. Below it, the slot goes
// inside a layer of that opacity (begin, slot, end) and the slot record's index is answered: the
// paint pass clears its fade and the next record's once the element's content is drawn, so the
// fade is applied once, by the layer's composite. The 32-bit `effect_id` travels as two exact
// 16-bit halves in the float lanes.
std::optional<size_t> push_effect(std::vector<render::Instance>& out, const el::effect::EffectSlot& slot,
                                  std::uint32_t effect_id, const SlotSite& site, float scale, float opacity);

struct BlurredBox {
  render::Vec4 rect{};   // x, y, w, h
  render::Vec4 radii{};  // never negative
  bool continuous = false;
};

struct BlurSite {
  render::Vec4 clip = render::UNCLIPPED;
  render::Vec4 fades{};                        // left, top, right, bottom
  render::Vec4 fade_rect = render::UNCLIPPED;  // the rectangle the fade ramps start from
};

struct RoundedClip {
  render::Vec4 rect{};  // x0, y0, x1, y1
  render::Vec4 radii{};
};

// Appends one backdrop-blur record and answers the corner radius the element's shadows must leave
// clear (negative for continuous corners).
float push_backdrop_blur(std::vector<render::Instance>& out, const BlurredBox& element, const BlurSite& site,
                         const std::optional<RoundedClip>& rounded_clip, float radius, float scale, float opacity);

}  // namespace vorn::runtime::paint_slots
