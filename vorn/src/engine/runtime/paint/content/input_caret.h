#pragma once
// Where a text input's caret is drawn, and the caret position and height the runtime reports.
#include <array>
#include <optional>

#include "vorn/src/engine/runtime/paint/content/text_geometry.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::text { class TextSystem; }

namespace vorn::runtime::paint_helpers {

struct CaretGeometry {
  float x = 0, y = 0, w = 0, h = 0;  // device pixels
  std::array<float, 2> point{};      // top-left in points
  float zoom_twice = 2;
  float height = 0;                  // line height in points
};

// The caret of a text input: none unless the node has a text spec, a layout and an edit. `box` is
// the border box (x0, y0, x1, y1); `snap` whether the node's text snaps to whole pixels; `zoom`
// the node's scale and `scale` the device pixel scale; `scrolls` the single-line offsets the text
// was drawn with. At rest the caret sits on whole pixels and is a whole number of pixels wide.
std::optional<CaretGeometry> input_caret(const types::Node& node, std::array<float, 4> box, bool snap,
                                         text::TextSystem& text, float zoom, float scale,
                                         paint_content::LineScrolls* scrolls);

}  // namespace vorn::runtime::paint_helpers
