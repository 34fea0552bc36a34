// Paint declarations: background layers, edge-fade masks, corners, border, shadows, opacity,
// clipping and blurs.
#include <cmath>
#include <variant>
#include <vector>

#include "vorn/src/view/el/visual.h"
#include "vorn/src/tooling/web_export/css.h"

namespace vorn::runtime::web_export::css {

namespace {

// Joins the stops in list order without sorting them. Offsets are fractions of the gradient's
// length, so a stop at 0.25 is written as 25%.
std::string gradient_stops(const el::Gradient& g) {
  std::string out;
  for (const el::GradientStop& stop : g.stops) {
    if (!out.empty()) out += ',';
    out += color(stop.color) + " " + number(stop.offset * 100.0f) + "%";
  }
  return out;
}

// A radius as a share of the box side it runs along; in points when the side has no size.
std::string radius_text(float radius, float side) {
  // The negated test also catches a NaN side, so the division below runs only with a positive
  // side. A radius of 50 on a side of 200 becomes 25%; on a side of 0 it stays 50px.
  if (!(side > 0)) return px(radius);
  return number(radius / side * 100.0f) + "%";
}

std::string gradient_layer(const el::Gradient& g, float width, float height) {
  // The angle is held in radians and CSS is given degrees, hence the factor 180/π: 1.5708 comes
  // out as 90deg.
  if (const auto* linear = std::get_if<el::LinearGeometry>(&g.geometry))
    return "linear-gradient(" + number(linear->angle * 57.29578f) + "deg," + gradient_stops(g) + ")";
  // std::get throws if the geometry is neither linear nor radial, so a new kind of geometry needs
  // its own branch above this line. The centre is a fraction of the box: 0.5 is written as 50%.
  const auto& radial = std::get<el::RadialGeometry>(g.geometry);
  return "radial-gradient(" + radius_text(radial.radius_x, width) + " " + radius_text(radial.radius_y, height) +
         " at " + number(radial.center[0] * 100.0f) + "% " + number(radial.center[1] * 100.0f) + "%," +
         gradient_stops(g) + ")";
}

// A mask fading in over `start` points and out over the last `end` points towards `side`.
std::string fade_mask(std::string_view side, float start, float end) {
  // The sign is dropped, so -20 and 20 fade over the same distance.
  start = std::abs(start);
  end = std::abs(end);
  // A side with no fade starts opaque at the very edge. fade_mask("right", 20, 0) gives
  // linear-gradient(to right,transparent 0,#000 20px,#000 100%).
  std::string stops = start != 0 ? "transparent 0,#000 " + px(start) : "#000 0";
  stops += end != 0 ? ",#000 calc(100% - " + px(end) + "),transparent 100%" : ",#000 100%";
  return "linear-gradient(to " + std::string(side) + "," + stops + ")";
}

std::string shadow_text(const el::Shadow& s) {
  return std::string(s.inset ? "inset " : "") + px(s.x) + " " + px(s.y) + " " + px(s.blur) + " " + px(s.spread) + " " +
         color(s.color);
}

bool has_name(const Declarations& list, std::string_view name) {
  for (const auto& [n, v] : list)
    if (n == name) return true;
  return false;
}

}  // namespace

// Appends to a list that must already hold the layout declarations: the border and overflow steps
// below look in it to decide what to add. visual.cold is read without a check, so it must be set.
void paint(const el::visual::Visual& visual, Declarations& list, float width, float height) {
  const el::visual::VisualCold& cold = *visual.cold;

  // CSS paints the first background layer on top and accepts a plain colour only in the last one.
  // The order of these three pushes therefore matters, and the fill must stay at the end.
  std::vector<std::string> layers;
  if (cold.gradient) layers.push_back(gradient_layer(*cold.gradient, width, height));
  if (cold.fill_gradient)
    layers.push_back("linear-gradient(" + color((*cold.fill_gradient)[0]) + "," + color((*cold.fill_gradient)[1]) + ")");
  if (visual.fill.a > 0) layers.push_back(color(visual.fill));
  if (!layers.empty()) {
    std::string value;
    for (const std::string& layer : layers) value += (value.empty() ? "" : ",") + layer;
    list.emplace_back("background", std::move(value));
  }

  if (cold.edge_fade) {
    const auto& [left, top, right, bottom] = *cold.edge_fade;
    std::vector<std::string> masks;
    // Left and right share one horizontal mask, top and bottom one vertical mask. A pair with both
    // distances zero adds none.
    if (left != 0 || right != 0) masks.push_back(fade_mask("right", left, right));
    if (top != 0 || bottom != 0) masks.push_back(fade_mask("bottom", top, bottom));
    if (!masks.empty()) {
      const std::string value = masks.size() == 2 ? masks[0] + "," + masks[1] : masks[0];
      list.emplace_back("-webkit-mask-image", value);
      list.emplace_back("mask-image", value);
      // Two masks would by default add up, and each would fill in the other's faded edges.
      // Intersecting them keeps both fades; the prefixed property uses the older keyword for the
      // same operation.
      if (masks.size() == 2) {
        list.emplace_back("-webkit-mask-composite", "source-in");
        list.emplace_back("mask-composite", "intersect");
      }
    }
  }

  // Continuous corners keep their radius negated; the size is the same.
  const std::array<float, 4> radii{std::abs(visual.radii[0]), std::abs(visual.radii[1]), std::abs(visual.radii[2]),
                                   std::abs(visual.radii[3])};
  if (radii[0] > 0 || radii[1] > 0 || radii[2] > 0 || radii[3] > 0) {
    if (radii[0] == radii[1] && radii[1] == radii[2] && radii[2] == radii[3])
      list.emplace_back("border-radius", px(radii[0]));
    else
      list.emplace_back("border-radius", px(radii[0]) + " " + px(radii[1]) + " " + px(radii[2]) + " " + px(radii[3]));
  }

  // The first shadow in the list is painted on top, so a border drawn as a shadow goes in ahead of
  // the element's own shadows.
  std::vector<std::string> shadows;
  if (visual.border_width > 0 && visual.border_color.a > 0) {
    // A border-width already in the list means that layout has reserved room for the border, so a
    // real border can be drawn there.
    if (has_name(list, "border-width")) {
      list.emplace_back("border-style", "solid");
      list.emplace_back("border-color", color(visual.border_color));
    } else {
      // A border drawn as an inset shadow takes no layout space, as the element's border does not.
      shadows.push_back("inset 0 0 0 " + px(visual.border_width) + " " + color(visual.border_color));
    }
  }
  for (const el::Shadow& s : cold.shadows) shadows.push_back(shadow_text(s));
  if (!shadows.empty()) {
    std::string value;
    for (const std::string& s : shadows) value += (value.empty() ? "" : ",") + s;
    list.emplace_back("box-shadow", std::move(value));
  }

  // An opacity that reads as 1 in the number form would only repeat the default.
  if (visual.opacity < 0.999f && number(visual.opacity) != "1") list.emplace_back("opacity", number(visual.opacity));
  const bool clips = cold.clip_radius || cold.clip_radii;
  if (clips || cold.edge_fade) {
    // Any declaration whose name begins with overflow, overflow-x included, keeps the clip from
    // being added, as a later overflow would override it. An edge fade asks for the clip even when
    // its four distances are zero.
    bool overflow_set = false;
    for (const auto& [name, value] : list) overflow_set = overflow_set || name.starts_with("overflow");
    if (!overflow_set) list.emplace_back("overflow", "hidden");
  }
  if (cold.backdrop_blur > 0) list.emplace_back("backdrop-filter", "blur(" + px(cold.backdrop_blur) + ")");
  if (visual.blur > 0) list.emplace_back("filter", "blur(" + px(visual.blur) + ")");
}

}  // namespace vorn::runtime::web_export::css
