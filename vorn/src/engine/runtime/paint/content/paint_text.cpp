// Text content: block decorations, the input field's placeholder, composition and caret, the
// decoration rectangles, chip icons, the glyphs themselves and the strike-through lines over
// them, in paint order.
#include <algorithm>
#include <cmath>
#include <limits>

#include "sys/paragraph/layout.h"
#include "vorn/src/core/pixels/image_atlas.h"
#include "vorn/src/core/pixels/pixels.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/text_flight/text_flight.h"
#include "vorn/src/engine/runtime/paint/content/content_steps.h"
#include "vorn/src/engine/runtime/paint/content/deco_paint.h"
#include "vorn/src/engine/runtime/paint/content/text_geometry.h"
#include "vorn/src/view/painters/blend.h"
#include "vorn/src/view/painters/block_decorations.h"
#include "vorn/src/view/painters/paint_helpers.h"
#include "vorn/src/engine/runtime/selection/selectable/links.h"
#include "vorn/src/engine/runtime/selection/highlight.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/cursor.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime::paint_content {

namespace {

using Vec2 = std::array<float, 2>;
using paint_helpers::glyph_or_image;
using paint_helpers::zoom_glyph;

// Where glyphs are taken when they are rasterised away from their place: at the origin when the
// raster scale does not follow the zoom, else where they are drawn.
Vec2 extraction_origin(const Common& c, Vec2 o) { return c.paint.scale_motion != 0 ? Vec2{0, 0} : o; }

// The length of the text as drawn: an elided range [a, b) shows as the 3 bytes of the ellipsis.
uint32_t drawn_length(const types::Node& node, uint32_t n) {
  if (!node.elided_range) return n;
  const auto [a, b] = *node.elided_range;
  if (a >= n) return n;
  return uint32_t(n < b ? a + 3 : n + a + 3 - b);
}

std::optional<std::string_view> key_of(const types::Node& node) {
  return node.key ? std::optional<std::string_view>(*node.key) : std::nullopt;
}

// A text flight leaving this node while its departing copy still shows: the flying copy stands in
// for the node's own text, so the text is not drawn twice.
bool flight_departs(const Runtime& rt, const types::Node& node) {
  return std::any_of(rt.flights.text.begin(), rt.flights.text.end(), [&](const flight::TextFlight& f) {
    return f.alpha_out > 0 && f.departs(node.path, key_of(node));
  });
}

// A text flight landing on this node draws the node's glyphs itself, inside the flying rectangle.
bool flight_lands(const Runtime& rt, const types::Node& node) {
  return std::any_of(rt.flights.text.begin(), rt.flights.text.end(),
                     [&](const flight::TextFlight& f) { return f.lands(node.path, key_of(node)); });
}

struct TextPaint {
  Runtime& rt;
  const Common& c;
  const el::text_spec::TextSpec& spec;
  const sys::paragraph::Layout& layout;
  color::Color color;  // the text colour after hover
  render::Vec4 clip;
  Vec2 phase{};
  Vec2 o{};  // the text origin, phase taken off
  Reveal reveal;
  links::LinkFx link_fx;  // the links shown hovered, pressed or focused

  render::Vec4 premul(const color::Color& k) const { return blend::premul_vec(k, rt.output.srgb, c.paint.opacity); }

  void placeholder(const el::InputSpec& input, float indent) {
    const float z = c.z;
    const float width = std::max(1.0f, c.outer[0] - indent) / std::max(z, 1e-4f);
    const text::SharedLayout laid = rt.text->layout_rich(input.placeholder, {}, spec.font, c.s, width);
    const Vec2 at{o[0] + indent, o[1]};
    const Vec2 from = extraction_origin(c, at);
    auto& quads = rt.output.scratch.glyphs;
    quads.clear();
    rt.text->set_glyph_inks(input.placeholder_color, {});
    rt.text->set_glyph_phase(phase[0], phase[1]);
    rt.text->glyphs_for_layout_scaled(*laid, from[0], from[1], false, quads, c.r);
    rt.text->set_glyph_phase(0, 0);
    const render::Vec4 ink = premul(input.placeholder_color);
    for (const text::atlas::GlyphQuad& q : quads) {
      if (const auto r = glyph_or_image(q, *rt.text, rt.output.images, ink, clip, c.fades)) {
        rt.output.instances.push_back(zoom_glyph(*r, at, from, z / c.r));
      }
    }
  }

