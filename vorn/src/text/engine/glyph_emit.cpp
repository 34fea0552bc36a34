/*
 * Places shaped glyphs as textured quads. Each position is split into a whole pixel and a subpixel
 * phase, and for ordinary glyphs the phase, size, font, coordinates and smoothing form the key
 * under which push_glyph finds or rasterizes the image. glyphs_in_band walks the lines of a layout
 * directly; glyphs_in_band_cached records the same walk once and later reuses placements while
 * phase and atlas generation hold. Both borrow the scratch vectors and hand them back at the end.
 * begin_frame_pinned belongs before a frame's glyphs, since it ages the caches and can renumber
 * colour images.
 */
#include "vorn/src/text/engine/glyph_emit.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "vorn/src/text/engine/line_walk.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::text {

namespace glyph_emit {

// Order matters: 1, 2 gives 33 and 2, 1 gives 63. An empty list gives 0, and negative values enter
// as their unsigned 16-bit form.
uint64_t coords_hash(std::span<const int16_t> coords) {
  uint64_t h = 0;
  for (int16_t c : coords) h = h * 31 + uint16_t(c);
  return h;
}

// The face keeps only a hash of the coordinates; the values themselves stay in coords, which the
// caller must pass on with the face and which the next call overwrites. A run without a face
// leaves the font fields at their defaults.
Face Face::of(const sys::paragraph::Layout& layout, const sys::paragraph::ShapedRun& run, float baseline,
              std::vector<int16_t>& coords) {
  coords.clear();
  for (int c : run.coords) coords.push_back(int16_t(c));
  Face f;
  if (run.face) {
    f.data = run.face->data;
    f.font = run.face->blob_id;
    f.index = run.face->index;
    // A face without its own italic drawn for an italic style is slanted synthetically.
    if (layout.style_of(run).italic && !run.face->italic) f.skew = 12;
  }
  f.coords = coords_hash(coords);
  f.size = run.font_size;
  f.baseline = baseline;
  f.style = uint16_t(run.style);
  return f;
}

// Small text gets more horizontal positions per pixel: size 40 has 1, size 16 has 3, and size 8
// reaches the cap of 5. A zero, negative or NaN size also gives 5.
uint32_t phase_steps(float px) {
  if (!(px > 0)) return 5;
  float n = std::floor(33.333332f / px) + 1;
  return n >= 5 ? 5 : uint32_t(n);
}

// Works in sixtieths of a pixel, which divide evenly by 1 to 5 steps and by the quarter-pixel
// phase_x. At size 16 there are 3 steps: x 10.4 drops to 10 1/3, so u is 620 and the result is
// pixel 10 with x_phase 20 when phase_x is 0.
Quantised quantise(float x, float y, float px, float phase_x, float phase_y) {
  const double n = phase_steps(px);
  // Rounding to 1/256 first keeps float noise from costing a step: 9.9999 becomes 10 before the
  // floor.
  double q = std::floor(std::round(256.0 * x) / 256.0 * n) / n;
  double i = std::floor(q);
  double k = std::round((q - i) * n);
  double phase = 0;
  if (k >= n) {
    i += 1;
  } else {
    phase = std::min(std::floor(60 / n * k), 255.0);
  }
  int64_t u = int64_t(std::round(4.0 * phase_x)) * 15 + int64_t(i) * 60 + int64_t(phase);
  Quantised out;
  // floor, not truncation, keeps the phase non-negative left of the origin: u of -20 gives pixel
  // -1 and phase 40.
  out.x = int64_t(std::floor(double(u) / 60));
  out.x_phase = uint8_t(std::clamp<int64_t>(u - 60 * out.x, 0, 255));
  // Vertically the glyph sits on whole pixels and only phase_y shifts it, in quarters: y 12.6 with
  // phase_y 0.25 gives 13 and y_phase 1.
  int64_t w = int64_t(std::round(4.0 * phase_y)) + int64_t(std::round(double(y))) * 4;
  out.y = int64_t(std::floor(double(w) / 4));
  out.y_phase = uint8_t(w - 4 * out.y);
  return out;
}

}  // namespace glyph_emit

using glyph_emit::Emitted;
using glyph_emit::Face;

namespace {

atlas::GlyphQuad quad_of(const atlas::AtlasGlyph& g, int64_t x, int64_t y, uint32_t text_index, uint16_t style) {
  return {float(x + g.left), float(y - g.top), float(g.width), float(g.height), float(g.x),
          float(uint32_t(g.page) * atlas::kPageSide + g.y), text_index, 0, style};
}

}  // namespace

