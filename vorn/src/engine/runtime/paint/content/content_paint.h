#pragma once
// What the paint pass hands to element content painting for one node, the scratch lists every
// content paint reuses, and the paint probe's map.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vorn/src/text/engine/atlas.h"
#include "vorn/src/text/engine/decorations.h"
#include "vorn/src/text/engine/pill_chips.h"

namespace vorn::motion_gate::check::paint { struct Paint; }
namespace vorn::el { struct IconRecord; }

namespace vorn::runtime::paint_content {

// The node's current geometry and inherited paint state; device pixels unless said otherwise.
struct ContentPaint {
  std::optional<float> loop_value;  // the node's loop track, when it has one
  uint32_t box_fit = 0;             // 1: the laid-out content is fitted into the current box
  float fit_factor = 1;             // scale of the laid-out content within the box (box fit)
  std::array<float, 2> fit_offset{};  // points, box fit only
  std::optional<std::array<float, 4>> caret;  // x, y, w, h when the caret shows
  std::array<float, 2> box_min{}, box_max{};
  std::array<float, 2> content_min{}, content_max{};
  std::array<float, 2> size{};       // border box in points
  std::array<float, 4> radii{};      // negative: a continuous corner
  float zoom = 1;
  float opacity = 1;
  float draw_progress = 1;
  std::array<float, 4> clip{-1000000.0f, -1000000.0f, 1000000.0f, 1000000.0f};
  std::array<float, 4> fades{};      // left, top, right, bottom
  float hover_amount = 0;
  float raster_param = 1;            // the fixed raster scale of kind 2
  bool snap = true;
  uint8_t scale_motion = 0;          // 0 follow the zoom, 1 quantised, 2 fixed raster scale
};

// The window's text selection across elements, as the paint pass took it: (node index, start,
// end bytes) in tree order.
struct WindowSelection {
  std::span<const std::tuple<size_t, uint32_t, uint32_t>> ranges;
};

// Scratch lists every content paint empties before use and keeps the capacity of.
struct Scratch {
  std::vector<text::atlas::GlyphQuad> glyphs;
  std::vector<text::decorations::PaintedDeco> decos;
  std::vector<text::pill_chips::ChipIcon> icons;
  std::vector<text::pill_chips::BareIcon> bare;
  std::vector<std::optional<color::Color>> inks;  // span colours handed to glyph extraction
  // The text system knows an icon by its address, so each element icon gets one lasting view.
  std::unordered_map<const el::IconRecord*, text::icon::Icon> icon_views;
};

// The paint probe's result: one record per presented element, by (key path, exiting).
using PaintMap = std::map<std::pair<std::string, bool>, motion_gate::check::paint::Paint>;

}  // namespace vorn::runtime::paint_content
