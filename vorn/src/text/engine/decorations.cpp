/*
 * Turns strike, highlight and span styling ranges into rectangles appended to the caller's vector,
 * which is never cleared here. Strikes and explicit highlights take their horizontal extent from
 * cursor::range_boxes, while span styling walks each line's glyph runs and finds its span through
 * the run's style brush. Vertical placement comes from the line baseline and from run or font
 * metrics, then is rounded to whole units. Highlight pieces that touch are joined by widening the
 * previous rectangle in place, so the append order within a call matters.
 */
#include "vorn/src/text/engine/decorations.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/text/engine/cursor.h"
#include "vorn/src/text/engine/font_metrics.h"
#include "vorn/src/text/engine/line_walk.h"

namespace vorn::text::decorations {

using sys::paragraph::Layout;
using sys::paragraph::Line;

namespace {

float snap(float v) { return std::round(v); }

void line_runs(const Layout& layout, const Line& line, std::vector<line_walk::GlyphRun>& runs) {
  std::vector<line_walk::VisualCluster> visual;
  line_walk::visual_clusters(layout, line, visual);
  line_walk::glyph_runs(layout, visual, runs);
}

}  // namespace

void strike_decorations(const Layout& layout, std::span<const Span> spans, std::span<const Strike> strikes,
                        float min_thickness, Color default_color, float origin_x, float origin_y,
                        std::vector<PaintedDeco>& out) {
  const float default_thickness = std::fmax(snap(min_thickness), 1.0f);
  auto lines = layout.lines();
  std::vector<line_walk::GlyphRun> runs;
  for (const Strike& strike : strikes) {
    if (strike.start >= strike.end) continue;
    Color color = default_color;
    if (strike.color) {
      color = *strike.color;
    } else {
      // Without its own color, a strike takes that of the first span that covers it entirely and
      // has one; a span covering only part of it leaves default_color.
      for (const Span& s : spans) {
        if (s.start <= strike.start && s.end >= strike.end && s.color) {
          color = *s.color;
          break;
        }
      }
    }
    for (const cursor::LineBox& lb : cursor::range_boxes(layout, strike.start, strike.end, false)) {
      float width = float(lb.box.x1 - lb.box.x0);
      if (!(width > 0) || lb.line >= lines.size()) continue;
      const Line& line = lines[lb.line];
      line_runs(layout, line, runs);
      float offset, thickness;
      if (runs.empty()) {
        offset = (line.bottom - line.top) / 4;
        thickness = default_thickness;
      } else {
        // The first run alone sets offset and thickness, so all strike boxes on a line share one
        // height even where fonts differ. With no offset from the font and an ascent of 10, the
        // strike lies 3.2 above the baseline before rounding.
        const sys::paragraph::ShapedRun& run = layout.runs()[runs.front().run];
        font_metrics::RunMetrics m = font_metrics::run_metrics(run);
        offset = m.strike_offset == 0 ? 0.32f * run.ascent : m.strike_offset;
        thickness = std::fmax(snap(std::fmax(m.strike_size, min_thickness)), 1.0f);
      }
      PaintedDeco d;
      d.x = float(lb.box.x0) + origin_x;
      d.y = snap(line.baseline + origin_y - offset);
      d.width = width;
      d.height = thickness;
      d.color = color;
      out.push_back(d);
    }
  }
}

void highlight_decorations(const Layout& layout, std::span<const TextHighlight> highlights, uint32_t text_end,
                           float origin_x, float origin_y, float scale, std::vector<PaintedDeco>& out) {
  auto lines = layout.lines();
  auto shaped = layout.runs();
  std::vector<line_walk::GlyphRun> runs;
  for (const TextHighlight& h : highlights) {
    uint32_t end = std::min(h.end, text_end);
    // After the clamp a range may be empty; skipping it also keeps end - 1 below from wrapping.
    if (h.start >= end) continue;
    if (!(h.color.a > 0) && !h.ring) continue;
    const float pad = h.margin * scale;
    const float radius = 4 * scale;
    // An index, since push_back may move the elements; it restarts for each highlight, so two
    // highlights never merge.
    std::optional<size_t> previous;  // the last box this highlight appended
    uint64_t previous_line = 0;
    for (const cursor::LineBox& lb : cursor::range_boxes(layout, h.start, end, false)) {
      float box_width = float(lb.box.x1 - lb.box.x0);
      if (box_width == 0) continue;
      float top = snap(float(lb.box.y0) + origin_y);
      float bottom = snap(float(lb.box.y1) + origin_y);
      if (lb.line < lines.size()) {
        const Line& line = lines[lb.line];
        line_runs(layout, line, runs);
        float a = 0, d = 0;
        // Only runs that overlap the highlight count, so a tall font elsewhere on the line does
        // not stretch the box.
        for (const auto& r : runs) {
          if (r.start < end && h.start < r.end) {
            a = std::max(a, shaped[r.run].ascent);
            d = std::max(d, std::abs(shaped[r.run].descent));
          }
        }
        // Where such runs exist, their ascent and descent plus one scaled unit replace the line
        // box, which stays as the fallback.
        if (a > 0 || d > 0) {
          top = snap(line.baseline + origin_y - a - scale);
          bottom = snap(line.baseline + origin_y + d + scale);
        }
      }
      float x = float(lb.box.x0) + origin_x - pad;
      float width = box_width + 2 * pad;
      float height = std::max(bottom - top, 0.0f);
      if (previous && previous_line == lb.line) {
        PaintedDeco& p = out[*previous];
        // Both boxes include padding, so pieces that touch overlap by 2 * pad. With pad 2, text at
        // 10 to 30 gives a box ending at 32 and text at 30 to 50 one starting at 28; 32 - 28 - 4
        // is 0, and the merged box runs from 8 to 52.
        if (std::abs(p.x + p.width - x - 2 * pad) < 1) {
          p.width = x + width - p.x;
          if (height > p.height) {
            p.y = top;
            p.height = height;
          }
          continue;
        }
      }
      PaintedDeco d;
      if (h.ring) {
        d.ring = true;
        d.ring_color = h.ring->first;
        d.ring_width = h.ring->second * scale;
      }
      d.x = x;
      d.y = top;
      d.width = width;
      d.height = height;
      d.color = h.color;
      d.radius = radius;
      d.last = end - 1;
      previous = out.size();
      previous_line = lb.line;
      out.push_back(d);
    }
  }
}

void decorations_with_rings(const Layout& layout, std::span<const Span> spans, std::span<const Ring> rings,
                            float scale, float origin_x, float origin_y, std::vector<PaintedDeco>& out) {
  bool wanted = std::any_of(spans.begin(), spans.end(), [](const Span& s) { return s.highlight || s.underline; });
  if (!wanted || layout.lines().empty()) return;
  auto shaped = layout.runs();
  auto styles = layout.styles();
  const float radius = 4 * scale;
  std::optional<size_t> previous;  // the last highlight box appended by this call
  std::vector<line_walk::GlyphRun> runs;
  for (const Line& line : layout.lines()) {
    line_runs(layout, line, runs);
    const float baseline = line.baseline + origin_y;
    float content_end = -0.01f;
    if (!runs.empty()) {
      float e = 0;
      for (const auto& r : runs) e = std::max(e, r.x + r.advance);
      // The small margin lets a run ending within 0.01 of the rightmost edge count as the end of
      // the line.
      content_end = e - 0.01f;
    }
    for (const auto& r : runs) {
      const sys::paragraph::ShapedRun& run = shaped[r.run];
      uint16_t brush = run.style < styles.size() ? styles[run.style].brush : 0;
      if (brush == 0 || brush > spans.size()) continue;
      const Span& span = spans[brush - 1];

      if (span.highlight) {
        std::optional<Ring> ring;
        // No break here: when several rings overlap the span, the last one wins.
        for (const Ring& g : rings) {
          if (g.width > 0 && g.start < span.end && span.start < g.end) ring = g;
        }
        font_metrics::RunMetrics m = font_metrics::run_metrics(run);
        float h = m.cap_height ? *m.cap_height : 0.7f * run.font_size;
        // The box follows the cap height, not the line: with h 20 and a baseline at 100 it spans
        // 73 to 111.
        float top = snap(baseline - 1.35f * h);
        float bottom = snap(baseline + 0.55f * h);
        float pad = span.highlight_pad * scale;
        float left = snap(r.x + origin_x - pad);
        float right = snap(r.x + origin_x + r.advance + pad);
        uint32_t limit = std::min(r.end, span.end);
        uint32_t last = limit == 0 ? 0 : limit - 1;
        float ring_width = ring ? ring->width * scale : 0;
        bool merged = false;
        if (previous) {
          PaintedDeco& p = out[*previous];
          bool same_ring = p.ring == ring.has_value() && (!ring || (p.ring_color == ring->color && p.ring_width == ring_width));
          // previous carries over from line to line, so vertical overlap is tested as well as
          // horizontal contact. Left and right were each rounded, hence the wider tolerance of
          // 1.5.
          if (p.color == *span.highlight && same_ring && std::abs(p.radius - radius) < 0.001f && top < p.y + p.height &&
              p.y < bottom && std::abs(p.x + p.width - left - 2 * pad) < 1.5f) {
            p.width = right - p.x;
            if (bottom - top > p.height) {
              p.y = top;
              p.height = bottom - top;
            }
            p.last = std::max(p.last, last);
            merged = true;
          }
        }
        if (!merged) {
          PaintedDeco d;
          if (ring) {
            d.ring = true;
            d.ring_color = ring->color;
            d.ring_width = ring_width;
          }
          d.x = left;
          d.y = top;
          d.width = right - left;
          d.height = bottom - top;
          d.color = *span.highlight;
          d.radius = radius;
          d.last = last;
          previous = out.size();
          out.push_back(d);
        }
      }

      if (span.underline && span.underline->a > 0) {
        float right = r.x + r.advance;
        // Inner edges round the same way as the next run's left edge, so neighbouring underlines
        // meet without a gap. The line's last edge rounds up instead: 50.2 gives 51, while 50.0004
        // still gives 50.
        right = right >= content_end ? std::ceil(right - 0.001f) : snap(right);
        float left = snap(snap(r.x) + origin_x);
        PaintedDeco d;
        d.x = left;
        d.y = snap(baseline + 2 * scale);
        d.width = snap(right + origin_x) - left;
        d.height = std::max(scale, 1.0f);
        d.color = *span.underline;
        out.push_back(d);
      }
    }
  }
}

}  // namespace vorn::text::decorations