// The style picks an ink level, limited to 4, with styles past the list using the first. At level
// 4 a size of 16 gives 0.2528, while 20 would give 0.316 and stops at 0.3.
double TextSystem::glyph_dilation(uint16_t style, float px) const {
  if (!smoothing_.dilate) return 0;
  const auto& inks = smoothing_.inks;
  uint32_t level = inks.empty() ? 0 : style < inks.size() ? inks[style] : inks[0];
  level = std::min<uint32_t>(level, 4);
  return std::min(double(px) * (0.0058 + 0.01 * level / 4), 0.3);
}

// Tries the cheapest source first: the atlas map, then known colour images, then a new colour
// image, then rasterizing into the atlas. At most one quad is appended, and the returned kind
// tells a caching caller whether the placement can be kept; Other means it cannot, even where a
// colour quad was drawn.
Emitted TextSystem::push_glyph(const Face& face, std::span<const int16_t> coords, uint32_t glyph, float scale, float x,
                               float y, uint32_t text_index, std::vector<atlas::GlyphQuad>& out) {
  const float px = face.size * scale;
  const double dilation = glyph_dilation(face.style, px);
  glyph_emit::Quantised q = glyph_emit::quantise(x, y, px, glyph_phase_[0], glyph_phase_[1]);

  atlas::GlyphKey key{face.font, face.index, glyph, std::bit_cast<uint32_t>(px), face.coords, q.x_phase, q.y_phase,
                      std::bit_cast<uint32_t>(float(dilation)), smoothing_.flags(), face.skew};
  if (!atlas_.glyphs.empty()) {
    auto it = atlas_.glyphs.find(key);
    if (it != atlas_.glyphs.end()) {
      // An empty optional marks a glyph already found to have no ink, so it is not rasterized
      // again.
      if (!it->second) return {Emitted::Empty, {}, q.x_phase, q.y_phase};
      const atlas::AtlasGlyph& g = *it->second;
      atlas_.mark_drawn(g.page, g.width * g.height);
      out.push_back(quad_of(g, q.x, q.y, text_index, face.style));
      return {Emitted::Placed, g, q.x_phase, q.y_phase};
    }
  }

  // Colour glyphs are keyed without phases or smoothing: one image per size and font instance.
  atlas::GlyphKey color_key{face.font, face.index, glyph, std::bit_cast<uint32_t>(px), face.coords, 0, 0, 0, 0, 0};
  // Colour quads carry the phases as real offsets, since their key holds none, and a 1-based image
  // number; atlas quads carry 0 there.
  auto color_quad = [&](const atlas::ColorGlyph& c) {
    out.push_back({std::round(x) + float(c.left) + glyph_phase_[0], std::round(y) - float(c.top) + glyph_phase_[1],
                   float(c.width), float(c.height), 0, 0, text_index, c.image, face.style});
  };
  if (auto it = color_glyphs_.find(color_key); it != color_glyphs_.end()) {
    it->second.used = true;
    color_quad(it->second);
    return {Emitted::Other, {}, 0, 0};
  }
  macos::smoothing::FontFace* font = smoothing_.face(face.data, face.font, face.index);
  if (!font) return {Emitted::Other, {}, 0, 0};
  if (font->has_color()) {
    font->set_coords(coords);
    auto image = font->color_image(glyph, px);
    if (image && image->width > 0 && image->height > 0 && image->rgba.size() == size_t(image->width) * image->height * 4) {
      uint64_t bytes = uint64_t(image->width) * image->height * 4;
      color_bytes_ = color_bytes_ > UINT64_MAX - bytes ? UINT64_MAX : color_bytes_ + bytes;
      color_images_.push_back(vorn::pixels::Pixels::make(image->width, image->height, std::move(image->rgba)));
      atlas::ColorGlyph c{uint32_t(color_images_.size()), image->left, image->top, image->width, image->height, true};
      color_glyphs_[color_key] = c;
      color_quad(c);
      return {Emitted::Other, {}, 0, 0};
    }
  }

  macos::smoothing::GlyphRequest request{face.data, face.font, face.index, face.coords, coords, dilation, px,
                                         float(q.x_phase) / 60, float(q.y_phase) * 0.25f, glyph, face.skew};
  macos::smoothing::Rasterized r = smoothing_.rasterize(request, atlas_);
  switch (r.kind) {
    case macos::smoothing::Rasterized::Empty:
      atlas_.glyphs[key] = std::nullopt;
      return {Emitted::Empty, {}, q.x_phase, q.y_phase};
    case macos::smoothing::Rasterized::Placed:
      atlas_.glyphs[key] = r.glyph;
      out.push_back(quad_of(r.glyph, q.x, q.y, text_index, face.style));
      return {Emitted::Placed, r.glyph, q.x_phase, q.y_phase};
    default:
      return {Emitted::Other, {}, 0, 0};
  }
}

