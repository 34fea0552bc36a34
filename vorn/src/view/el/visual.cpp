/*
 * Cleans up gradient stops before a Gradient is made from them, and decides when two visuals count
 * as equal. Equality is split in layers: same_hot covers the fields held directly in Visual, while
 * those behind the cold pointer go through operator== for VisualCold, which handles shared content
 * itself and leaves the rest to same_plain_cold. A field added to either struct must join one of
 * these comparisons, or a change in it goes unnoticed.
 */
#include "vorn/src/view/el/visual.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "vorn-motion/src/curve.h"
#include "vorn/src/view/el/shape.h"

namespace vorn::el {

bool effect::operator==(const EffectSlot& a, const EffectSlot& b) {
  if (!(a.amount == b.amount) || a.flag != b.flag) return false;
  for (size_t i = 0; i < 4; ++i)
    if (std::bit_cast<uint32_t>(a.params[i]) != std::bit_cast<uint32_t>(b.params[i])) return false;
  return true;
}

// Offsets 1.5, NaN and 0.2 come out as 0.2 and 1.0. With no finite offset there is no gradient at
// all.
std::optional<Gradient> normalize_gradient_stops(std::variant<LinearGeometry, RadialGeometry> geometry,
                                                 std::vector<GradientStop> stops) {
  std::vector<GradientStop> kept;
  kept.reserve(stops.size());
  for (GradientStop stop : stops) {
    if (!std::isfinite(stop.offset)) continue;
    stop.offset = std::clamp(stop.offset, 0.0f, 1.0f);
    kept.push_back(stop);
  }
  if (kept.empty()) return std::nullopt;
  if (kept.size() == 1) {
    const color::Color only = kept[0].color;
    // One stop becomes two of the same color, so a gradient has at least two stops.
    kept = {{0.0f, only}, {1.0f, only}};
  } else {
    // Stable, so stops sharing an offset keep their given order and a hard color edge does not
    // flip.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    // Cut after sorting, so the stops with the highest offsets are the ones dropped.
    if (kept.size() > Gradient::kMaxStops) kept.resize(Gradient::kMaxStops);
  }
  return Gradient{std::move(kept), geometry};
}

namespace visual {

namespace {
// Identity is tried first to spare the deep comparison; a null and a non-null shape differ.
bool same_shape(const Rc<shape::Shape>& a, const Rc<shape::Shape>& b) {
  if (a.same(b)) return true;
  return a && b && *a == *b;
}
bool same_text(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b) {
  if (a == b) return true;
  return a && b && *a == *b;
}
}  // namespace

bool same_plain_cold(const VisualCold& a, const VisualCold& b) {
  return a.layer_key == b.layer_key && a.shadows == b.shadows && a.clip_radius == b.clip_radius &&
         a.effect == b.effect && a.blur_anim == b.blur_anim && a.icon == b.icon && a.icon_color == b.icon_color &&
         a.image == b.image && a.offset_anim == b.offset_anim && a.scale_anim == b.scale_anim &&
         a.rotation_anim == b.rotation_anim && a.border_bottom_color == b.border_bottom_color &&
         a.border_dash == b.border_dash && a.edge_fade == b.edge_fade && a.clip_radii == b.clip_radii &&
         a.outline == b.outline && a.pair == b.pair && a.quad == b.quad && a.origin == b.origin &&
         a.number == b.number && a.backdrop_blur == b.backdrop_blur && a.icon_turn == b.icon_turn &&
         a.enter_delay == b.enter_delay && a.word == b.word && a.byte == b.byte && a.switches == b.switches &&
         a.icon_color_set == b.icon_color_set && a.keep_size == b.keep_size && a.instant_motion == b.instant_motion &&
         a.bytes == b.bytes && a.image_fit == b.image_fit && a.image_align == b.image_align &&
         a.hover_transition == b.hover_transition && a.hover_key == b.hover_key && a.hover_alone == b.hover_alone;
}

bool operator==(const VisualCold& a, const VisualCold& b) {
  return a.video == b.video && a.fill_gradient == b.fill_gradient && a.gradient == b.gradient &&
         same_shape(a.shape, b.shape) && a.shared_refs == b.shared_refs && same_text(a.shared_text, b.shared_text) &&
         a.own_transition == b.own_transition && same_plain_cold(a, b);
}

bool same_hot(const Visual& a, const Visual& b) {
  return a.fill == b.fill && a.border_color == b.border_color && a.hover_color == b.hover_color &&
         a.press_color == b.press_color && a.radii == b.radii && a.offset == b.offset &&
         a.border_width == b.border_width && a.opacity == b.opacity && a.scale == b.scale && a.blur == b.blur &&
         a.rotation == b.rotation && a.paint_tag == b.paint_tag && a.marks == b.marks &&
         a.ride_trailing == b.ride_trailing;
}

bool operator==(const Visual& a, const Visual& b) {
  // The direct fields come first, so a difference there ends the comparison before the cold part
  // is looked at.
  return same_hot(a, b) && (a.cold.same(b.cold) || a.cold.get() == b.cold.get());
}

}  // namespace visual
}  // namespace vorn::el
