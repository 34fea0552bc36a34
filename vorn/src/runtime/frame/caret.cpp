// The focused input's caret as the frame turn watches it: where it is in the window, and whether
// it moved since the last report (the window host hands it to the system input method).
#include <string>

#include "vorn/src/el/input_spec.h"
#include "vorn/src/runtime/paint_content/input_caret.h"
#include "vorn/src/runtime/runtime.h"

namespace vorn::runtime {

std::optional<std::array<float, 4>> Runtime::caret_rect(size_t i) const {
  if (i >= nodes.size()) return std::nullopt;
  const types::Node& node = nodes[i];
  if (!node.input || !node.input->edit.focused || !text) return std::nullopt;
  const float s = pixel_scale > 0 ? pixel_scale : 1.0f;
  const layout_read::Rect at = placed(nodes, i, true);  // scroll offsets and anchoring followed
  const std::array<float, 4> box{at[0] * s, at[1] * s, (at[0] + at[2]) * s, (at[1] + at[3]) * s};
  // A copy: asking where the caret is must not move the input's remembered scroll.
  paint_content::LineScrolls scrolls = single_line_scrolls;
  const auto caret = paint_helpers::input_caret(node, box, true, *text, 1.0f, s, &scrolls);
  if (!caret) return std::nullopt;
  return std::array<float, 4>{caret->point[0], caret->point[1], caret->w / s, caret->height};
}

bool Runtime::caret_moved() {
  std::optional<std::pair<std::string, std::array<float, 4>>> now;
  for (size_t i = 0; i < nodes.size() && !now; ++i) {
    if (const auto rect = caret_rect(i)) now.emplace(nodes[i].path, *rect);
  }
  if (now == turn.caret_seen) return false;
  turn.caret_seen = std::move(now);
  return true;
}

}  // namespace vorn::runtime