void TextSystem::glyphs_in_band(const sys::paragraph::Layout& layout, float origin_x, float origin_y,
                                bool with_indices, std::vector<atlas::GlyphQuad>& out, float scale, float top,
                                float bottom) {
  auto lines = layout.lines();
  if (lines.empty()) return;
  // Moving the scratch vectors out and back keeps their capacity between calls. The return for an
  // empty layout comes before this, so they are not lost.
  std::vector<line_walk::VisualCluster> visual = std::move(scratch_clusters_);
  std::vector<int16_t> coords = std::move(scratch_coords_);
  auto clusters = layout.clusters();
  auto glyphs = layout.glyphs();
  auto runs = layout.runs();
  size_t first = 0;
  // The binary search needs lines ordered by bottom edge. top and bottom are compared with
  // unscaled line coordinates, so they are in layout units even when scale is not 1.
  if (top > 0) {
    first = size_t(std::partition_point(lines.begin(), lines.end(),
                                        [&](const sys::paragraph::Line& l) { return l.bottom < top; }) -
                   lines.begin());
  }
  for (size_t li = first; li < lines.size() && bottom >= lines[li].top; ++li) {
    const sys::paragraph::Line& line = lines[li];
    line_walk::visual_clusters(layout, line, visual);
    std::optional<uint32_t> current_run;
    Face face;
    float baseline = 0;
    for (const line_walk::VisualCluster& v : visual) {
      if (v.box || runs.empty()) continue;
      const sys::paragraph::Cluster& c = clusters[v.cluster];
      // current_run starts empty on each line, because a run that wraps keeps its number but gets
      // a new baseline.
      if (current_run != c.run) {
        current_run = c.run;
        face = Face::of(layout, runs[c.run], line.baseline, coords);
        baseline = std::round(face.baseline * scale + origin_y);
      }
      float pen = v.x;
      for (uint32_t g = c.glyph_start; g < c.glyph_start + c.glyph_count; ++g) {
        const sys::paragraph::Glyph& glyph = glyphs[g];
        float x = scale == 1 ? pen + origin_x + glyph.x : (pen + glyph.x) * scale + origin_x;
        float y = baseline + glyph.y * scale;
        push_glyph(face, coords, glyph.id, scale, x, y, with_indices ? c.start : 0, out);
        pen += glyph.advance;
      }
    }
  }
  scratch_clusters_ = std::move(visual);
  scratch_coords_ = std::move(coords);
}

void TextSystem::glyphs_for_layout(const sys::paragraph::Layout& layout, float origin_x, float origin_y,
                                   bool with_indices, std::vector<atlas::GlyphQuad>& out) {
  glyphs_in_band(layout, origin_x, origin_y, with_indices, out, 1, -INFINITY, INFINITY);
}

void TextSystem::glyphs_for_layout_scaled(const sys::paragraph::Layout& layout, float origin_x, float origin_y,
                                          bool with_indices, std::vector<atlas::GlyphQuad>& out, float scale) {
  glyphs_in_band(layout, origin_x, origin_y, with_indices, out, scale, -INFINITY, INFINITY);
}

void TextSystem::glyphs_in(const run::RunLayout& run, uint32_t at, float origin_x, float origin_y,
                           std::vector<atlas::GlyphQuad>& out) {
  std::optional<size_t> g = run.grapheme_at(at);
  if (!g) return;
  // The grapheme's glyphs lie between two neighbouring boundaries, so the list must hold one entry
  // past the last grapheme.
  uint32_t first = run.boundaries[*g].glyph, end = run.boundaries[*g + 1].glyph;
  for (uint32_t i = first; i < end && i < run.glyphs.size(); ++i) {
    const run::RunGlyph& glyph = run.glyphs[i];
    const run::RunFace& face = run.runs[glyph.run];
    float y = std::round(face.face.baseline + origin_y) + glyph.y;
    push_glyph(face.face, face.coords, glyph.id, 1, glyph.x + origin_x, y, at, out);
  }
}

