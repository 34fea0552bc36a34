/*
 * Indexes a shaped text by grapheme. build assigns each glyph to the grapheme holding its
 * cluster's first byte, then records each grapheme's x and first glyph. A grapheme's glyphs run
 * from its entry's `glyph` up to the next entry's, and the closing entry makes this hold for the
 * last one too. The lookups need the boundaries sorted by offset.
 */
#include "vorn/src/text/engine/run_layout.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "sys/paragraph/layout.h"
#include "vorn/src/text/engine/line_walk.h"

namespace vorn::text::run {

std::optional<size_t> RunLayout::grapheme_at(uint32_t index) const {
  auto after = std::upper_bound(boundaries.begin(), boundaries.end(), index,
                                [](uint32_t i, const Boundary& b) { return i < b.offset; });
  if (after == boundaries.begin()) return std::nullopt;
  auto at = std::prev(after);
  // A match with nothing after it is the closing entry, which is no grapheme; for an empty text
  // that is the only entry.
  if (at->offset != index || after == boundaries.end()) return std::nullopt;
  return size_t(at - boundaries.begin());
}

std::optional<float> RunLayout::x(uint32_t index) const {
  auto i = grapheme_at(index);
  if (!i) return std::nullopt;
  return boundaries[*i].x;
}

std::vector<uint32_t> grapheme_starts(std::string_view text) {
  std::vector<uint32_t> out;
  if (text.empty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  // ICU calls do nothing once `status` holds an error, so one check after all three is enough.
  // Over UTF-8 the break offsets are byte offsets.
  UText* ut = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
  UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  if (U_SUCCESS(status)) ubrk_setUText(it, ut, &status);
  if (U_FAILURE(status)) {
    // Without the break iterator every byte that starts a character stands alone.
    for (uint32_t i = 0; i < text.size(); ++i) {
      if ((uint8_t(text[i]) & 0xC0) != 0x80) out.push_back(i);
    }
  } else {
    // The iterator also reports the end of the text as a break; the size test leaves it out.
    for (int32_t b = ubrk_first(it); b != UBRK_DONE && uint32_t(b) < text.size(); b = ubrk_next(it))
      out.push_back(uint32_t(b));
  }
  if (it) ubrk_close(it);
  if (ut) utext_close(ut);
  return out;
}

RunLayout build(std::shared_ptr<sys::paragraph::Layout> layout) {
  RunLayout r;
  const std::string& text = layout->text();
  std::vector<uint32_t> starts = grapheme_starts(text);
  // Finds the grapheme that contains a byte: with starts 0, 3 and 4, byte 2 belongs to grapheme 0.
  auto grapheme_of = [&](uint32_t byte) -> size_t {
    auto after = std::upper_bound(starts.begin(), starts.end(), byte);
    return after == starts.begin() ? 0 : size_t(after - starts.begin() - 1);
  };
  // Infinity marks a grapheme in which no cluster starts, such as the later letters of a ligature.
  std::vector<float> xs(starts.size(), std::numeric_limits<float>::infinity());
  struct Record {
    size_t grapheme;
    RunGlyph glyph;
  };
  std::vector<Record> records;
  auto clusters = layout->clusters();
  auto glyphs = layout->glyphs();
  std::vector<line_walk::VisualCluster> visual;
  std::vector<line_walk::GlyphRun> runs;
  for (const sys::paragraph::Line& line : layout->lines()) {
    line_walk::visual_clusters(*layout, line, visual);
    line_walk::glyph_runs(*layout, visual, runs);
    for (const line_walk::GlyphRun& gr : runs) {
      RunFace face;
      face.face = glyph_emit::Face::of(*layout, layout->runs()[gr.run], line.baseline, face.coords);
      uint32_t run_index = uint32_t(r.runs.size());
      r.runs.push_back(std::move(face));
      for (uint32_t k = gr.first; k < gr.first + gr.count; ++k) {
        const line_walk::VisualCluster& v = visual[k];
        const sys::paragraph::Cluster& c = clusters[v.cluster];
        if (starts.empty()) continue;
        size_t g = grapheme_of(c.start);
        // Several clusters can start in one grapheme; the leftmost gives its x.
        xs[g] = std::min(xs[g], v.x);
        float pen = v.x;
        for (uint32_t i = c.glyph_start; i < c.glyph_start + c.glyph_count; ++i) {
          records.push_back({g, {glyphs[i].id, pen + glyphs[i].x, glyphs[i].y, run_index}});
          // Only the advance moves the pen; a glyph's own offset does not shift the next one.
          pen += glyphs[i].advance;
        }
      }
    }
  }
  // Records arrive in visual order. The stable sort groups them by grapheme and keeps the drawing
  // order within each.
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.grapheme < b.grapheme; });
  size_t next = 0;
  float previous = 0;
  for (size_t g = 0; g < starts.size(); ++g) {
    // A grapheme without a cluster takes the x of the one before it, or 0 at the start.
    float x = std::isfinite(xs[g]) ? xs[g] : previous;
    x = std::round(x * 64) / 64;
    previous = x;
    while (next < records.size() && records[next].grapheme < g) ++next;
    // Glyph counts of 1, 0 and 2 give first glyphs 0, 1 and 1, closed by 3.
    r.boundaries.push_back({starts[g], x, uint32_t(next)});
  }
  // The small slack keeps a width of 80.0004 at 80 instead of 81.
  r.boundaries.push_back({uint32_t(text.size()), std::ceil(layout->width() - 0.001f), uint32_t(records.size())});
  r.glyphs.reserve(records.size());
  for (const Record& rec : records) r.glyphs.push_back(rec.glyph);
  r.layout = std::move(layout);
  return r;
}

}  // namespace vorn::text::run
