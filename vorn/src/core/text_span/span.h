#pragma once
// Spans: byte ranges of a text carrying optional style overrides, and the flattening that turns
// any span list (overlapping, unordered) into the non-overlapping, text-ordered list the layout
// indexes by brush.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn/src/core/color/color.h"

namespace vorn::text::span {

using vorn::color::Color;

struct Span {
  std::optional<float> weight;      // 100–900
  std::optional<float> size;        // points
  std::optional<Color> color;
  std::optional<Color> highlight;   // box behind the range
  std::optional<Color> underline;   // all-zero colour: the range's own text colour
  uint32_t start = 0;
  uint32_t end = 0;                 // start >= end: empty
  float highlight_pad = 0;          // points on each side of the highlight box
  bool mono = false;
  bool italic = false;

  bool empty() const { return start >= end; }
  // Same style, ignoring the range. Floats compare with ordinary equality (NaN never equal).
  bool same_style(const Span& other) const;
};

// The brush a laid-out run carries: 0 for the element's own style, k for span k − 1.
using Ink = uint16_t;

// A link look: four optional parts, the first the glyph colour.
struct LinkPaint {
  std::optional<Color> glyph;
  std::optional<Color> underline;
  std::optional<Color> background;
  std::optional<Color> ring;
  friend bool operator==(const LinkPaint&, const LinkPaint&) = default;
};

// An inline link of a text: its target, byte range over the drawn text, a kind text and the
// optional parts the runtime's link handling reads.
struct Link {
  std::string url;
  uint32_t start = 0;
  uint32_t end = 0;
  std::string kind;
  std::optional<std::string> label;
  std::optional<std::string> help;
  std::optional<LinkPaint> hover;
  std::optional<LinkPaint> press;
  friend bool operator==(const Link&, const Link&) = default;
};

// Any span list in, a sorted list of non-overlapping, non-empty spans out. A later span
// overrides an earlier one wherever both cover the text. Lists that are already flat come back
// as unchanged copies.
std::vector<Span> flatten_spans(const std::vector<Span>& spans);

}  // namespace vorn::text::span