void TextSystem::begin_frame_pinned(uint32_t pinned) {
  atlas_.begin_frame(pinned);
  glyph_cache_.begin_frame();
  // Colour glyph images past 16 MiB: drop the ones not drawn since the last frame start and
  // renumber the rest in map order.
  if (color_bytes_ > 16777216) {
    size_t before = color_glyphs_.size();
    absl::erase_if(color_glyphs_, [](const auto& e) { return !e.second.used; });
    if (color_glyphs_.size() != before) {
      std::vector<vorn::pixels::Pixels> kept;
      color_bytes_ = 0;
      for (auto& [key, c] : color_glyphs_) {
        // image is 1-based, hence the minus one. Quads emitted earlier still hold the old numbers,
        // so they must not be drawn with the new list.
        kept.push_back(color_images_[c.image - 1]);
        c.image = uint32_t(kept.size());
        color_bytes_ += uint64_t(c.width) * c.height * 4;
      }
      color_images_ = std::move(kept);
    }
  }
  // Marks are cleared after the purge, which reads the ones left by the previous frame.
  for (auto& [key, c] : color_glyphs_) c.used = false;
  color_icons_.begin_frame();
}

void TextSystem::glyphs_in_band_cached(const SharedLayout& shared, float origin_x, float origin_y, bool with_indices,
                                       std::vector<atlas::GlyphQuad>& out, float scale, float top, float bottom) {
  const sys::paragraph::Layout& layout = *shared;
  auto lines = layout.lines();
  glyph_cache::GlyphCache& cache = glyph_cache_;
  const auto& inks = smoothing_.inks;
  glyph_cache::Key key{reinterpret_cast<uintptr_t>(&layout), glyph_cache::ink_hash(inks), smoothing_.flags()};

  auto found = cache.map.find(key);
  uint64_t before = 0;
  if (found == cache.map.end()) {
    glyph_cache::Entry e;
    if (cache.spare) {
      e = std::move(*cache.spare);
      cache.spare.reset();
    }
    e.layout = shared;
    e.inks = inks;
    e.generation = atlas_.generation();
    e.scale = scale;
    e.with_indices = with_indices;
    e.last = 0;
    e.clear(lines.size());
    found = cache.map.emplace(key, std::move(e)).first;
  } else {
    // accounted is never below 528, so before is 0 only for an entry created in this call.
    before = found->second.accounted();
  }
  glyph_cache::Entry& entry = found->second;
  bool matches = std::bit_cast<uint32_t>(entry.scale) == std::bit_cast<uint32_t>(scale) &&
                 entry.with_indices == with_indices && entry.inks == inks;
  // At frame 10 an entry last used in frame 9 or 10 is left alone, while one from frame 8 is
  // rebuilt. Otherwise two scales drawn in turn would clear each other's records each time.
  if (!matches && entry.last + 1 >= cache.frame && before != 0) {
    // Drawn with other settings this frame or the last: leave it and draw uncached.
    glyphs_in_band(layout, origin_x, origin_y, with_indices, out, scale, top, bottom);
    return;
  }
  if (!matches || entry.glyphs.size() > glyph_cache::kMaxGlyphs) {
    entry.inks = inks;
    entry.scale = scale;
    entry.with_indices = with_indices;
    entry.clear(lines.size());
  }
  if (entry.lines.size() != lines.size()) entry.clear(lines.size());
  entry.last = cache.frame;

  size_t first = 0;
  if (top > 0) {
    first = size_t(std::partition_point(lines.begin(), lines.end(),
                                        [&](const sys::paragraph::Line& l) { return l.bottom < top; }) -
                   lines.begin());
  }
  auto clusters = layout.clusters();
  auto glyphs = layout.glyphs();
  auto runs = layout.runs();
  std::vector<line_walk::VisualCluster> visual = std::move(scratch_clusters_);
  std::vector<int16_t> coords = std::move(scratch_coords_);
  for (size_t li = first; li < lines.size() && bottom >= lines[li].top; ++li) {
    const sys::paragraph::Line& line = lines[li];
    // Lines are built on first draw, so glyph ranges follow drawing order rather than line order.
    if (entry.lines[li].first == glyph_cache::kUnbuilt) {
      uint32_t start = uint32_t(entry.glyphs.size());
      line_walk::visual_clusters(layout, line, visual);
      std::optional<uint32_t> current_run;
      for (const line_walk::VisualCluster& v : visual) {
        if (v.box || runs.empty()) continue;
        const sys::paragraph::Cluster& c = clusters[v.cluster];
        if (current_run != c.run) {
          current_run = c.run;
          glyph_emit::Face face = Face::of(layout, runs[c.run], line.baseline, coords);
          uint32_t cs = uint32_t(entry.coords.size());
          entry.coords.insert(entry.coords.end(), coords.begin(), coords.end());
          entry.runs.push_back({std::move(face), cs, uint32_t(entry.coords.size())});
        }
        float pen = v.x;
        for (uint32_t g = c.glyph_start; g < c.glyph_start + c.glyph_count; ++g) {
          glyph_cache::Glyph rec;
          rec.id = glyphs[g].id;
          // Stored without origin or scale, so moving the layout leaves the record valid.
          rec.pen = pen;
          rec.offset[0] = glyphs[g].x;
          rec.offset[1] = glyphs[g].y;
          rec.text_index = with_indices ? c.start : 0;
          rec.run = uint16_t(entry.runs.size() - 1);
          entry.glyphs.push_back(rec);
          pen += glyphs[g].advance;
        }
      }
      entry.lines[li] = {start, uint32_t(entry.glyphs.size())};
    }

    auto [gs, ge] = entry.lines[li];
    uint32_t previous_run = 0xFFFFFFFFu;
    float baseline = 0, px = 0;
    for (uint32_t gi = gs; gi < ge; ++gi) {
      // Checked for each glyph, since push_glyph below can change the atlas in mid-line; after a
      // new generation every stored placement is dropped.
      if (entry.generation != atlas_.generation()) {
        for (glyph_cache::Glyph& g : entry.glyphs) g.state = 0;
        entry.generation = atlas_.generation();
      }
      glyph_cache::Glyph& g = entry.glyphs[gi];
      const glyph_cache::RunRecord& run = entry.runs[g.run];
      if (g.run != previous_run) {
        previous_run = g.run;
        baseline = std::round(run.face.baseline * scale + origin_y);
        px = run.face.size * scale;
      }
      // The same expressions as in glyphs_in_band, down to the order of additions, so both paths
      // land on the same phase.
      float x = scale == 1 ? g.pen + origin_x + g.offset[0] : (g.pen + g.offset[0]) * scale + origin_x;
      float y = baseline + g.offset[1] * scale;
      glyph_emit::Quantised q = glyph_emit::quantise(x, y, px, glyph_phase_[0], glyph_phase_[1]);
      uint16_t phase = uint16_t(q.y_phase * 256 + q.x_phase);
      // A move by whole pixels keeps the phase, so the old placement is drawn at the new q.x and
      // q.y without a lookup.
      if (phase == g.phase && g.state == 1) {
        atlas_.mark_drawn(g.placement.page, g.placement.width * g.placement.height);
        out.push_back(quad_of(g.placement, q.x, q.y, g.text_index, run.face.style));
        continue;
      }
      if (phase == g.phase && g.state == 2) continue;
      std::span<const int16_t> run_coords(entry.coords.data() + run.coords_start, run.coords_end - run.coords_start);
      Emitted e = push_glyph(run.face, run_coords, g.id, scale, x, y, g.text_index, out);
      switch (e.kind) {
        case Emitted::Placed: g.placement = e.glyph; g.phase = uint16_t(e.y_phase * 256 + e.x_phase); g.state = 1; break;
        case Emitted::Empty: g.placement = {}; g.phase = uint16_t(e.y_phase * 256 + e.x_phase); g.state = 2; break;
        // Colour glyphs stay unresolved and go through push_glyph on every draw, which also renews
        // their used mark.
        case Emitted::Other: g.placement = {}; g.phase = 0; g.state = 0; break;
      }
    }
  }
  scratch_clusters_ = std::move(visual);
  scratch_coords_ = std::move(coords);
  uint64_t after = entry.accounted();
  // bytes is unsigned, so growth and shrinkage are handled apart and the subtraction is clamped.
  cache.bytes = after >= before ? cache.bytes + (after - before) : cache.bytes - std::min(cache.bytes, before - after);
}

void TextSystem::set_glyph_inks(const vorn::color::Color& default_color,
                                std::span<const std::optional<vorn::color::Color>> spans) {
  smoothing_.set_inks(default_color, spans);
}

}  // namespace vorn::text
