#pragma once
// The caret's height when the text layout gives its line no extent.

namespace vorn::runtime::selection {

// The caret height in points from the caret's top and bottom in device pixels at `scale`: the
// line's own extent, else the line height when set, else 1.25 × the font size.
float caret_height(double top, double bottom, float scale, float line_height, float font_size);

}  // namespace vorn::runtime::selection
