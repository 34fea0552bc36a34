#pragma once
// The node attributes the layer, clip and box-effect steps read, by the names those steps use.
// Attributes the element model does not carry yet answer their default here, in one place.
#include <array>
#include <optional>

#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::paint::layer_reads {

// A text that fades its overflow or shows live text: both want the node's own group layer.
inline bool text_fades(const types::Node& n) { return n.text && (n.text->fade_out || n.text->rare->live); }
inline bool single_line_input(const types::Node& n) { return n.input && n.input->flags[1] != 0; }
// The factor of everything the node itself paints (1 until the element model carries one).
inline float own_paint_opacity(const types::Node&) { return 1.0f; }
// The node's own clip fade, points: left, top, right, bottom.
inline std::optional<std::array<float, 4>> clip_fade(const types::Node& n) { return n.visual.cold->edge_fade; }
// The node asks for the input-method area when no caret claims it.
inline bool input_method(const types::Node& n) { return n.visual.marks.input_method != 0; }
// A node help prefers the space above its node.
inline bool help_above(const types::Node& n) { return n.cold->cold_flags[1]; }

}  // namespace vorn::runtime::paint::layer_reads
