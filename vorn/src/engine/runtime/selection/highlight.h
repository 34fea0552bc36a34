#pragma once
// The selection highlight behind selected text, as rounded rectangles on the frame's instance
// list. A window selection's rectangles join with their neighbours on the same line (across text
// elements too), so a selection shows as one band per line; a text field's selection gets one
// rectangle per box.
#include <array>
#include <cstddef>
#include <vector>

#include "vorn/src/render/renderer/instance.h"

namespace sys::paragraph { class Layout; }

namespace vorn::runtime::selectable {

// Where and how one highlight is drawn: the layout's origin and clip in device pixels, the colour
// premultiplied, `zoom` from layout units to device pixels.
struct HighlightPaint {
  std::array<float, 2> origin{};
  render::Vec4 colour{};
  float zoom = 1;
  float pixel_scale = 1;
  render::Vec4 clip = render::UNCLIPPED;
  render::Vec4 fades{};
};

// Highlights [start, end) of `layout` for the window's selection, joining with the highlights of
// the same style among the last instances.
void push_selection(std::vector<render::Instance>& instances, const sys::paragraph::Layout& layout, size_t start,
                    size_t end, const HighlightPaint& paint);
// Highlights [start, end) of a text field's layout: one rectangle per box.
void push_field_selection(std::vector<render::Instance>& instances, const sys::paragraph::Layout& layout, size_t start,
                          size_t end, const HighlightPaint& paint);

// The same for boxes already placed (x, y, w, h in device pixels), one per line piece in order.
void push_selection_boxes(std::vector<render::Instance>& instances, const std::vector<render::Vec4>& boxes,
                          const HighlightPaint& paint);

}  // namespace vorn::runtime::selectable
