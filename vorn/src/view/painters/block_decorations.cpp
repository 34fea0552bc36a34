/*
 * Draws what marks a paragraph as a quote, code or list item: a bar, a background, a bullet or a
 * number. `walk` feeds the laid-out lines in order to an `Emitter`, which merges neighbouring
 * lines of one kind into a run and emits the run when the kind changes. Markers are only collected
 * on the way; `emit_block_decorations` draws them after `finish`, so their records follow those of
 * all the runs. `list_markers` takes the same walk but keeps just the markers. `spec.rare` must be
 * present throughout, as it is read without a check.
 */
#include "vorn/src/view/painters/block_decorations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "sys/paragraph/layout.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/painters/blend.h"
#include "vorn/src/view/painters/paint_helpers.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime::paint_helpers {

namespace {

using edit::model::Block;

// The vertical reach of consecutive lines of one kind, already zoomed and offset by the origin.
struct Run {
  bool open = false;
  float top = 0, bottom = 0;
};

using Marker = ListMarker;

// One call's state: the open runs, the list counters and the markers collected on the way.
class Emitter {
 public:
  Emitter(std::vector<render::Instance>& out, const el::text_spec::TextSpec& spec, float left, float right,
          float s, float z, float opacity, const BlockPaint& p, float layout_width)
      : out_(out), spec_(spec), left_(left), s_(s), z_(z), opacity_(opacity), p_(p) {
    // Without a set line height, 1.25 times the font size stands in. A NaN layout width counts as
    // 0, and the 40-unit minimum keeps a run over empty text visible. `indent_` is left unscaled:
    // size 16 gives 23, while size 10 gives 15 and is raised to 18.
    const float size = spec.font.size;
    const float line = spec.font.line_height > 0 ? spec.font.line_height : 1.25f * size;
    lh_ = line * s * z;
    const float laid = std::isnan(layout_width) ? 0.0f : layout_width * z;
    width_ = std::max({right - left, laid, 40 * s * z});
    indent_ = std::max(std::round(1.45f * size), 18.0f);
  }

  float line_height() const { return lh_; }

  // A line of a paragraph with block `b`: extends or closes the runs.
  void line(Block b, float top, float bottom) {
    // Each case closes the other kind's run first, so at most one run is open after a line.
    // Adjacent paragraphs of the same kind share one run, whatever their levels.
    switch (b.kind) {
      case edit::model::Quote:
        flush(code_, false);
        extend(quote_, top, bottom);
        break;
      case edit::model::CodeBlock:
        flush(quote_, true);
        extend(code_, top, bottom);
        break;
      default:
        flush(code_, false);
        flush(quote_, true);
    }
  }

  // The first line of a paragraph: list counters and markers.
  void paragraph(Block b, float baseline, bool continuation) {
    // Levels past 3 share the last counter and indent, which keeps the index within the four
    // counters; the marker itself keeps the full level. Here x is scaled but not zoomed, whereas
    // `baseline` arrives with zoom and origin applied.
    const uint8_t m = std::min<uint8_t>(b.level, 3);
    const float x = std::round(float(m + 1) * indent_ * s_);
    if (b.kind == edit::model::Bullet) {
      // A bullet also restarts numbering at its own level, but leaves shallower levels alone:
      // after "1." at level 0 and a bullet at level 1, the next level 0 number is 2.
      for (uint8_t k = m; k < 4; ++k) counters_[k] = 0;
      if (!continuation) markers_.push_back({x, baseline, edit::model::Bullet, b.level, 0});
    } else if (b.kind == edit::model::Numbered) {
      for (uint8_t k = m + 1; k < 4; ++k) counters_[k] = 0;
      // The count advances only when a marker is stored, so a continuation paragraph neither shows
      // a number nor uses one up.
      if (!continuation) markers_.push_back({x, baseline, edit::model::Numbered, b.level, ++counters_[m]});
    } else if (!continuation) {
      counters_ = {};
    }
  }

  // A run is otherwise emitted only when a later line changes the kind, so one that reaches the
  // last line would be lost without this call.
  void finish() {
    flush(code_, false);
    flush(quote_, true);
  }

  const std::vector<Marker>& markers() const { return markers_; }

 private:
  static void extend(Run& run, float top, float bottom) {
    if (!run.open) run = {true, top, bottom};
    run.bottom = bottom;
  }

