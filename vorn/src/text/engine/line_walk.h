#pragma once
// A line's clusters in visual order with their x positions: the one walk that caret, selection,
// decorations and glyph emission share.
#include <cstdint>
#include <vector>

#include "sys/paragraph/layout.h"

namespace vorn::text::line_walk {

struct VisualCluster {
  uint32_t cluster = 0;   // index into the layout's clusters
  uint32_t item = 0;      // index into the line's runs (visual order)
  float x = 0;            // left edge: line-box start + alignment offset + pen
  float advance = 0;
  bool rtl = false;
  bool box = false;       // an inline box, not text
};

// Appends the clusters of `line` in visual order to `out` (cleared first).
void visual_clusters(const sys::paragraph::Layout& layout, const sys::paragraph::Line& line,
                     std::vector<VisualCluster>& out);

// A glyph run as placed on a line: a stretch of one shaped run's text clusters without inline
// boxes, with its x (line-box start and alignment included) and advance.
struct GlyphRun {
  uint32_t run = 0;                       // index into the layout's shaped runs
  uint32_t first = 0, count = 0;          // range of the line's visual clusters
  uint32_t start = 0, end = 0;            // text bytes covered
  float x = 0, advance = 0;
};

// Splits the visual clusters of a line into glyph runs (appended to `out`, cleared first).
void glyph_runs(const sys::paragraph::Layout& layout, const std::vector<VisualCluster>& clusters,
                std::vector<GlyphRun>& out);

// The line holding a cluster (binary search over cluster ranges); the last line when none does.
uint32_t line_of_cluster(const sys::paragraph::Layout& layout, uint32_t cluster);

// The line's alignment offset: where its content starts inside its line box.
inline float alignment_offset(const sys::paragraph::Line& line) { return line.x - line.offset; }

// Top and bottom of a line including its glyphs' extent around the baseline.
inline float content_top(const sys::paragraph::Line& line) { return line.baseline - line.ascent; }
inline float content_bottom(const sys::paragraph::Line& line) { return line.baseline + line.descent; }

inline bool ends_with_hard_break(const sys::paragraph::Layout& layout, const sys::paragraph::Line& line) {
  return line.cluster_end > line.cluster_start && layout.clusters()[line.cluster_end - 1].newline;
}

}  // namespace vorn::text::line_walk
