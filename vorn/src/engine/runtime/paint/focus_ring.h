#pragma once
// Focus rings and outlines: at most one ring per node, a rounded border just outside its box.
#include <optional>

#include "vorn/src/core/color/color.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/render/renderer/instance.h"

namespace vorn::runtime::focus_ring {

// The default ring when the runtime has no focus ring style: 3 points of the half-alpha accent.
el::focus::Ring default_ring(const std::optional<el::focus::Ring>& style, const color::Color& half_accent);

// A ring width or offset in device pixels snapped to whole pixels, at least one: finite non-zero
// values only (the 1/64 keeps 1.5 pt at scale 2 from flooring to 2 pixels by rounding noise).
float snap(float device);

// Where and how a node's ring is drawn.
struct Site {
  render::Vec4 rect{};   // the node's paint rectangle x, y, w, h
  render::Vec4 radii{};  // box corner radii, negative = continuous
  float pixel_scale = 1;
  float layer_scale = 1;
  float opacity = 1;     // box paint opacity
  bool srgb = false;
  render::Vec4 clip = render::UNCLIPPED;
  render::Vec4 fades{};
};

// The ring record, none when its width or colour shows nothing.
std::optional<render::Instance> ring_record(const el::focus::Ring& ring, const Site& site);

}  // namespace vorn::runtime::focus_ring
