#pragma once
// Caret and selection geometry over a laid-out text: caret boxes, selection boxes, hit tests,
// line edges and line moves. Indented lines (a non-zero line-box start) and the spacer boxes of
// pill chips are accounted for here.
#include <cstdint>
#include <optional>
#include <vector>

#include "sys/paragraph/layout.h"

namespace vorn::text::cursor {

enum class Affinity : uint8_t { Downstream = 0, Upstream = 1 };

struct Cursor {
  uint32_t index = 0;
  Affinity affinity = Affinity::Downstream;
  bool operator==(const Cursor&) const = default;
};

// Left, top, right, bottom in layout units, origin at the layout's top left.
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const Box&) const = default;
};

struct LineBox {
  Box box;
  uint64_t line = 0;
};

// Inline boxes with this bit stand for the edges of pill chips; bit 0 marks the trailing edge.
constexpr uint64_t kPillBoxBit = uint64_t(1) << 62;

Box cursor_geometry(Cursor cursor, const sys::paragraph::Layout& layout, float width);
std::vector<LineBox> range_boxes(const sys::paragraph::Layout& layout, uint32_t start, uint32_t end, bool pill_boxes);
Cursor cursor_from_point(const sys::paragraph::Layout& layout, float x, float y);
uint32_t line_edge(const sys::paragraph::Layout& layout, uint32_t index, bool end);
std::optional<uint32_t> move_line(const sys::paragraph::Layout& layout, uint32_t index, bool down);

}  // namespace vorn::text::cursor
