#pragma once
// A node's box records: fill, state tints and border (flat or layered around gradients), in
// pure functions over the values the walk has gathered, so each rule can be checked alone.
#include <array>
#include <optional>
#include <vector>

#include "vorn/src/core/color/color.h"
#include "vorn/src/render/renderer/instance.h"

namespace vorn::runtime { class Runtime; }
namespace vorn::runtime::types { class Node; }

namespace vorn::runtime::paint {

struct NodeWork;

struct BoxInputs {
  // A state tint: whether it is considered at all, its amount (0..1) and its current colour.
  struct Tint {
    bool considered = false;
    float amount = 0;
    color::Color color;
  };
  bool srgb = false, dark = false;
  float pixel_scale = 1, layer_scale = 1;
  render::Vec4 rect{};   // x, y, w, h in device pixels
  render::Vec4 radii{};  // negative for continuous corners
  render::Vec4 clip = render::UNCLIPPED;
  render::Words fade{};  // provisional: the clip stands in for the fade rectangle
  float opacity = 1;     // the box paint opacity
  std::optional<color::Color> highlight;  // the focus highlight, when it shows
  Tint hover, press;
  color::Color fill;      // current "fill-color"
  color::Color own_fill;  // the node's own fill
  std::optional<color::Color> fill_track;  // a live "fill-color" track's value
  bool material = false;         // the node asks for a system material
  bool native_material = false;  // which the window draws natively this frame
  float border_width = 0;        // points
  color::Color border_color;     // current "border-color"
  std::optional<color::Color> bottom_color;  // current "border-bottom-color", when examined
  bool bottom_set = false;                   // the element sets a bottom colour
  std::optional<std::array<float, 2>> dash;  // dash and gap, points
  float dash_offset = 0;
  bool layered = false;           // gradients or a native surface lie between fill and tints
  bool fill_in_gradient = false;  // the fill is merged into the vertical gradient
};

// Border width in device pixels: whole pixels of at least one (with 1/64 slack) at the window
// scale, then times the layer scale; its sign is kept.
float border_px(float width_pt, float pixel_scale, float layer_scale);
// The tints (premultiplied, opacity not applied): highlight, then hover, then press, each over.
color::Color box_tints(const BoxInputs& in);
// The base fill (premultiplied, opacity not applied).
color::Color box_fill(const BoxInputs& in);

// The records of a layered box that lie above its gradients and native surface: the tint and
// border record, then the dashed border.
struct BoxAbove {
  std::optional<render::Instance> tints;
  std::optional<render::Instance> dashed;
};

// Appends the box records. A flat box is written whole (its dashed border last) and nothing is
// left above; a layered box writes its fill record and leaves the rest for `push_above`, once
// the gradients and the native surface are drawn.
BoxAbove push_box(std::vector<render::Instance>& out, const BoxInputs& in);
void push_above(std::vector<render::Instance>& out, BoxAbove& above);

// What the walk knows of the box beyond the node itself.
struct BoxGeometry {
  float pixel_scale = 1;
  render::Vec4 rect{};   // x, y, w, h
  render::Vec4 radii{};  // negative for continuous corners
  float opacity = 1;     // box paint opacity
  bool native_material = false;
};
BoxInputs box_inputs(const Runtime& rt, const NodeWork& w, const BoxGeometry& g);
// The box corner radii as records carry them: never negative, negated for continuous corners.
render::Vec4 signed_box_radii(const types::Node& node, const NodeWork& w);

}  // namespace vorn::runtime::paint
