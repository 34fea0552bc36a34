#pragma once
// Decoration rectangles of a laid-out text: strike-through lines, highlight boxes for explicit
// ranges, and the highlight boxes and underlines that span styling asks for. Edges are snapped
// to whole units and pieces that continue one another on a line are merged.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sys/paragraph/layout.h"
#include "vorn/src/color/color.h"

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

// The decoration-relevant view of a styled span. A run's style brush names its span (index + 1).
struct DecoSpan {
  std::optional<Color> color;
  std::optional<Color> highlight;
  std::optional<Color> underline;
  uint32_t start = 0, end = 0;
  float highlight_pad = 0;
};

struct Strike {
  uint32_t start = 0, end = 0;
  std::optional<Color> color;
};

struct TextHighlight {
  std::optional<std::string> key;
  std::optional<std::pair<Color, float>> ring;  // colour, width in points
  Color color;
  std::optional<Color> text_color;
  uint32_t start = 0, end = 0;
  float margin = 0;  // points
};

struct Ring {
  Color color;
  uint32_t start = 0, end = 0;
  float width = 0;
};

void strike_decorations(const sys::paragraph::Layout& layout, std::span<const DecoSpan> spans,
                        std::span<const Strike> strikes, float min_thickness, Color default_color, float origin_x,
                        float origin_y, std::vector<PaintedDeco>& out);

void highlight_decorations(const sys::paragraph::Layout& layout, std::span<const TextHighlight> highlights,
                           uint32_t text_end, float origin_x, float origin_y, float scale,
                           std::vector<PaintedDeco>& out);

void decorations_with_rings(const sys::paragraph::Layout& layout, std::span<const DecoSpan> spans,
                            std::span<const Ring> rings, float scale, float origin_x, float origin_y,
                            std::vector<PaintedDeco>& out);

}  // namespace vorn::text::decorations