  void composition(const el::InputSpec& input) {
    const edit::DisplayText shown = input.edit.display();
    if (!shown.preedit) return;
    const float z = c.z, s = c.s;
    for (const text::cursor::LineBox& b :
         text::cursor::range_boxes(layout, shown.preedit->first, shown.preedit->second, false)) {
      const render::Vec4 rect{float(b.box.x0) * z + o[0], float(b.box.y1) * z + o[1] - s,
                              float(b.box.x1 - b.box.x0) * z, s};
      rt.output.instances.push_back(paint_helpers::rect_inst(rect, premul(color), clip, c.fades, 0));
    }
  }

  // Chip backgrounds, rings, highlights and strikes, mapped from where they were collected.
  void decorations() {
    auto& decos = rt.output.scratch.decos;
    auto& icons = rt.output.scratch.icons;
    decos.clear();
    icons.clear();
    const bool at_text = c.z == 1.0f && c.paint.scale_motion == 0;
    const Vec2 from = at_text ? o : Vec2{0, 0};
    const float s = c.s;
    // Span, ring, highlight and strike ranges of an elided text are mapped onto it by the measure
    // pass's elision; here they are taken as laid out.
    const uint32_t length = drawn_length(c.node, uint32_t(spec.content.size()));
    const color::Color chip = spec.rare->pill_color && *spec.rare->pill_color ? **spec.rare->pill_color
                                                                  : color::Color{color.r, color.g, color.b, 0.2f};
    text::pill_chips::pill_chips(layout, spec.rare->pills, from[0], from[1], chip, decos, spec.font.size, s, icons);
    text::decorations::decorations_with_rings(layout, spec.spans, spec.rare->rings, s, from[0], from[1], decos);
    text::decorations::highlight_decorations(layout, spec.rare->highlights, length, from[0], from[1], s, decos);
    link_fx.decos(layout, from, s, decos);

    const bool bordered = std::any_of(spec.rare->highlights.begin(), spec.rare->highlights.end(),
                                      [](const auto& h) { return h.ring.has_value(); }) ||
                          std::any_of(link_fx.items.begin(), link_fx.items.end(),
                                      [](const auto& item) { return item.border_kind == 1; });
    paint_decorations(rt.output.instances, decos, !spec.rare->rings.empty() || bordered,
                      {from, o, c.z, phase, c.paint.opacity, reveal, rt.output.srgb, clip, c.fades});

    for (const text::pill_chips::ChipIcon& icon : icons) {
      if (!icon.icon) continue;
      const Vec2 at{(icon.x - from[0]) * c.z + o[0] + phase[0], (icon.y - from[1]) * c.z + o[1] + phase[1]};
      draw_icon(*icon.icon, float(icon.side), at, icon.icon_color.value_or(color));
    }
    bare_chips(from);
  }

  // Strike-through lines go over the glyphs, as a struck word is crossed out, not underlaid.
  void strikes() {
    if (spec.rare->strikes.empty()) return;
    auto& decos = rt.output.scratch.decos;
    decos.clear();
    const bool at_text = c.z == 1.0f && c.paint.scale_motion == 0;
    const Vec2 from = at_text ? o : Vec2{0, 0};
    text::decorations::strike_decorations(layout, spec.spans, spec.rare->strikes, c.s, color, from[0], from[1], decos);
    paint_decorations(rt.output.instances, decos, false,
                      {from, o, c.z, phase, c.paint.opacity, reveal, rt.output.srgb, clip, c.fades});
  }

  // A single-colour icon of `side` points-in-layout at `at`, rasterised at the raster scale.
  void draw_icon(const text::icon::Icon& icon, float side, Vec2 at, const color::Color& k) {
    const uint32_t px = uint32_t(std::max(1.0f, std::round(c.r * side)));
    const auto quad = rt.text->icon_quad(icon, px, at[0], at[1]);
    if (!quad) return;
    const render::Instance r = blend::icon_inst(*quad, at, premul(k), clip, c.fades, c.z * side, 0);
    if (rt.output.filtered_icons && r.uv[2] > 0) rt.output.filtered_icons->push_back({r.uv[0], r.uv[1], r.params[2]});
    rt.output.instances.push_back(r);
  }

