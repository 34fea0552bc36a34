#include "vorn-motion/src/props.h"

namespace vorn_motion::props {

std::string_view prop_name(PropId id) {
  static constexpr std::string_view kScene[] = {
      "opacity", "frame", "offset", "scale",    "rotation", "blur",
      "radius",  "fill",  "mask",   "scroll",   "presence", "travel"};
  const uint16_t v = id.value;
  if (v < 12) return kScene[v];
  if (v < 64 || v > 95) return "custom";
  switch (v) {
    case 64: return "fill-color";
    case 65: return "border-color";
    case 66: return "text-color";
    case 67: return "hover-color";
    case 68: return "press-color";
    case 73: return "hover";
    case 74: return "press";
    case 75: case 76: return "gradient-color";
    case 77: return "outline-color";
    case 78: return "border-bottom-color";
    case 79: return "press-scale";
    case 88: return "icon-turn";
    case 89: return "scale";
    case 94: return "group-rest";
    case 95: return "trim";
    default: break;
  }
  if (v >= 69 && v <= 72) return "shadow-color";
  if (v >= 80 && v <= 87) return "radial-color";
  return "shadow";  // 90 to 93
}

std::string debug_text(NodeId id) { return "NodeId(" + std::to_string(id.value) + ")"; }
std::string debug_text(PropId id) { return "PropId(" + std::to_string(id.value) + ")"; }

}  // namespace vorn_motion::props
