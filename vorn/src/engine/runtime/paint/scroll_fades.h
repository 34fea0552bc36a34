#pragma once
// Edge fades and scroll viewports: what a node hands its descendants. A scroll viewport, or a
// node with its own clip fade, clips them to its rectangle and fades its edges (on a viewport's
// scrolling edges the fade grows in over the first 15 points of scroll); a growing row is cut at
// its bottom; a viewport moves its descendants by its scroll offsets in 1/64 device pixels.
#include <array>
#include <optional>
#include <utility>

#include "vorn/src/engine/runtime/paint/clip_state.h"

namespace vorn::runtime::scroll_edge {

// Points of scroll over which a partial fade reaches full strength.
constexpr double kFullAfter = 15.0;

// (fade width, ramp position) of a fade of `width` at scroll progress t in [0, 1]: the ramp
// position r is chosen so that the smooth ramp shows coverage 1 - t at the edge itself.
std::pair<float, float> partial(float width, float t);

}  // namespace vorn::runtime::scroll_edge

namespace vorn::runtime::scroll_fades {

// round(v x 64 s) / 64 s, halves away from zero: an offset in whole 1/64 device pixels.
float painted_offset(float v, float pixel_scale);

// What the viewport's scroll state says about its edges, in points.
struct ScrollEdges {
  double offset_x = 0, offset_y = 0;
  double extent_x = 0, extent_y = 0;
  float shift = 0;
  std::optional<double> stuck;  // the stick-to-bottom offset while held at the bottom
};

struct Viewport {
  std::optional<std::array<float, 4>> clip_fade;  // points: left, top, right, bottom
  bool is_viewport = false;
  uint8_t axes = 0;          // 0 vertical, 1 horizontal, 2 both
  float edge_fade = 0;       // scroll edge fade width, points
  const ScrollEdges* scroll = nullptr;
};

// Step 1: the node's own fades and clip for its descendants. `rect` is x0, y0, x1, y1.
void own_fades(clip_state::ClipState& state, const clip_state::Vec4& rect, const Viewport& v, float scale);

// Step 2: a growing row with cut `cut` (points, -1 none) clips and fades at its bottom.
void growth_cut(clip_state::ClipState& state, const clip_state::Vec4& rect, float cut, bool lifted,
                float pixel_scale);

}  // namespace vorn::runtime::scroll_fades