  // Chips that show only a picture: their image fitted into the chip's square, else their icon.
  void bare_chips(Vec2 from) {
    auto& bare = rt.output.scratch.bare;
    bare.clear();
    text::pill_chips::bare_icons(layout, spec.rare->pills, from[0], from[1], bare, c.s);
    for (const text::pill_chips::BareIcon& b : bare) {
      const size_t index = size_t((b.box & ~text::cursor::kPillBoxBit) / 2);
      if (index >= spec.rare->pills.size()) continue;
      const text::span::PillChip& chip = spec.rare->pills[index];
      const Vec2 at{c.z * (b.x - from[0]) + o[0] + phase[0], c.z * (b.y - from[1]) + o[1] + phase[1]};
      const float side = c.z * float(b.side);
      const auto [w, h] = chip.image ? chip.image->size() : std::pair<uint32_t, uint32_t>{0, 0};
      if (w > 0 && h > 0) {
        const float k = side / float(std::max(w, h));
        const float fw = float(w) * k, fh = float(h) * k;
        const auto placed = rt.output.images.place(*chip.image, fw, fh);
        if (!placed) continue;
        // Chip pictures carry no corner radius of their own, so they are drawn square.
        rt.output.instances.push_back(image_record(*placed, {at[0] + (side - fw) / 2, at[1] + (side - fh) / 2, fw, fh},
                                            c.paint.opacity, clip, c.fades));
      } else if (chip.icon) {
        draw_icon(*chip.icon, float(b.side), at, chip.icon_color.value_or(color));
      }
    }
  }

  // The glyphs of the lines inside the clip band (plus a margin), each tested against the clip
  // before any colour work.
  void glyphs(uint64_t& counter) {
    if (flight_departs(rt, c.node) || flight_lands(rt, c.node)) return;
    const float z = c.z, r = c.r, s = c.s;
    auto& quads = rt.output.scratch.glyphs;
    quads.clear();
    auto& inks = rt.output.scratch.inks;
    inks.clear();
    for (const auto& span : spec.spans) inks.push_back(span.color);
    rt.text->set_glyph_inks(color, inks);
    rt.text->set_glyph_phase(phase[0], phase[1]);
    const Vec2 from = extraction_origin(c, o);

    constexpr float kAll = std::numeric_limits<float>::infinity();
    float top = -kAll, bottom = kAll;
    if (z > 1e-4f) {
      float largest = std::max(spec.font.size, spec.font.line_height > 0 ? spec.font.line_height : 1.25f * spec.font.size);
      for (const auto& span : spec.spans) largest = std::max(largest, span.size.value_or(0.0f));
      const float margin = 2 / std::max(r, 1e-4f) + 2 * largest * s;
      top = (clip[1] - o[1]) / z - margin;
      bottom = (clip[3] - o[1]) / z + margin;
    }
    const bool per_glyph = reveal.state || !link_fx.empty() ||
                           std::any_of(spec.rare->highlights.begin(), spec.rare->highlights.end(),
                                       [](const auto& h) { return h.text_color.has_value(); });
    const bool secret = spec.conceal_glyphs || spec.secure || (c.node.input && c.node.input->edit.secure());
    // A grapheme of a shared run draws from the run's glyphs, shifted so its start lands at o.
    const auto& run = c.node.cold->run_layout;
    const std::optional<float> run_x = run && spec.rare->run_text ? run->x(uint32_t(spec.rare->run_text->start)) : std::nullopt;
    float a = z / r;
    if (run_x) {
      rt.text->glyphs_in(*run, uint32_t(spec.rare->run_text->start), from[0] - *run_x, from[1], quads);
      a = z;
    } else if (secret) {
      rt.text->glyphs_in_band(layout, from[0], from[1], per_glyph, quads, r, top, bottom);
    } else {
      rt.text->glyphs_in_band_cached(c.node.text_layout, from[0], from[1], per_glyph, quads, r, top, bottom);
    }
    rt.text->set_glyph_phase(0, 0);

    const bool transform = from != o || a != 1.0f;
    const render::Vec4 ink = premul(color);
    for (const text::atlas::GlyphQuad& q : quads) {
      float x = q.x, y = q.y, w = q.w, h = q.h;
      if (transform) {
        x = (q.x - from[0]) * a + o[0];
        y = (q.y - from[1]) * a + o[1];
        w *= a;
        h *= a;
      }
      if (x + w < clip[0] || y + h < clip[1] || x > clip[2] || y > clip[3]) continue;
      render::Vec4 k = ink;
      if (q.style != 0 && q.style - 1u < spec.spans.size() && spec.spans[q.style - 1].color) {
        k = premul(*spec.spans[q.style - 1].color);
      }
      if (per_glyph) {
        for (auto h = spec.rare->highlights.rbegin(); h != spec.rare->highlights.rend(); ++h) {
          if (h->text_color && q.text_index >= h->start && q.text_index < h->end) {
            k = premul(*h->text_color);
            break;
          }
        }
      }
      if (per_glyph)
        if (const std::optional<color::Color> link = link_fx.glyph_color(q.text_index)) k = premul(*link);
      const float shown = reveal.alpha(q.text_index);
      if (shown <= 0) continue;
      if (shown < 1) {
        for (float& lane : k) lane *= shown;
      }
      ++counter;
      if (const auto rec = glyph_or_image(q, *rt.text, rt.output.images, k, clip, c.fades)) {
        rt.output.instances.push_back(zoom_glyph(*rec, o, from, a));
      }
    }
  }
};

}  // namespace

