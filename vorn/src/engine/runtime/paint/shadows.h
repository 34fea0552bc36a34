#pragma once
// A node's box shadows: the drop shadows go under everything the node paints, the inset shadows
// over its fill and border. Both walk one chain: the element's own shadows (the first four may be
// animated), then, while the frame has sticky nodes, the shadows a held sticky element shows,
// faded in over its first 8 device pixels of sticky offset.
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "vorn/src/core/color/color.h"
#include "vorn/src/view/el/visual.h"
#include "vorn/src/render/renderer/instance.h"
#include "vorn/src/view/painters/shadow_paint.h"

namespace vorn::runtime::shadows {

// Own shadows with an index below this may follow the "shadow" and "shadow-color" tracks.
constexpr size_t kAnimated = 4;

// Current values of the animated shadow properties of own shadow `i` (i < 4); none when the
// node has no live track for it.
struct Animated {
  std::function<std::optional<color::Color>(size_t i)> color;                // "shadow-color" 69 + i
  std::function<std::optional<std::array<float, 4>>(size_t i)> geometry;    // "shadow" 90 + i: x, y, blur, spread
};

// The shadow chain of one node.
struct Chain {
  std::span<const el::Shadow> own;
  std::span<const el::Shadow> sticky;  // used only while the frame has sticky nodes
  float sticky_offset = 0;             // device pixels the sticky placement moved the node
  const Animated* animated = nullptr;  // null when the store holds no tracks
};

// How strongly a held sticky element shows its shadows: full strength from 8 device pixels.
float sticky_factor(float offset);

// Calls `fn(shadow, colour)` for every shadow of the chain in order, with animated geometry
// (blur clamped at 0) and colour resolved, and sticky colours faded.
void for_each(const Chain& chain, const std::function<void(const el::Shadow&, const color::Color&)>& fn);

// The drop shadows, through `push_shadow`, before the node's box records.
void push_drop_shadows(std::vector<render::Instance>& out, const Chain& chain, const shadow_paint::ShadowSite& site);

// The inset shadows, written as kind-3 records after the node's box records.
struct InsetSite {
  render::Vec4 rect{};
  render::Vec4 signed_radii{};  // negative for continuous corners
  float offset_scale = 1;       // pixel scale x layer scale
  float pixel_scale = 1;
  float opacity = 1;            // box paint opacity
  bool srgb = false;
  render::Vec4 clip = render::UNCLIPPED;
  render::Vec4 fades{};
};
void push_inset_shadows(std::vector<render::Instance>& out, const Chain& chain, const InsetSite& site);

}  // namespace vorn::runtime::shadows
