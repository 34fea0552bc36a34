#pragma once
// Line breaking of a built layout with paragraph-block indents, and the reflow that keeps pill
// chips whole; plus the pill edges at a caret and the height lag of streamed text.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sys/paragraph/layout.h"
#include "vorn/src/text/engine/font_spec.h"

namespace vorn::text::line_break {

constexpr uint64_t kPillBit = uint64_t(1) << 62;

struct Indent {
  float left = 0;
  float right = 0;
};

// The indent of a paragraph's lines by its block kind and level.
Indent block_indent(const Block& block, float font_size, float scale);

// Breaks the layout's lines. `pill_boxes` is the number of pill boxes pushed into it. With
// `avoid_orphans` a paragraph does not end on a line of one word (or one ideograph and its
// punctuation) when the word before it can join it without the paragraph taking another line.
void break_lines(sys::paragraph::Layout& layout, std::span<const Block> blocks, size_t pill_boxes, float font_size,
                 float scale, std::optional<float> width, bool avoid_orphans = false);

// The positioned pill boxes of one line.
std::vector<sys::paragraph::PositionedBox> collect_misplaced_pills(const sys::paragraph::Line& line);

// How many passes the last break_lines call made (for tests).
int last_pass_count();

}  // namespace vorn::text::line_break

namespace vorn::text::cursor {
// The pill boxes at a caret byte index on a line.
std::vector<sys::paragraph::PositionedBox> pill_edge(const sys::paragraph::Layout& layout,
                                                     const sys::paragraph::Line& line, uint32_t index);
}  // namespace vorn::text::cursor

namespace vorn::text::line_metrics {
// How far a growing text's height lags behind its last line, in points.
float stream_height_lag(const sys::paragraph::Layout& layout, float content_width, float scale);
}  // namespace vorn::text::line_metrics
