/*
 * Turns property and node ids into labels for traces and debug text, by table lookup for names and
 * plain formatting for numbers.
 */
#include "vorn-motion/src/props.h"

namespace vorn_motion::props {

std::string_view prop_name(PropId id) {
  static constexpr std::string_view kScene[] = {
      "opacity", "frame", "offset", "scale",    "rotation", "blur",
      "radius",  "fill",  "mask",   "scroll",   "presence", "travel"};
  const uint16_t v = id.value;
  if (v < 12) return kScene[v];
  for (const PaintPropName& n : kPaintPropNames) {
    // Ids 69 to 72 all fall in the entry with first 69 and count 4, so they share its name.
    const uint16_t first = static_cast<uint16_t>(n.first);
    if (v >= first && v < first + n.count) return n.name;
  }
  return "custom";
}

std::string debug_text(NodeId id) { return "NodeId(" + std::to_string(id.value) + ")"; }
std::string debug_text(PropId id) { return "PropId(" + std::to_string(id.value) + ")"; }

}  // namespace vorn_motion::props
