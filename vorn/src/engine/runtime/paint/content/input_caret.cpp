/*
 * Places a text input's caret by taking the cursor box from the text layout and mapping it through
 * the zoom onto the text's edges. Those edges use the caller's line scrolls, so the caret stays
 * with text that is scrolled sideways.
 */
#include "vorn/src/engine/runtime/paint/content/input_caret.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/paint/content/text_geometry.h"
#include "vorn/src/engine/runtime/commit/text_layout/single_line.h"
#include "vorn/src/text/engine/cursor.h"

namespace vorn::runtime::paint_helpers {

std::optional<CaretGeometry> input_caret(const types::Node& node, std::array<float, 4> box, bool snap,
                                         text::TextSystem&, float zoom, float scale,
                                         paint_content::LineScrolls* scrolls) {
  if (!node.text || !node.text_layout || !node.input) return std::nullopt;
  const float z = zoom, s = scale;
  const paint_content::TextEdges e = paint_content::text_edges(node, box[0], 0, box[2], z, z, s, scrolls);
  const float top_inset = e.top;

  const uint64_t at = text_layout::caret_index(node.input->edit, node.text->content);
  const text::cursor::Box c = text::cursor::cursor_geometry({uint32_t(at), text::cursor::Affinity::Downstream},
                                                            *node.text_layout, 1.5f * s);
  float k = float(c.y1 - c.y0);
  if (!(k > 0)) {
    // A cursor box without height takes the font's line height, else 1.25 times its size: size 16
    // at scale 2 gives 40.
    const float line = node.text->font.line_height > 0 ? node.text->font.line_height : 1.25f * node.text->font.size;
    k = line * s;
  }
  k *= z;

  const float px = e.x + float(c.x0) * z, py = box[1] + top_inset + float(c.y0) * z;
  float x = px, w = 1.5f * s * z;
  if (std::fabs(z - 1) <= 1e-5f) {
    // At rest the caret lands on the pixel grid the text's own phase puts its glyphs on.
    float phase = snap ? box[0] - std::round(box[0]) : 0.0f;
    if (std::fabs(phase) < 1.0f / 64) phase = 0;
    // The phase comes off before rounding and goes back after: a box at 10.3 has phase 0.3, so
    // 52.6 becomes 52.3.
    x = std::round(px - phase) + phase;
    w = std::round(1.5f * s);
  }
  w = std::max(w, 1.0f);
  // The bar covers the middle 80% of the line; the reported point and height describe the whole
  // line.
  return CaretGeometry{x, py + 0.1f * k, w, 0.8f * k, {px / s, py / s}, 2 * z, k / s};
}

}  // namespace vorn::runtime::paint_helpers