void paint_text(Runtime& rt, const Common& c, uint64_t& glyph_counter) {
  const types::Node& node = c.node;
  const ContentPaint& p = c.paint;
  const float s = c.s, z = c.z;
  TextPaint t{rt, c, *node.text, *node.text_layout, hovered(c), c.clip};

  // Edges: the box, or in box-fit mode the laid-out content placed by the fit offset.
  Vec2 origin = p.box_min;
  float right_edge = p.box_max[0];
  if (c.box_fit) {
    origin = {p.box_min[0] + p.fit_offset[0] * s, p.box_min[1] + p.fit_offset[1] * s};
    right_edge = p.box_min[0] + (node.layout_result[6] * c.f + p.fit_offset[0]) * s;
  }
  const TextEdges e = text_edges(node, origin[0], origin[1], right_edge, c.f, z, s, &rt.measure.single_line_scrolls);

  // The pixel phase: glyphs of a box off the pixel grid are rasterised with the same offset.
  if (!c.box_fit && p.scale_motion == 0 && p.snap) {
    for (int i = 0; i < 2; ++i) {
      const float ph = p.box_min[i] - std::round(p.box_min[i]);
      t.phase[i] = std::fabs(ph) < 1.0f / 64 ? 0.0f : ph;
    }
  }
  const bool single = node.input && node.input->flags[1] != 0;
  if (single && t.layout.width() * z > e.right - e.left) {
    t.clip[0] = std::max(t.clip[0], e.left);
    t.clip[2] = std::min(t.clip[2], e.right);
  }
  t.o = {e.x - t.phase[0], e.top - t.phase[1]};

  // A streaming text's scheduled words fade in; a shared-run grapheme never takes part.
  const auto state = rt.motion.reveal_states.find(node.id);
  if (state != rt.motion.reveal_states.end() && !state->second.words.empty() && !node.text->rare->run_text) {
    t.reveal = {&state->second, rt.motion.scene.store.node_time(node.id), node.text->pace};
  }

  const auto& blocks = node.text->rare->blocks;
  if (std::any_of(blocks.begin(), blocks.end(), [](const auto& b) { return b.kind != 0; })) {
    paint_helpers::emit_block_decorations(
        rt.output.instances, *rt.text, rt.output.images, rt.output.scratch.glyphs, *node.text, t.layout, e.left - t.phase[0],
        e.right - t.phase[0], s, z, c.r, p.opacity,
        {t.o, p.scale_motion, t.phase, t.color, rt.output.srgb, t.clip, c.fades});
  }

  bool caret_due = false;
  if (node.input) {
    const el::InputSpec& input = *node.input;
    const edit::TextEdit& edit = input.edit;
    // While its text flies out, the field shows neither placeholder, selection nor caret.
    const bool hidden = flight_departs(rt, node);
    if (!hidden && edit.text().empty() && !edit.preedit && !input.placeholder.empty()) {
      const float indent = blocks.empty() ? 0.0f
                                          : std::round(edit::model::Block::indent_pt(blocks[0].kind, blocks[0].level,
                                                                                     node.text->font.size) * s) * z;
      t.placeholder(input, indent);
    }
    if (!hidden && edit.focused) {
      const auto [from, to] = edit.display_selection_range(std::min(edit.anchor, edit.caret), std::max(edit.anchor, edit.caret));
      selectable::push_field_selection(rt.output.instances, t.layout, from, to,
                                       {t.o, t.premul(input.selection_color), z, s, t.clip, c.fades});
      t.composition(input);
      caret_due = p.caret.has_value();
    }
  }

  if (!node.text->rare->links.empty()) t.link_fx = links::link_fx(node, *node.text, rt.link_states(c.index));
  t.decorations();
  // The window's text selection, behind the glyphs and joined across elements of a line.
  if (c.selection && node.text->selectable && !node.input) {
    for (const auto& [i, start, end] : c.selection->ranges) {
      if (i != c.index) continue;
      const auto [from, to] = links::drawn(node, start, end);
      selectable::push_selection(rt.output.instances, t.layout, from, to,
                                 {t.o, t.premul(node.text->selection_color), z, s, t.clip, c.fades});
    }
  }
  t.glyphs(glyph_counter);
  t.strikes();

  if (caret_due && node.input) {
    const auto& k = *p.caret;
    rt.output.instances.push_back(paint_helpers::rect_inst({k[0], k[1], k[2], k[3]}, t.premul(node.input->caret_color), t.clip,
                                                    c.fades, 0));
  }
}

}  // namespace vorn::runtime::paint_content
