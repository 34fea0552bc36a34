#pragma once
// One outer drop shadow of an element as render records: nothing, a hard ring or box, or one
// blurred record (banded when the caster hides its middle). Inset shadows are the paint pass's own.
#include <optional>
#include <vector>

#include "vorn/src/core/color/color.h"
#include "vorn/src/view/el/visual.h"
#include "vorn/src/render/renderer/instance.h"

namespace vorn::runtime::shadow_paint {

// The element casting the shadow, as the paint pass sees it.
struct ShadowSite {
  // Present when the caster lies on a see-through backdrop, so the shadow leaves the caster's box
  // clear: the corner radius of that box, negative for continuous corners.
  std::optional<float> hole;
  render::Vec4 rect{};          // the caster's box, x, y, w, h in frame pixels
  render::Vec4 radii{};         // its corners as plain circular radii (never negative)
  render::Vec4 caster_radii{};  // the same, signed: negative = continuous corner
  float scale = 1;              // element units to pixels for offset and spread
  float blur_scale = 1;         // applied to the blur (the device scale alone)
  float opacity = 1;
  render::Vec4 clip = render::UNCLIPPED;
  render::Vec4 fades{};  // left, top, right, bottom
  bool srgb = false;
  bool covered = false;  // the caster's opaque fill hides the shadow under its box
};

// Appends the shadow's records. `color` replaces the shadow's stored colour (it may be animated);
// the shadow's inset flag is not read.
void push_shadow(std::vector<render::Instance>& out, const el::Shadow& shadow, const color::Color& color,
                 const ShadowSite& site);

}  // namespace vorn::runtime::shadow_paint
