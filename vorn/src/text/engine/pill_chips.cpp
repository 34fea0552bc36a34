/*
 * Works out where chip backgrounds and icons go, from the inline boxes and glyph runs of each
 * line. Both entry points look up a chip's start box by id, rebuild the line's visual clusters and
 * glyph runs, and measure the chip's text with extent. pill_chips handles chips without `bare`,
 * bare_icons those with it. Both append to the caller's vectors without clearing them.
 */
#include "vorn/src/text/engine/pill_chips.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/text/engine/cursor.h"
#include "vorn/src/text/engine/line_walk.h"

namespace vorn::text::pill_chips {

using sys::paragraph::Layout;
using sys::paragraph::Line;
using sys::paragraph::PositionedBox;

namespace {

const PositionedBox* find_box(const Line& line, uint64_t id) {
  for (const PositionedBox& b : line.boxes) {
    if (b.id == id) return &b;
  }
  return nullptr;
}

struct Extent {
  // The inverted bounds mean that no run matched, which glyphs() tests; an ascent of 0 likewise
  // means nothing was measured.
  float x0 = INFINITY, x1 = -INFINITY, ascent = 0, descent = 0;
  bool glyphs() const { return x0 <= x1; }
};

// The glyph runs of a line that overlap a chip's text.
Extent extent(const Layout& layout, const std::vector<line_walk::GlyphRun>& runs, uint32_t start, uint32_t end) {
  Extent e;
  for (const auto& r : runs) {
    // The ranges are half-open, so a run that starts where the chip's text ends does not count.
    if (!(r.start < end && start < r.end)) continue;
    const auto& shaped = layout.runs()[r.run];
    e.x0 = std::min(e.x0, r.x);
    e.x1 = std::max(e.x1, r.x + r.advance);
    e.ascent = std::max(e.ascent, shaped.ascent);
    e.descent = std::max(e.descent, std::abs(shaped.descent));
  }
  return e;
}

// Each chip owns two neighbouring ids: chip 3 uses 6 and 7 below the marker bit.
uint64_t start_id(size_t i) { return cursor::kPillBoxBit | (2 * uint64_t(i)); }
uint64_t end_id(size_t i) { return cursor::kPillBoxBit | (2 * uint64_t(i) + 1); }

}  // namespace

void pill_chips(const Layout& layout, std::span<const Chip> chips, float origin_x, float origin_y,
                vorn::color::Color default_color, std::vector<decorations::PaintedDeco>& backgrounds,
                float font_size, float scale, std::vector<ChipIcon>& icons) {
  const float s = font_size, c = scale;
  // The minimum applies before scaling: size 10 at scale 2 gives 1.5 * 2 = 3, not 2.4.
  const float A = std::max(0.12f * s, 1.5f) * c;
  const float P = std::max(0.36f * s, 3.0f) * c;
  const uint32_t side = uint32_t(std::max(std::round(std::round(0.95f * s) * c), 1.0f));
  std::vector<line_walk::VisualCluster> visual;
  std::vector<line_walk::GlyphRun> runs;
  std::vector<size_t> on_line;
  for (const Line& line : layout.lines()) {
    on_line.clear();
    for (size_t i = 0; i < chips.size(); ++i) {
      if (!chips[i].bare && find_box(line, start_id(i))) on_line.push_back(i);
    }
    // Picks up chips that began on an earlier line: they have no start box here, but the line
    // starts inside their text. The search keeps a chip from being listed twice.
    for (size_t i = 0; i < chips.size(); ++i) {
      if (!chips[i].bare && chips[i].start < line.start && line.start < chips[i].end &&
          std::find(on_line.begin(), on_line.end(), i) == on_line.end())
        on_line.push_back(i);
    }
    if (on_line.empty()) continue;
    line_walk::visual_clusters(layout, line, visual);
    line_walk::glyph_runs(layout, visual, runs);
    const float line_start = line.x, line_end = line.x + line.width;
    for (size_t i : on_line) {
      const Chip& chip = chips[i];
      const PositionedBox* S = find_box(line, start_id(i));
      const PositionedBox* E = find_box(line, end_id(i));
      Extent g = extent(layout, runs, chip.start, chip.end);
      float L, R;
      bool icon_right = false;
      auto end_edge = [&] { return E->x + E->width - A; };
      if (S) {
        // A start box at least a pixel away from the text's right edge leads the text. The end box
        // sets the right edge only if it touches the text; without an end box the chip runs on, so
        // the background reaches the line's end.
        if (g.glyphs() && std::abs(S->x - g.x1) >= 1) {
          L = std::max(g.x0 - (S->width - A), S->x + A);
          R = E && std::abs(E->x - g.x1) < 1 ? end_edge() : E ? g.x1 + P : line_end;
        } else if (g.glyphs()) {
          // The start box sits at the text's right edge, as in right-to-left text, so the roles
          // swap and the icon goes right.
          L = g.x0 - P;
          R = E && std::abs(E->x - g.x1) < 1 ? end_edge() : S->x + S->width - A;
          icon_right = true;
        } else {
          // With no text on this line, the boxes alone give the edges.
          L = S->x + A;
          R = E ? end_edge() : line_end;
        }
        if (g.ascent == 0) g.ascent = 0.95f * s * c;
        if (g.descent == 0) g.descent = 0.25f * s * c;
      } else {
        // A continued chip with no glyphs on this line gets no background here.
        if (!g.glyphs()) continue;
        L = std::min(g.x0, line_start);
        // From here g.x1 holds the padded right edge, not the text's.
        g.x1 = E && std::abs(E->x - g.x1) < 1 ? end_edge() : g.x1 + P;
        R = E ? g.x1 : line_end;
      }
      // Both edges are rounded before the height is taken, so top and bottom land on whole pixels:
      // 7.4 and 24.4 give 7 and a height of 17.
      const float top = std::round(line.baseline + origin_y - g.ascent - c);
      const float bottom = std::round(line.baseline + origin_y + g.descent + c);
      const float height = bottom - top;
      decorations::PaintedDeco d;
      d.x = std::round(L + origin_x);
      d.y = top;
      d.width = std::round(std::max(R - L, 0.0f));
      d.height = height;
      d.color = chip.color.value_or(default_color);
      d.radius = std::min(5 * c, height / 2);
      backgrounds.push_back(d);
      // Only the line with the start box gets the icon, so a wrapped chip shows it once.
      if (S && chip.icon) {
        float x = icon_right ? d.x + d.width - P - float(side) : d.x + P;
        icons.push_back({chip.icon, std::round(x), std::round((top + bottom - float(side)) / 2), side, chip.icon_color});
      }
    }
  }
}

void bare_icons(const Layout& layout, std::span<const Chip> chips, float origin_x, float origin_y,
                std::vector<BareIcon>& out, float scale) {
  if (std::none_of(chips.begin(), chips.end(), [](const Chip& c) { return c.bare.has_value(); })) return;
  std::vector<line_walk::VisualCluster> visual;
  std::vector<line_walk::GlyphRun> runs;
  for (const Line& line : layout.lines()) {
    bool visited = false;
    for (size_t i = 0; i < chips.size(); ++i) {
      if (!chips[i].bare) continue;
      const PositionedBox* box = find_box(line, start_id(i));
      if (!box) continue;
      // The line is walked at most once, and only when a bare chip's box is on it.
      if (!visited) {
        line_walk::visual_clusters(layout, line, visual);
        line_walk::glyph_runs(layout, visual, runs);
        visited = true;
      }
      const float side = std::max(std::round(chips[i].bare->first * scale), 1.0f);
      Extent g = extent(layout, runs, chips[i].start, chips[i].end);
      // Without measured text the icon's own size stands in for the font's extent.
      if (g.ascent == 0) {
        g.ascent = 0.95f * side;
        g.descent = 0.25f * side;
      }
      // Centres the icon between ascent and descent: baseline 20, ascent 12, descent 4 and side 10
      // give y = 11.
      out.push_back({box->id, std::round(box->x + origin_x),
                     std::round(line.baseline + origin_y + (g.descent - g.ascent) / 2 - side / 2), uint32_t(side)});
    }
  }
}

}  // namespace vorn::text::pill_chips
