// The colour the renderer clears the window to before drawing the frame's records.
#include "vorn/src/engine/runtime/paint/content/scene_values.h"
#include "vorn/src/view/painters/blend.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

std::array<float, 4> Runtime::clear_color() const {
  if (output.transparent_window) return {0, 0, 0, 0};
  // The content root: past the drawn window frame when there is one.
  size_t root = 0;
  if (!tree.nodes.empty() && tree.nodes[0].key && *tree.nodes[0].key == "vorn-frame") root = 1;
  if (root >= tree.nodes.size()) return {0, 0, 0, 1};
  const types::Node& node = tree.nodes[root];
  color::Color c = paint_content::animated_or(motion.scene, node.id, PaintProp::FillColor, node.visual.fill);
  if (output.srgb) {
    c.r = blend::srgb_encode(c.r);
    c.g = blend::srgb_encode(c.g);
    c.b = blend::srgb_encode(c.b);
  }
  // Opaque whatever the fill's alpha: what lies behind the window must never show through.
  return {c.r, c.g, c.b, 1};
}

}  // namespace vorn::runtime
