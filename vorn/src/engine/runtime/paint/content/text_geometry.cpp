/*
 * Derives a text's content edges from its box and layout insets, then places the start of the
 * first line between them. Alignment moves that start first, and a single-line input's scroll is
 * subtracted afterwards, so the edges themselves stay unscrolled.
 */
#include "vorn/src/engine/runtime/paint/content/text_geometry.h"

#include <algorithm>
#include <cmath>

#include "sys/paragraph/layout.h"
#include "vorn/src/text/edit/text_edit.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/commit/text_layout/single_line.h"

namespace vorn::runtime::paint_content {

namespace {

// 0 start, 1 centre, 2 and above end; a wrapping text is aligned by its layout.
uint8_t text_alignment(const types::Node& node) { return node.text ? node.text->align : 0; }

bool single_line(const types::Node& node) {
  return node.input && node.input->flags[1] != 0;
}

}  // namespace

TextEdges text_edges(const types::Node& node, float origin_x, float origin_y, float right_edge, float inset_factor,
                     float zoom, float scale, LineScrolls* scrolls) {
  const auto& r = node.layout_result;
  TextEdges e;
  e.left = origin_x + r[8] * inset_factor * scale;
  e.top = origin_y + r[9] * inset_factor * scale;
  e.right = right_edge - r[10] * inset_factor * scale;
  e.x = e.left;
  const uint8_t align = text_alignment(node);
  if (node.text && !node.text->wrap && node.text_layout && align != 0) {
    // The full width, as every box placed over the text measures it (no rounding up).
    const float w = node.text_layout->full_width() * zoom;
    // With left 10, right 110 and w 60, centred text starts at 30 and end-aligned text at 50. A
    // line wider than the edges starts left of `left`.
    e.x = align == 1 ? e.left + (e.right - e.left - w) * 0.5f : e.right - w;
  }
  if (single_line(node) && node.text_layout) {
    // The width is divided by the zoom and the resulting scroll multiplied by it; the floor avoids
    // a division by zero at zoom 0.
    e.x -= single_line_scroll(scrolls, node, scale, (e.right - e.left) / std::max(zoom, 1e-4f)) * zoom;
  }
  return e;
}

float single_line_scroll(LineScrolls* scrolls, const types::Node& node, float scale, float width) {
  if (!node.input || !node.text || !node.text_layout) return 0;
  const edit::TextEdit& edit = node.input->edit;
  if (scrolls) return text_layout::single_line_scroll(*scrolls, node.path, edit, node.text->content, *node.text_layout, scale, width);
  // Without a map, an unfocused input stays at its start.
  return edit.focused ? text_layout::single_line_offset(edit, node.text->content, *node.text_layout, 0, scale, width) : 0;
}

}  // namespace vorn::runtime::paint_content
