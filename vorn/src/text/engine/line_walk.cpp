/*
 * Turns a laid-out line into positioned clusters and then into stretches of text that share one
 * shaped run. glyph_runs works on the vector that visual_clusters filled for the same layout: it
 * copies x and advance from there, and `first` is a position in that vector. Both clear their
 * output, so one vector can serve line after line.
 */
#include "vorn/src/text/engine/line_walk.h"

#include <algorithm>

namespace vorn::text::line_walk {

void visual_clusters(const sys::paragraph::Layout& layout, const sys::paragraph::Line& line,
                     std::vector<VisualCluster>& out) {
  out.clear();
  auto clusters = layout.clusters();
  auto runs = layout.runs();
  float pen = line.x;
  for (uint32_t item = 0; item < line.runs.size(); ++item) {
    const sys::paragraph::LineRun& r = line.runs[item];
    // An odd bidi level reads right to left, so the range is walked backwards while the pen still
    // moves right: clusters 4 to 6 come out as 6, 5, 4.
    bool rtl = !runs.empty() && r.run < runs.size() && (runs[r.run].level & 1);
    uint32_t n = r.cluster_end - r.cluster_start;
    for (uint32_t k = 0; k < n; ++k) {
      uint32_t i = rtl ? r.cluster_end - 1 - k : r.cluster_start + k;
      const sys::paragraph::Cluster& c = clusters[i];
      out.push_back({i, item, pen, c.advance, rtl, c.box >= 0});
      pen += c.advance;
    }
  }
}

void glyph_runs(const sys::paragraph::Layout& layout, const std::vector<VisualCluster>& clusters,
                std::vector<GlyphRun>& out) {
  out.clear();
  auto all = layout.clusters();
  bool open = false;
  for (uint32_t i = 0; i < clusters.size(); ++i) {
    const VisualCluster& v = clusters[i];
    const sys::paragraph::Cluster& c = all[v.cluster];
    if (v.box || layout.runs().empty()) {
      open = false;
      continue;
    }
    // `open` also guards out.back() while `out` is empty. A box closes the stretch, so one shaped
    // run on both sides of a box gives two entries.
    if (!open || out.back().run != c.run) {
      out.push_back({c.run, i, 0, c.start, c.end, v.x, 0});
      open = true;
    }
    GlyphRun& r = out.back();
    r.count += 1;
    // In a right-to-left run the first visual cluster has the highest bytes, so both ends must be
    // tracked.
    r.start = std::min(r.start, c.start);
    r.end = std::max(r.end, c.end);
    r.advance += v.advance;
  }
}

uint32_t line_of_cluster(const sys::paragraph::Layout& layout, uint32_t cluster) {
  auto lines = layout.lines();
  if (lines.empty()) return 0;
  auto after = std::upper_bound(lines.begin(), lines.end(), cluster,
                                [](uint32_t c, const sys::paragraph::Line& l) { return c < l.cluster_start; });
  if (after == lines.begin()) return 0;
  uint32_t i = uint32_t(after - lines.begin() - 1);
  return std::min<uint32_t>(i, uint32_t(lines.size() - 1));
}

}  // namespace vorn::text::line_walk
