// The focused input's caret in window points, and whether it moved since it was last seen: the
// commit measures again when it moved while layout settled, and the frame turn draws again.
#include "vorn/src/engine/runtime/selection/caret.h"

#include <algorithm>
#include <string>

#include "sys/paragraph/layout.h"
#include "base/src/fatal.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/paint/content/text_geometry.h"
#include "vorn/src/engine/runtime/anchor.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/commit/text_layout/single_line.h"
#include "vorn/src/text/engine/cursor.h"

namespace vorn::runtime {

namespace {

// The caret is a fixed hairline whatever the pixel scale; the painted one snaps to pixels.
constexpr float kCaretWidth = 1.5f;

// How far below its laid-out place a node is drawn because rows above it in growth stacks are
// still growing or shrinking: the caret must sit where its row is drawn, not where layout put it.
// Walks up from node `i` to the root or the first anchored node.
float stacked_row_correction(const Runtime& rt, std::span<const types::Node> list, size_t i) {
  if (rt.motion.stacks.empty()) return 0;
  const bool own_list = list.data() == rt.tree.nodes.data();
  float r = 0;
  for (size_t c = i; list[c].parent && !anchor::anchor_of(list[c]); c = *list[c].parent) {
    const size_t p = *list[c].parent;
    const auto stack = rt.motion.stacks.find(list[p].id);
    if (stack == rt.motion.stacks.end()) continue;
    const types::Stack& s = stack->second;
    const auto row = std::find(s.rows.begin(), s.rows.end(), list[c].id);
    if (own_list && row != s.rows.end()) {
      // Drawn as growth places its rows: the lead, then each earlier row's current height and gap.
      float above = 0;
      size_t tracked = 0;
      for (auto earlier = s.rows.begin(); earlier != row; ++earlier)
        if (const auto t = rt.motion.grow_tracks.find(*earlier); t != rt.motion.grow_tracks.end()) {
          above += t->second.current;
          ++tracked;
        }
      const auto offset = s.offsets.find(list[c].id);
      r += float(tracked) * s.gap + above + s.lead - (offset == s.offsets.end() ? 0.0f : offset->second);
    } else if (s.growing) {
      // A list the rows do not know yet (a fresh measurement): earlier siblings still drawn at
      // their tracks' heights rather than their laid-out ones.
      for (size_t e = p + 1; e < c; ++e) {
        if (list[e].parent != p) continue;
        if (const auto t = rt.motion.grow_tracks.find(list[e].id); t != rt.motion.grow_tracks.end())
          r += t->second.current - list[e].layout_result[7];
      }
    }
  }
  return r;
}

}  // namespace

namespace selection {

float caret_height(double top, double bottom, float scale, float line_height, float font_size) {
  if (bottom > top) return float(bottom - top) / scale;
  // A line the layout gave no extent: the height the text's line would take.
  return line_height > 0 ? line_height : font_size * 1.25f;
}

}  // namespace selection

std::optional<std::array<float, 4>> Runtime::caret_rect(std::span<const types::Node> list, size_t i) const {
  if (i >= list.size()) vorn::fatal("caret_rect: node index out of range");
  const types::Node& node = list[i];
  if (!node.input || !node.text || !node.text_layout || !node.input->edit.focused) return std::nullopt;
  const float s = window.pixel_scale > 0 ? window.pixel_scale : 1.0f;
  const layout_read::Rect at = placed(list, i, true);  // scroll offsets and anchoring followed
  // A copy: asking where the caret is must not move the input's remembered scroll.
  paint_content::LineScrolls scrolls = measure.single_line_scrolls;
  // Device pixels, as the text is drawn: content edges, alignment and single-line scroll.
  const paint_content::TextEdges e =
      paint_content::text_edges(node, at[0] * s, 0, (at[0] + at[2]) * s, 1, 1, s, &scrolls);

  const uint64_t index = text_layout::caret_index(node.input->edit, node.text->content);
  const text::cursor::Box c = text::cursor::cursor_geometry({uint32_t(index), text::cursor::Affinity::Downstream},
                                                            *node.text_layout, kCaretWidth * s);
  const text::FontSpec& font = node.text->font;
  const float height = selection::caret_height(c.y0, c.y1, s, font.line_height, font.size);
  const float top_padding = node.layout_result[9];
  const float rows = stacked_row_correction(*this, list, i);
  return std::array<float, 4>{(e.x + float(c.x0)) / s, float(c.y0) / s + at[1] + rows + top_padding, kCaretWidth,
                              height};
}

bool Runtime::caret_moved() { return caret_moved(tree.nodes); }

bool Runtime::caret_moved(std::span<const types::Node> list) {
  std::optional<cx::CaretRecord> now;
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i].input || !list[i].input->edit.focused) continue;
    if (const auto rect = caret_rect(list, i)) now = cx::CaretRecord{list[i].path, *rect};
    break;  // only the first focused input counts
  }
  if (now && app.caret && app.caret->path == now->path) {
    bool same = true;  // exact: any movement counts, and NaN never compares equal
    for (size_t k = 0; k < 4; ++k) same = same && app.caret->rect[k] == now->rect[k];
    if (same) return false;
  }
  if (!now && !app.caret) return false;
  app.caret = std::move(now);
  return true;
}

}  // namespace vorn::runtime
