#pragma once
// The node attributes the paint pass reads, by the names the pass uses. Attributes the element
// model does not carry yet answer their default here, in one place.
#include <algorithm>
#include <array>
#include <optional>

#include "vorn-motion/src/looping.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::paint::reads {

// Corners drawn as continuous curves (their radii travel negated).
inline bool continuous_corners(const types::Node& n) { return n.visual.marks.continuous != 0; }
// The node is a hover group: its children fade between two opacities as it is hovered.
inline bool hover_group(const types::Node& n) { return n.visual.marks.hover_group != 0; }
// The node's subtree is painted into a cached layer (whose hash also takes in the element's
// content key, `layer_key`).
inline bool cache_layer(const types::Node& n) { return n.visual.marks.cache_layer != 0; }
// The node follows the pointer's hover although it shows no hover colour.
inline bool hover_tracking(const types::Node& n) { return n.visual.marks.hover_track != 0; }
// The node's subtree glides as one layer while the node's transform changes.
inline bool own_layer(const types::Node& n) { return n.visual.marks.own_layer != 0; }
// The node opts out of pixel snapping.
inline bool no_snap(const types::Node& n) { return n.visual.marks.no_snap != 0; }
// The node's rest opacity as a group child is animated ("group-rest").
inline bool group_rest_animated(const types::Node& n) { return n.layout_flags.group_rest; }
// The node's scale is animated under "scale" (89).
inline bool scale_animated(const types::Node& n) { return n.layout_flags.zoom_running; }
// The node's own static scale.
inline float node_scale(const types::Node& n) { return n.zoom; }
inline bool has_press_handlers(const types::Node& n) { return n.handlers.present() && bool(n.handlers->press); }
inline bool clips_content(const types::Node& n) {
  return n.visual.cold->clip_radius || n.visual.cold->clip_radii;
}
// The group-hover pair (rest opacity, hover opacity) of a hover group's child.
inline std::optional<std::array<float, 2>> group_hover_pair(const types::Node& n) { return n.visual.cold->pair; }
// The node's transform origin as fractions of its box.
inline std::optional<std::array<float, 2>> origin_fractions(const types::Node& n) { return n.visual.cold->origin; }
// How far the node's effect slot reaches beyond its box, points; 0 without one.
inline float effect_extent(const types::Node& n) {
  return n.visual.cold->effect ? std::max(n.visual.cold->effect->amount, 0.0f) : 0.0f;
}
// The axes a scroll viewport scrolls on: bit 0 vertical, bit 1 horizontal; 0 for other nodes.
inline uint8_t scroll_axes(const types::Node& n) {
  constexpr uint8_t kNotScrolling = 2;
  const auto& scroll = n.cold->scroll;
  if (!scroll || *scroll == kNotScrolling) return 0;
  return n.cold->scroll_x == 0 ? 1 : n.cold->scroll_x == 1 ? 2 : 3;
}
// The paint tag the node's effect slot carries to the renderer; 0 for none.
inline uint32_t paint_tag(const types::Node& n) { return n.visual.paint_tag; }
// The system material the node asks for; `kNoMaterial` for none.
inline constexpr uint8_t kNoMaterial = 2;
inline uint8_t material_kind(const types::Node& n) { return n.cold->attr_d.value_or(kNoMaterial); }
// The node's capture mark: 1 when its screen box is reported among the capture rectangles.
inline uint8_t capture_mark(const types::Node&) { return 0; }
// Where a dashed border's pattern starts along the edge, points.
inline float dash_offset(const types::Node&) { return 0; }
// The loop kind's tag: value loops are 4, 5 and 6 (6 a sequence of poses).
inline std::optional<uint8_t> loop_tag(const types::Node& n) {
  if (!n.cold->loop_spec) return std::nullopt;
  return n.cold->loop_spec->tag();
}
inline bool value_loop(const types::Node& n) {
  const auto t = loop_tag(n);
  return t && *t >= 4 && *t <= 6;
}
// A travelling node keeps its content's size instead of scaling it to the travelling frame.
inline bool keeps_content_size(const types::Node& n) { return n.visual.cold->keep_size != 0; }
// Whether the node has a live binding of `kind` (any kind when none): 0 opacity, 1 offset,
// 2 scale, 3 fill colour, 4 frame, 5 blur, 6 trim.
inline bool has_live_binding(const types::Node& n, std::optional<uint8_t> kind) {
  for (const auto& b : n.cold->live)
    if (!kind || uint8_t(b.attribute) == *kind) return true;
  return false;
}

}  // namespace vorn::runtime::paint::reads
