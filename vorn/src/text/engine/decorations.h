#pragma once
// Decoration rectangles of a laid-out text: strike-through lines, highlight boxes for explicit
// ranges, and the highlight boxes and underlines that span styling asks for. Edges are snapped
// to whole units and pieces that continue one another on a line are merged.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sys/paragraph/layout.h"
#include "vorn/src/core/color/color.h"
#include "vorn/src/core/text_span/ranges.h"
#include "vorn/src/core/text_span/span.h"

namespace vorn::text::decorations {

using vorn::color::Color;

struct PaintedDeco {
  bool ring = false;
  Color ring_color;
  float ring_width = 0;
  float x = 0, y = 0;
  float width = 0, height = 0;
  Color color;
  float radius = 0;
  uint32_t last = 0;  // last byte covered (0 for lines)
};

// Decorations read the spans and ranges a text carries: a run's style brush names its span
// (index + 1).
using span::Ring;
using span::Span;
using span::Strike;
using span::TextHighlight;

void strike_decorations(const sys::paragraph::Layout& layout, std::span<const Span> spans,
                        std::span<const Strike> strikes, float min_thickness, Color default_color, float origin_x,
                        float origin_y, std::vector<PaintedDeco>& out);

void highlight_decorations(const sys::paragraph::Layout& layout, std::span<const TextHighlight> highlights,
                           uint32_t text_end, float origin_x, float origin_y, float scale,
                           std::vector<PaintedDeco>& out);

void decorations_with_rings(const sys::paragraph::Layout& layout, std::span<const Span> spans,
                            std::span<const Ring> rings, float scale, float origin_x, float origin_y,
                            std::vector<PaintedDeco>& out);

}  // namespace vorn::text::decorations
