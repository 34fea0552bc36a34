#pragma once
// Layout-style rewrites flattening applies on its own account: room for an aspect-fitted
// element's first layout pass and its fitted size afterwards, the aspect ratio of an image with
// one free side, and the unwrapped width of a horizontal scroller's children.
#include <cstdint>

#include "vorn-layout/src/style/compact_style.h"

namespace vorn::pixels { struct Pixels; }

namespace vorn::runtime::commit {

// Lets a horizontal scroller's child grow past the viewport: an auto or 100 % width becomes its
// max-content width (an auto minimum width then 100 %), it never shrinks, and with `align` it
// starts at the flex start unless it aligns itself.
void unwrapped_width(vorn_layout::style::CompactStyle& style, bool align);

namespace detail {
// The rewrite behind both scroll modes; `auto_min_on_auto_width` says whether an auto width also
// turns an auto minimum width into 100 %.
void unwrap(vorn_layout::style::CompactStyle& style, bool align, bool auto_min_on_auto_width);
}  // namespace detail

}  // namespace vorn::runtime::commit

namespace vorn::runtime::flatten {

using vorn_layout::style::CompactStyle;

// Mode 0: the scroller's single child; mode 1: one of several (an auto width keeps its minimum).
void apply_scroll_x_child(CompactStyle& style, uint8_t mode, bool align);
// The first-pass style of an aspect-fitted element: as large as its maximum size allows.
CompactStyle fit_room(const CompactStyle& style, bool row);
// The element sized to `ratio` within the room the first pass gave it.
CompactStyle fitted(const CompactStyle& style, float ratio, float room_width, float room_height);
// Width over height; 0 when either is 0.
float pixel_ratio(const pixels::Pixels& image);

}  // namespace vorn::runtime::flatten
