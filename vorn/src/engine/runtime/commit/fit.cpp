/*
 * Rewrites layout styles for horizontal scrolling and for aspect fitting. Fitting takes two steps:
 * the first style claims as much room as the maximum size allows, and the second turns the room
 * that layout gave into fixed points. Both steps return a new style, so flattening can keep the
 * one from before the fit, while the scroller rewrite edits its argument in place.
 */
#include "vorn/src/engine/runtime/commit/fit.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/core/pixels/pixels.h"

namespace vorn::runtime::commit {

using layout_engine::AlignKeyword;
using layout_engine::Dim;
using layout_engine::DimKind;

namespace detail {

// Percentages are fractions here: 1.0 is 100 %, and 0.5 leaves the width alone.
bool is_full_percent(Dim d) { return d.kind == DimKind::Percent && d.value == 1.0f; }

// Shared by both scroll modes; `auto_min_on_auto_width` says whether an auto width also turns
// an auto minimum width into 100 %.
void unwrap(vorn_layout::style::CompactStyle& style, bool align, bool auto_min_on_auto_width) {
  style.modify_cold([&](layout_engine::Style& s) {
    // Read before the width is overwritten, since the minimum width below depends on what it was.
    // In mode 1 with an auto minimum, a 100 % width gets a 100 % minimum, but an auto width keeps
    // the auto one.
    const bool was_auto = s.width.kind == DimKind::Auto;
    if (was_auto || is_full_percent(s.width)) {
      s.width = Dim::max_content();
      if ((auto_min_on_auto_width || !was_auto) && s.min_width.kind == DimKind::Auto)
        s.min_width = Dim::percent(1.0f);
    }
    s.flex_shrink = 0;
    if (align && !s.align_self) s.align_self = layout_engine::ItemAlign{AlignKeyword::FlexStart, {}};
  });
}

}  // namespace detail

void unwrapped_width(vorn_layout::style::CompactStyle& style, bool align) { detail::unwrap(style, align, true); }

}  // namespace vorn::runtime::commit

namespace vorn::runtime::flatten {

using layout_engine::Dim;

void apply_scroll_x_child(CompactStyle& style, uint8_t mode, bool align) {
  if (mode == 0) commit::unwrapped_width(style, align);
  else commit::detail::unwrap(style, align, false);
}

CompactStyle fit_room(const CompactStyle& style, bool row) {
  CompactStyle out = style;
  out.modify_cold([&](layout_engine::Style& s) {
    s.width = s.max_width;
    s.height = s.max_height;
    if (s.min_width.kind == layout_engine::DimKind::Auto) s.min_width = Dim::points(0);
    if (s.min_height.kind == layout_engine::DimKind::Auto) s.min_height = Dim::points(0);
    // A main-axis maximum of 300 points starts the element at 300 and lets it shrink; without one
    // it starts at 0 and grows into the free space.
    const Dim main_max = row ? s.max_width : s.max_height;
    s.flex_basis = main_max.kind == layout_engine::DimKind::Auto ? Dim::points(0) : Dim::auto_();
    s.flex_grow = 1;
    s.flex_shrink = 1;
    s.align_self = layout_engine::ItemAlign{layout_engine::AlignKeyword::Stretch, {}};
    s.aspect_ratio.reset();
  });
  return out;
}

// The tighter side wins: ratio 2 in a 300 by 100 room gives min(300, 200) = 200 by 100, and in a
// 100 by 100 room 100 by 50. The ratio must not be 0, as the height divides by it.
CompactStyle fitted(const CompactStyle& style, float ratio, float room_width, float room_height) {
  const float by_height = room_height * ratio;
  float w = std::isnan(by_height) ? room_width : std::min(room_width, by_height);
  w = std::fmax(w, 0.0f);  // also turns a NaN room width into 0
  CompactStyle out = style;
  out.modify_cold([&](layout_engine::Style& s) {
    s.width = Dim::points(w);
    s.height = Dim::points(w / ratio);
    s.flex_basis = Dim::auto_();
    s.flex_grow = 0;
    s.flex_shrink = 0;
    s.aspect_ratio.reset();
  });
  return out;
}

float pixel_ratio(const pixels::Pixels& image) {
  const auto [width, height] = image.size();
  // Flattening sets an aspect ratio only above 0, so an empty image leaves the style without one.
  if (width == 0 || height == 0) return 0.0f;
  return static_cast<float>(width) / static_cast<float>(height);
}

}  // namespace vorn::runtime::flatten