  void flush(Run& run, bool quote) {
    if (!run.open) return;
    run.open = false;
    // At zoom 1 sizes are rounded to whole pixels for crisp edges; at other zooms they stay
    // fractional so that they change smoothly. The phase is added after the rounding and so is
    // kept exactly.
    const bool rest = z_ == 1.0f;
    const render::Vec4 shift{p_.phase[0], p_.phase[1], 0, 0};
    if (!quote) {
      const float pad = rest ? std::round(2 * s_) : 2 * s_ * z_;
      const render::Vec4 rect{left_ + shift[0], run.top - pad + shift[1], width_, run.bottom - run.top + 2 * pad};
      out_.push_back(rect_inst(rect, blend::premul_vec(spec_.rare->rich_style.code_block_background, p_.srgb, opacity_),
                               p_.clip, p_.fades, 6 * s_ * z_));
      return;
    }
    // The bar is shortened at both ends, where a code background is extended, and its height never
    // falls below 4 scaled units. At scale 1 and zoom 1 it is 3 wide with radius 1.5.
    const float bar = rest ? std::max(std::round(3 * s_), 2.0f) : std::max(3 * s_ * z_, 2 * z_);
    const float inset = rest ? std::round(2 * s_) : 2 * s_ * z_;
    const float x = rest ? std::round(p_.origin[0] + 2 * s_) : p_.origin[0] + 2 * s_ * z_;
    const render::Vec4 rect{x + shift[0], run.top + inset + shift[1], bar,
                            std::max(run.bottom - run.top - 2 * inset, 4 * s_ * z_)};
    out_.push_back(rect_inst(rect, blend::premul_vec(spec_.rare->rich_style.quote_bar, p_.srgb, opacity_), p_.clip,
                             p_.fades, bar / 2));
  }

  // The output, spec and paint are borrowed, so they must outlive the emitter.
  std::vector<render::Instance>& out_;
  const el::text_spec::TextSpec& spec_;
  float left_, s_, z_, opacity_;
  const BlockPaint& p_;
  float lh_ = 0, width_ = 0, indent_ = 0;
  Run quote_, code_;
  std::array<uint32_t, 4> counters_{};
  std::vector<Marker> markers_;
};

// Paragraphs beyond the recorded blocks count as a default block.
Block block_at(const el::text_spec::TextSpec& spec, size_t paragraph) {
  return paragraph < spec.rare->blocks.size() ? spec.rare->blocks[paragraph] : Block{};
}

// The binary search relies on `soft_breaks` holding paragraph indices in ascending order.
bool is_continuation(const el::text_spec::TextSpec& spec, size_t paragraph) {
  return std::binary_search(spec.rare->soft_breaks.begin(), spec.rare->soft_breaks.end(), uint32_t(paragraph));
}

// Every line in order: runs grow and close, the first line of each paragraph counts its list.
void walk(Emitter& e, const el::text_spec::TextSpec& spec, const sys::paragraph::Layout& layout, float s, float z,
          float oy) {
  const float size = spec.font.size;
  const auto lines = layout.lines();
  if (lines.empty()) {
    if (!spec.rare->blocks.empty()) {
      // An empty editor still shows its first block: a marker, or a line-high run.
      const Block b = spec.rare->blocks[0];
      e.line(b, oy, oy + e.line_height());
      e.paragraph(b, oy + 0.8f * size * s * z, false);
    }
    return;
  }
  size_t paragraph = 0;
  bool first = true;
  for (const sys::paragraph::Line& line : lines) {
    const Block b = block_at(spec, paragraph);
    const float top = line.top * z + oy;
    // A line without height of its own is given the default line height, so its run still has an
    // extent.
    const float bottom = line.bottom > line.top ? line.bottom * z + oy : top + e.line_height();
    e.line(b, top, bottom);
    if (first) e.paragraph(b, oy + z * line.baseline, is_continuation(spec, paragraph));
    first = line.reason == sys::paragraph::kParagraph;
    if (first) ++paragraph;
  }
}

}  // namespace

// Run rectangles go to a scratch list that is dropped, and `finish` is not needed because markers
// do not depend on open runs. The zero edges affect only those rectangles.
std::vector<ListMarker> list_markers(const el::text_spec::TextSpec& spec, const sys::paragraph::Layout& layout,
                                     float scale, float zoom, float origin_y) {
  std::vector<render::Instance> runs;
  const BlockPaint p;
  Emitter e(runs, spec, 0, 0, scale, zoom, 1, p, layout.width());
  walk(e, spec, layout, scale, zoom, origin_y);
  return e.markers();
}

