/*
 * Maps between byte indices and positions in a laid-out text, for carets, selections and pointer
 * hits. cursor_geometry() finds the text clusters around an index and turns them into a box, and
 * cursor_from_point() goes the other way. Line edges and vertical moves combine the two: they
 * build the caret box, find its line by height, then read an index from that line. An index at a
 * line wrap has two places, and the affinity chooses between them. Nothing is cached, so a line's
 * visual clusters are rebuilt whenever they are needed.
 */
#include "vorn/src/text/engine/cursor.h"

#include <algorithm>
#include <cmath>
#include <compare>

#include "vorn/src/text/engine/line_walk.h"

namespace vorn::text::cursor {

using sys::paragraph::Cluster;
using sys::paragraph::Layout;
using sys::paragraph::Line;
using line_walk::VisualCluster;

namespace {

// A NaN content edge is ignored; otherwise the box grows to the outer of the two edges.
double lower(double line_value, double content_value) {
  return std::isnan(content_value) ? line_value : std::min(line_value, content_value);
}
double upper(double line_value, double content_value) {
  return std::isnan(content_value) ? line_value : std::max(line_value, content_value);
}

// The text clusters on either side of a byte index, in text order.
struct Neighbours {
  // Empty when no text cluster lies on that side, as at either end of the text.
  std::optional<uint32_t> before, after;
};

// Inline boxes are skipped on both sides. An index inside a cluster acts like its start: with
// clusters 0-1 and 1-4, index 2 gives 0-1 before and 1-4 after.
Neighbours neighbours(const Layout& layout, uint32_t index) {
  auto clusters = layout.clusters();
  // Clusters are in text order: the first one ending after the index holds or follows it.
  auto first_after = std::partition_point(clusters.begin(), clusters.end(),
                                          [&](const Cluster& c) { return c.end <= index; });
  Neighbours n;
  for (auto it = first_after; it != clusters.end(); ++it) {
    if (it->box < 0) {
      n.after = uint32_t(it - clusters.begin());
      break;
    }
  }
  for (auto it = first_after; it != clusters.begin();) {
    --it;
    if (it->box < 0) {
      n.before = uint32_t(it - clusters.begin());
      break;
    }
  }
  return n;
}

// The visual record of one cluster on its line.
VisualCluster find_visual(const Layout& layout, uint32_t cluster, uint32_t& line_index) {
  line_index = line_walk::line_of_cluster(layout, cluster);
  std::vector<VisualCluster> clusters;
  line_walk::visual_clusters(layout, layout.lines()[line_index], clusters);
  for (const VisualCluster& v : clusters) {
    if (v.cluster == cluster) return v;
  }
  // A cluster missing from the visual list gets a zero-width place at the line's start.
  return VisualCluster{cluster, 0, layout.lines()[line_index].x, 0, false, false};
}

bool is_rtl(const Layout& layout, uint32_t cluster) { return layout.clusters()[cluster].rtl; }

// Needs at least one line, as the fallback subtracts one from the count. A shared edge belongs to
// the lower line, and a height in a gap or below the text gives the last line.
uint32_t line_at_y(const Layout& layout, double y) {
  auto lines = layout.lines();
  if (y < 0) return 0;
  for (uint32_t i = 0; i < lines.size(); ++i) {
    if (lines[i].top <= y && y < lines[i].bottom) return i;
  }
  return uint32_t(lines.size() - 1);
}

// The emptiness test comes first, so callers that get true can use line.end - 1.
bool hard_break_line(const Layout& layout, const Line& line) {
  return line.start < line.end && line_walk::ends_with_hard_break(layout, line);
}

// The first byte of the cluster that holds the line's last byte: the position before its break.
uint32_t before_break(const Layout& layout, const Line& line) {
  auto clusters = layout.clusters();
  // Searched from the back, where the break is. A break cluster covering bytes 7 to 9 on a line
  // ending at 9 gives 7, so the caret does not land inside it.
  for (uint32_t i = line.cluster_end; i-- > line.cluster_start;) {
    if (clusters[i].box < 0 && clusters[i].start <= line.end - 1 && line.end - 1 < clusters[i].end) return clusters[i].start;
  }
  return line.end - 1;
}

}  // namespace

Box cursor_geometry(Cursor cursor, const Layout& layout, float width) {
  auto lines = layout.lines();
  if (lines.empty()) return Box{0, 0, width, 0};
  Neighbours n = neighbours(layout, cursor.index);
  auto clusters = layout.clusters();

  // The caret as the line would place it without its line-box start.
  uint32_t line_index = uint32_t(lines.size() - 1);
  double x = line_walk::alignment_offset(lines[line_index]);
  // The caret takes the trailing edge of the cluster before it, which is the left edge in
  // right-to-left text. After a newline, or at the text's start, it takes the leading edge of the
  // cluster that follows. The line offset is taken out here and added back through shift.
  if (n.before && !clusters[*n.before].newline) {
    VisualCluster v = find_visual(layout, *n.before, line_index);
    x = (v.rtl ? v.x : v.x + v.advance) - lines[line_index].offset;
  } else if (n.after) {
    VisualCluster v = find_visual(layout, *n.after, line_index);
    x = (v.rtl ? v.x + v.advance : v.x) - lines[line_index].offset;
  }
  const Line* line = &lines[line_index];
  Box box{x, lower(line->top, line_walk::content_top(*line)), x + width,
          upper(line->bottom, line_walk::content_bottom(*line))};

  uint32_t before_line = n.before ? line_walk::line_of_cluster(layout, *n.before) : 0;
  uint32_t after_line = n.after ? line_walk::line_of_cluster(layout, *n.after) : 0;
  double shift = n.before ? lines[before_line].offset : n.after ? lines[after_line].offset : lines.back().offset;

  // At a line wrap the affinity (or a hard break) puts the caret at the start of the next line.
  if (n.before && n.after) {
    double top_before = lines[before_line].top, top_after = lines[after_line].top;
    // A NaN top counts as a different line. With a soft wrap at index 6 in left-to-right text,
    // Upstream stays at the end of the first line and Downstream moves to the start of the second.
    bool differ = top_before != top_after || std::isnan(top_before) || std::isnan(top_after);
    bool rtl = is_rtl(layout, *n.before);
    bool next_line = hard_break_line(layout, lines[before_line]) ||
                     (rtl && cursor.affinity == Affinity::Upstream) ||
                     (!rtl && cursor.affinity == Affinity::Downstream);
    if (differ && next_line) {
      uint32_t ignored;
      VisualCluster v = find_visual(layout, *n.after, ignored);
      const Line& next = lines[after_line];
      box.x0 = v.x - next.offset;
      box.x1 = box.x0 + width;
      box.y0 = lower(next.top, line_walk::content_top(next));
      box.y1 = upper(next.bottom, line_walk::content_bottom(next));
      // The shift must change with the line, or the caret would be moved by the previous line's
      // offset.
      shift = next.offset;
    }
  }
  box.x0 += shift;
  box.x1 += shift;

  // Pill edges standing at the index move the caret to the pill's outside.
  std::vector<uint64_t> ids;
  for (const auto& b : layout.inline_boxes()) {
    if (b.index == cursor.index && (b.id & kPillBoxBit)) ids.push_back(b.id);
  }
  if (ids.empty()) return box;
  double mid = (box.y0 + box.y1) / 2;
  const Line* pill_line = nullptr;
  // The pill box must be on the caret's own line; one that wrapped to another line leaves the
  // caret where it is. Both bounds are inclusive, so a middle on a shared edge takes the earlier
  // line.
  for (const Line& l : lines) {
    if (l.top <= mid && mid <= l.bottom) {
      pill_line = &l;
      break;
    }
  }
  if (!pill_line) return box;
  std::vector<const sys::paragraph::PositionedBox*> found;
  for (const auto& pb : pill_line->boxes) {
    if (std::find(ids.begin(), ids.end(), pb.id) != ids.end()) found.push_back(&pb);
  }
  if (found.empty()) return box;
  double new_x;
  // An odd id marks a trailing edge, which wins over a leading one and puts the caret at its right
  // side.
  auto trailing = std::find_if(found.begin(), found.end(), [](auto* b) { return (b->id & 1) != 0; });
  if (trailing != found.end()) {
    new_x = double((*trailing)->x) + (*trailing)->width;
  } else {
    const auto* b = found.front();
    new_x = b->x;
    std::vector<VisualCluster> visual;
    std::vector<line_walk::GlyphRun> runs;
    line_walk::visual_clusters(layout, *pill_line, visual);
    line_walk::glyph_runs(layout, visual, runs);
    for (const auto& r : runs) {
      if (r.start <= b->index && b->index < r.end) {
        double run_x = r.x;
        // A box that touches the run gives its own left side; otherwise the caret stands one box
        // width before the run. With width 6 and the run at 46, a box at 40 gives 40; with the run
        // at 50 the result is 44.
        new_x = std::abs(double(b->x) + b->width - run_x) < 1 ? double(b->x) : run_x - b->width;
        break;
      }
    }
  }
  double w = box.x1 - box.x0;
  box.x0 = new_x;
  box.x1 = new_x + w;
  return box;
}

// Covers the half-open byte range and can return several boxes for one line, since mixed
// directions may split a selection visually.
std::vector<LineBox> range_boxes(const Layout& layout, uint32_t start, uint32_t end, bool pill_boxes) {
  std::vector<LineBox> out;
  if (start >= end) return out;
  auto lines = layout.lines();
  auto clusters = layout.clusters();
  auto runs = layout.runs();
  std::vector<VisualCluster> visual;
  std::vector<std::pair<double, double>> spans;
  for (uint32_t li = 0; li < lines.size(); ++li) {
    const Line& line = lines[li];
    if (!(line.start < end && start < line.end)) continue;
    double top = lower(line.top, line_walk::content_top(line));
    double bottom = upper(line.bottom, line_walk::content_bottom(line));

    // A selected hard break shows as a mark a quarter of the line's text height wide.
    double mark = 0;
    // The overlap test above already proved start < line.end, so only the other bound is checked
    // here. An ascent of 12 and a descent of 4 give a mark of 4.
    if (hard_break_line(layout, line) && line.end - 1 < end) {
      const Cluster& c = clusters[line.cluster_end - 1];
      if (c.run < runs.size()) mark = (double(runs[c.run].ascent) + runs[c.run].descent) * 0.25;
    }

    spans.clear();
    line_walk::visual_clusters(layout, line, visual);
    for (const VisualCluster& v : visual) {
      if (v.box) continue;
      const Cluster& c = clusters[v.cluster];
      // The cluster's first byte decides, so a range that starts inside a cluster leaves it out.
      if (v.advance > 0 && c.start >= start && c.start < end) spans.push_back({v.x, double(v.x) + v.advance});
    }
    if (pill_boxes) {
      for (const auto& pb : line.boxes) {
        if (!(pb.id & kPillBoxBit) || !(pb.width > 0)) continue;
        // A trailing edge belongs to the byte before it. For a pill over bytes 3 to 8, with edges
        // at 3 and 8, selecting 3 to 8 includes both. The zero test keeps the unsigned subtraction
        // from wrapping.
        bool counts = (pb.id & 1) ? (pb.index != 0 && pb.index - 1 >= start && pb.index - 1 < end)
                                  : (pb.index >= start && pb.index < end);
        if (counts) spans.push_back({pb.x, double(pb.x) + pb.width});
      }
    }
    // strong_order gives a total order even with NaN, which the sort needs from its comparison.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const auto& a, const auto& b) { return std::strong_order(a.first, b.first) < 0; });
    std::vector<std::pair<double, double>> merged;
    for (const auto& s : spans) {
      // Gaps of up to half a pixel are closed: 10-20 and 20.4-30 become 10-30. The max keeps a
      // span that lies inside an earlier one from shortening it.
      if (!merged.empty() && s.first <= merged.back().second + 0.5) merged.back().second = std::max(merged.back().second, s.second);
      else merged.push_back(s);
    }
    // The mark widens the rightmost piece, or stands alone at the line's end when nothing else on
    // the line is selected, as on a blank line.
    if (!merged.empty()) {
      merged.back().second += mark;
    } else if (mark > 0) {
      double line_end = double(line.x) + line.width;
      merged.push_back({line_end, line_end + mark});
    }
    for (const auto& m : merged) {
      if (m.first < m.second) out.push_back({Box{m.first, top, m.second, bottom}, li});
    }
  }
  return out;
}

// Points above or below the text use the first or last line, except past the outer corners, which
// give the text's start or end. An empty layout gives a default cursor.
Cursor cursor_from_point(const Layout& layout, float x, float y) {
  auto lines = layout.lines();
  if (lines.empty()) return {};
  const Line& first = lines.front();
  const Line& last = lines.back();
  auto start_x = [](const Line& l) { return double(l.x); };
  auto end_x = [](const Line& l) { return double(l.x) + l.width; };

  const Line* line;
  if (y <= first.top) {
    if (x <= start_x(first)) return {0, Affinity::Downstream};
    if (y >= last.bottom && x >= end_x(last)) return {last.end, Affinity::Upstream};
    line = &first;
  } else if (y >= last.bottom) {
    if (x >= end_x(last)) return {last.end, Affinity::Upstream};
    line = &last;
  } else {
    line = &lines[line_at_y(layout, y)];
  }
  if (x <= start_x(*line)) return {line->start, Affinity::Downstream};

  // Tested before the clusters, so a hit on a pill edge gives the edge's own index.
  for (const auto& pb : line->boxes) {
    if ((pb.id & kPillBoxBit) && pb.x <= x && x <= pb.x + pb.width)
      return {pb.index, (pb.id & 1) ? Affinity::Upstream : Affinity::Downstream};
  }

  auto clusters = layout.clusters();
  std::vector<VisualCluster> visual;
  line_walk::visual_clusters(layout, *line, visual);
  for (const VisualCluster& v : visual) {
    if (v.box) continue;
    // Stops at the first cluster whose right edge reaches x.
    if (double(v.x) + v.advance < x) continue;
    const Cluster& c = clusters[v.cluster];
    // The exact middle counts as the left half. A left-to-right cluster 4-5 at x 30 with advance
    // 10 gives 4 for x 33 and 5 for x 37; right-to-left swaps them. A left-to-right newline gives
    // its start, which keeps the caret before the break.
    bool right_half = x - v.x > v.advance / 2;
    if (!v.rtl) {
      if (!right_half || c.newline) return {c.start, Affinity::Downstream};
      return {c.end, Affinity::Upstream};
    }
    if (right_half) return {c.start, Affinity::Downstream};
    return {c.end, Affinity::Upstream};
  }
  // Past the last cluster, the index after a hard break would show on the next line. At a soft
  // wrap, Upstream keeps the caret on this one.
  if (hard_break_line(layout, *line)) return {before_break(layout, *line), Affinity::Downstream};
  return {line->end, Affinity::Upstream};
}

uint32_t line_edge(const Layout& layout, uint32_t index, bool end) {
  auto lines = layout.lines();
  if (lines.empty()) return index;
  // Downstream assigns an index at a left-to-right soft wrap to the line it starts. Only an index
  // is returned, so the affinity at the edge is left to the caller.
  Box caret = cursor_geometry({index, Affinity::Downstream}, layout, 0);
  const Line& line = lines[line_at_y(layout, (caret.y0 + caret.y1) / 2)];
  if (!end) return line.start;
  if (hard_break_line(layout, line)) return before_break(layout, line);
  return line.end;
}

// Moving up from the first line gives 0, while moving down from the last gives nothing. The column
// is taken from the current caret each time, so crossing a short line does not restore an earlier
// one.
std::optional<uint32_t> move_line(const Layout& layout, uint32_t index, bool down) {
  auto lines = layout.lines();
  if (lines.empty()) return std::nullopt;
  Box caret = cursor_geometry({index, Affinity::Downstream}, layout, 0);
  uint32_t current = line_at_y(layout, (caret.y0 + caret.y1) / 2);
  if (!down && current == 0) return 0u;
  if (down && current + 1 >= lines.size()) return std::nullopt;
  const Line& target = lines[down ? current + 1 : current - 1];
  return cursor_from_point(layout, float(caret.x0), float((double(target.top) + target.bottom) / 2)).index;
}

}  // namespace vorn::text::cursor
