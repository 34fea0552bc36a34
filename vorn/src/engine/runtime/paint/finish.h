#pragma once
// The end of a node's own paint: the effect slot, the element's content, and the finishing of
// every record the node produced (final fades, the clip and fade of an overflowing single line,
// the corners of a rounded clip, the inner fades of an effect layer).
#include <array>
#include <optional>
#include <span>

#include "vorn/src/render/renderer/instance.h"

namespace vorn::runtime::paint {

using Bounds = std::array<float, 4>;  // x0, y0, x1, y1

// The text clip and fades of a single line of text that may overflow its content box.
struct LineClip {
  Bounds clip{};
  std::array<float, 4> fades{};  // left, top, right, bottom
  Bounds fade_rect{};
};

struct LineInputs {
  Bounds box{};                    // the node's snapped box, device pixels
  float drawn_width = 0;           // width of its drawn rectangle, device pixels
  std::array<float, 4> padding{};  // left, top, right, bottom, points
  float layout_width = 0;          // points
  float line_width = 0;            // the laid-out line, device pixels at the window scale
  float s = 1, L = 1;              // window pixel scale, layer scale
  float font_size = 13;
  float fade_length = 1.5f;        // in multiples of the font size
  bool fade = false;               // the line fades where it overflows
  bool end_aligned = false;
  Bounds clip{};                   // the node's clip
  std::array<float, 4> fades{};    // the node's edge fades and fade rectangle
  Bounds fade_rect{};
};

// Where the line's glyphs are clipped and faded: the content box (widened to the line when it
// fits) within the node's clip, with a fade of 1.5 font sizes at the overflowing end.
LineClip line_clip(const LineInputs& in);

// The fade words and rounded-clip corners of one clip state, as the finishing writes them.
struct Finish {
  render::Words fade{};
  std::optional<render::Vec4> corners;
};

// Final fade words for records [first_box, end); glyph records of an overflowing line take
// `line` instead when given. Then the rounded clip's corners on records [first, end).
void finish_records(std::span<render::Instance> records, size_t first, size_t first_box, const render::Words& fade,
                    const std::optional<LineClip>& line, const std::optional<render::Vec4>& rounded_radii);

// A node's records in two parts: those from `first` up to `first_content` were drawn with the
// outer clip state (its group layer, shadows, box, ring and outline) and finish with `box`; its
// content from there on was drawn inside its own rounded clip and finishes with `content`.
void finish_node_records(std::span<render::Instance> records, size_t first, size_t first_box, size_t first_content,
                         const Finish& box, const Finish& content, const std::optional<LineClip>& line);

}  // namespace vorn::runtime::paint