void emit_block_decorations(std::vector<render::Instance>& out, text::TextSystem& text, pixels::ImageAtlas& images,
                            std::vector<text::atlas::GlyphQuad>& glyphs, const el::text_spec::TextSpec& spec,
                            const sys::paragraph::Layout& layout, float left, float right, float scale, float zoom,
                            float raster, float opacity, const BlockPaint& p) {
  const float s = scale, z = zoom, size = spec.font.size;
  Emitter e(out, spec, left, right, s, z, opacity, p, layout.width());
  walk(e, spec, layout, s, z, p.origin[1]);
  e.finish();
  if (e.markers().empty()) return;

  // The marker colour: its own alpha, or the text colour's channels at 0.68.
  const auto& own = spec.rare->rich_style.marker_color;
  const float c = own ? own->a : 0.68f;
  const color::Color ink = own ? *own : color::Color{p.text_color.r, p.text_color.g, p.text_color.b, c};
  const render::Vec4 marker = blend::premul_vec({ink.r, ink.g, ink.b, c}, p.srgb, opacity);
  const bool rest = z == 1.0f;

  for (const Marker& m : e.markers()) {
    if (m.kind == edit::model::Bullet) {
      float d, x, y;
      const float gap = std::round(7 * s);
      if (rest) {
        // Rounding gives a diameter of 5 at scale 1. With font size 16 a level 0 marker has x =
        // 23, so after the gap of 7 the disc starts 11 pixels right of the origin.
        d = std::max(std::round(4.5f * s), 3.0f);
        x = std::round(m.x - gap + p.origin[0] - d);
        y = std::round(m.baseline - 0.34f * size * s - d / 2);
      } else {
        d = std::max(4.5f * s * z, 3 * z);
        x = (m.x - gap) * z + p.origin[0] - d;
        y = m.baseline - 0.34f * size * s * z - d / 2;
      }
      // Levels 0 and 1 are full discs; deeper ones are squares with slightly rounded corners.
      const float radius = m.level <= 1 ? d / 2 : s * z;
      render::Vec4 fill = marker;
      if (m.level == 1) {
        // The second level is a lighter disc.
        fill = blend::premul_vec({ink.r, ink.g, ink.b, 1}, p.srgb, opacity * 0.65f * c);
      }
      out.push_back(rect_inst({x + p.phase[0], y + p.phase[1], d, d}, fill, p.clip, p.fades, radius));
      continue;
    }

    const std::string label = std::to_string(m.number) + ".";
    text::LayoutRequest request;
    request.text = label;
    request.font = spec.font;
    request.scale = s;
    const text::SharedLayout laid = text.layout_keyed(request);
    const auto label_lines = laid->lines();
    const float b0 = label_lines.empty() ? 0.8f * size * s : label_lines[0].baseline;
    // Labels are aligned by their right edge, so "9." and "10." end at the same distance from the
    // text. Subtracting the label's own baseline puts it on the paragraph's.
    float x = (m.x - std::round(5 * s) - laid->width()) * z + p.origin[0];
    float y = m.baseline - b0 * z;
    if (rest) {
      x = std::round(x);
      y = std::round(y);
    }
    // With a scale motion the glyphs are requested at a fixed origin rather than at the label's
    // position; `zoom_glyph` receives both points.
    const std::array<float, 2> at = p.scale_motion != 0 ? std::array<float, 2>{0, 0} : std::array<float, 2>{x, y};
    glyphs.clear();
    text.set_glyph_inks(ink, {});
    text.set_glyph_phase(p.phase[0], p.phase[1]);
    constexpr float kAll = std::numeric_limits<float>::infinity();
    text.glyphs_in_band(*laid, at[0], at[1], false, glyphs, raster, -kAll, kAll);
    // The text system is shared, so the phase is put back to zero before other text asks for
    // glyphs.
    text.set_glyph_phase(0, 0);
    // Glyphs are requested at `raster`, which must not be zero, and this factor brings them to the
    // current zoom: zoom 1.5 with raster 2 gives 0.75.
    const float factor = z / raster;
    for (const text::atlas::GlyphQuad& q : glyphs) {
      const auto record = glyph_or_image(q, text, images, marker, p.clip, p.fades);
      if (!record) continue;
      out.push_back(zoom_glyph(*record, {x, y}, at, factor));
    }
  }
}

}  // namespace vorn::runtime::paint_helpers
