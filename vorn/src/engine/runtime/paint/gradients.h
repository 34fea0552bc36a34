#pragma once
// Box gradients: the vertical two-colour gradient (kind 4) and the stop segments of an angled or
// radial gradient (kind 11), one record per pair of neighbouring stops.
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "vorn/src/core/color/color.h"
#include "vorn/src/view/el/visual.h"
#include "vorn/src/render/renderer/instance.h"

namespace vorn::runtime::gradients {

// A continuous corner reaches this many times its nominal radius into the box.
constexpr float kContinuousReach = 1.5286648f;

// Where a box's gradient records go and how they are coloured.
struct Box {
  render::Vec4 rect{};   // x, y, w, h in device pixels
  render::Vec4 radii{};  // negative for continuous corners
  float scale = 1;       // pixel scale x layer scale
  float opacity = 1;     // box paint opacity
  bool srgb = false;
  render::Vec4 clip = render::UNCLIPPED;
  render::Vec4 fades{};
};

// The vertical gradient. `top` and `bottom` are the current colours (tracks 75, 76, falling back
// to the element's, transparent without one); `fill` the premultiplied base fill. Answers whether
// the plain fill record is to be left out (merged into the gradient).
bool push_vertical(std::vector<render::Instance>& out, const Box& box, color::Color top, color::Color bottom,
                   bool has_gradient, const color::Color& fill);

// The stop segments. `stop_color(k)` is the current colour of stop k (track 80 + k for k < 8,
// else the stop's own).
void push_stops(std::vector<render::Instance>& out, const Box& box, const el::Gradient& gradient,
                const std::function<color::Color(size_t k)>& stop_color);

// The part of the box (x0, y0, x1, y1, origin at its top-left) a radial segment whose outer
// ellipse reaches t1 must cover, widened so that it never cuts through a rounded corner; none
// when empty. `radii` as stored in the record (continuous corners negative).
std::optional<std::array<float, 4>> radial_sub_rect(std::array<float, 2> size, std::array<float, 2> center,
                                                    std::array<float, 2> radii_xy, float t1,
                                                    const render::Vec4& radii);

}  // namespace vorn::runtime::gradients
