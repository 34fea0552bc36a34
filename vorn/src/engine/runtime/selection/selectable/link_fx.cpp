/*
 * Picks a look for each link that is hovered, pressed or focused and turns it into glyph colours,
 * boxes and underlines. `link_fx` runs first and stores each item's range in bytes of the text as
 * drawn, so items go stale when the elided range changes. `decos` then walks the layout's lines
 * under each item and either restyles a decoration already in `out` or appends one, so decorations
 * meant to be restyled must be in `out` before the call.
 */
#include "vorn/src/engine/runtime/selection/selectable/link_fx.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "sys/paragraph/layout.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/selection/selectable/links.h"
#include "vorn/src/engine/runtime/types.h"
#include "vorn/src/text/engine/cursor.h"
#include "vorn/src/text/engine/decorations.h"
#include "vorn/src/text/engine/line_walk.h"

namespace vorn::runtime::links {

namespace {

// A link ring is a hairline around the link's box, in points.
constexpr float kLinkRingWidth = 1;
// Boxes and underlines this close (pixels) are the same one.
constexpr float kSameEdge = 1.5f;

float near(float v) { return std::round(v); }

// A look can be present yet set nothing; `look_of` has to tell the two apart, or a focused link
// could show no sign of focus.
bool sets_anything(const text::span::LinkPaint& p) { return p.glyph || p.underline || p.background || p.ring; }

// The colour of the text at byte `at`: the first span covering it that sets one, else the text's.
color::Color text_color_at(const el::text_spec::TextSpec& spec, uint32_t at) {
  // A covering span without a colour is passed over, so a later overlapping span can still supply
  // one.
  for (const text::span::Span& s : spec.spans)
    if (s.start <= at && at < s.end && s.color) return *s.color;
  return spec.color;
}

std::optional<text::span::LinkPaint> look_of(const el::text_spec::TextSpec& spec, const text::span::Link& link,
                                             uint32_t k, const LinkStates& states) {
  // The order of these tests is the precedence. `Runtime::link_states` sets `pressed` only
  // together with an equal `hovered`, so testing hover first would hide the press look.
  if (states.pressed == k) return link.press ? link.press : link.hover;
  if (states.hovered == k) return link.hover;
  if (states.focused != k) return std::nullopt;
  if (link.hover && sets_anything(*link.hover)) return link.hover;
  text::span::LinkPaint ring;
  ring.ring = text_color_at(spec, link.start);
  return ring;
}

// The padding of the first span covering `at` that asks for one, else 2 points.
float inset_at(const el::text_spec::TextSpec& spec, uint32_t at) {
  for (const text::span::Span& s : spec.spans)
    if (s.start <= at && at < s.end && s.highlight_pad > 0) return s.highlight_pad;
  return 2;
}

// What the glyphs of one line hold over [start, end): their tallest ascent and descent, and
// where their advance ends.
struct LineInk {
  float ascent = 0, descent = 0, right = 0;
};

LineInk line_ink(const sys::paragraph::Layout& layout, const sys::paragraph::Line& line, uint32_t start,
                 uint32_t end) {
  std::vector<text::line_walk::VisualCluster> visual;
  std::vector<text::line_walk::GlyphRun> runs;
  text::line_walk::visual_clusters(layout, line, visual);
  text::line_walk::glyph_runs(layout, visual, runs);
  LineInk ink;
  ink.right = -INFINITY;
  for (const auto& r : runs) {
    // Taken over every run of the line, not just those in the range: `decos` compares it with the
    // link's right edge to see whether the link reaches the end of the line's glyphs.
    ink.right = std::max(ink.right, r.x + r.advance);
    if (r.start < end && start < r.end) {
      ink.ascent = std::max(ink.ascent, layout.runs()[r.run].ascent);
      ink.descent = std::max(ink.descent, std::abs(layout.runs()[r.run].descent));
    }
  }
  return ink;
}

bool overlaps_vertically(const text::decorations::PaintedDeco& d, float top, float bottom) {
  return d.y < bottom && top < d.y + d.height;
}

void box_deco(const LinkFxItem& item, float left, float top, float width, float bottom, float s,
              std::vector<text::decorations::PaintedDeco>& out) {
  // Replaces only the parts the item has, so a look with just a ring keeps the fill of the box it
  // lands on.
  const auto take = [&](text::decorations::PaintedDeco& d) {
    if (item.fill_kind == 1) d.color = item.fill;
    if (item.border_kind == 1) {
      d.ring = true;
      d.ring_color = item.border;
      d.ring_width = item.border_width * s;
    }
  };
  const auto boxes = [&](auto&& each) {
    // A nonzero radius marks a box; underlines have radius 0 and are matched in `underline_deco`.
    for (auto& d : out)
      if (d.radius != 0 && overlaps_vertically(d, top, bottom)) each(d);
  };
  bool merged = false;
  if (!item.join) {
    boxes([&](text::decorations::PaintedDeco& d) {
      // Both left edge and width must agree: a box at 10 of width 50 matches left 11 and width 49,
      // but not width 40.
      if (std::abs(d.x - left) <= kSameEdge && std::abs(d.width - width) <= kSameEdge) take(d), merged = true;
    });
  } else {
    // Several boxes side by side may make up the span, so its two edges may be met by different
    // ones. For a span 10 to 100, boxes 10 to 40 and 40 to 100 meet one edge each, and both are
    // restyled.
    bool at_left = false, at_right = false;
    boxes([&](text::decorations::PaintedDeco& d) {
      at_left = at_left || std::abs(d.x - left) <= kSameEdge;
      at_right = at_right || std::abs(d.x + d.width - (left + width)) <= kSameEdge;
    });
    if (at_left && at_right) {
      boxes([&](text::decorations::PaintedDeco& d) {
        if (d.x >= left - kSameEdge && d.x + d.width <= left + width + kSameEdge) take(d), merged = true;
      });
    }
  }
  if (merged) return;
  text::decorations::PaintedDeco d;
  d.ring = item.border_kind == 1;
  d.ring_color = item.border;
  d.ring_width = item.border_width * s;
  d.x = left;
  d.y = top;
  d.width = width;
  d.height = bottom - top;
  d.color = item.fill_kind == 1 ? item.fill : color::Color{0, 0, 0, 0};
  d.radius = 4 * s;
  // The last byte is inclusive: a range [5, 9) gives 8. An empty range gives 0, as `end - 1` would
  // wrap for an end of 0.
  d.last = item.end > item.start ? item.end - 1 : 0;
  out.push_back(d);
}

void underline_deco(const LinkFxItem& item, float left, float y, float width, float s,
                    std::vector<text::decorations::PaintedDeco>& out) {
  for (auto& d : out) {
    if (d.radius == 0 && !d.ring && std::abs(d.x - left) <= kSameEdge && std::abs(d.y - y) <= kSameEdge &&
        std::abs(d.width - width) <= kSameEdge) {
      d.color = item.underline;
      return;
    }
  }
  text::decorations::PaintedDeco d;
  d.x = left;
  d.y = y;
  d.width = width;
  // At least one pixel thick, even at scales below 1.
  d.height = std::max(s, 1.0f);
  d.color = item.underline;
  out.push_back(d);
}

}  // namespace

std::optional<color::Color> LinkFx::glyph_color(uint32_t i) const {
  for (const LinkFxItem& item : items)
    if (item.start <= i && i < item.end && item.glyph) return item.glyph;
  return std::nullopt;
}

void LinkFx::decos(const sys::paragraph::Layout& layout, std::array<float, 2> origin, float s,
                   std::vector<text::decorations::PaintedDeco>& out) const {
  const auto [ox, oy] = origin;
  const auto n = uint32_t(layout.text().size());
  const auto lines = layout.lines();
  for (const LinkFxItem& item : items) {
    const bool boxed = item.fill_kind == 1 || item.border_kind == 1;
    // An item that only colours glyphs has nothing to draw here and skips the layout walk.
    if (!boxed && item.underline_kind != 1) continue;
    for (const text::cursor::LineBox& lb :
         text::cursor::range_boxes(layout, std::min(item.start, n), std::min(item.end, n), false)) {
      const auto x0 = float(lb.box.x0), y0 = float(lb.box.y0), x1 = float(lb.box.x1), y1 = float(lb.box.y1);
      // Without a known line there is no baseline: a box then keeps the range box's own height and
      // the underline is left out.
      const bool known = lb.line < lines.size();
      const LineInk ink = known ? line_ink(layout, lines[lb.line], item.start, item.end) : LineInk{};
      if (boxed) {
        float top = near(y0 + oy), bottom = near(y1 + oy);
        if (known && (ink.ascent > 0 || ink.descent > 0)) {
          // The box follows the glyphs, with one point of air above and below. With origin 100,
          // baseline 20, ascent 12, descent 4 and scale 2 it runs from 106 to 126.
          top = near(lines[lb.line].baseline + oy - ink.ascent - s);
          bottom = near(lines[lb.line].baseline + oy + ink.descent + s);
        }
        box_deco(item, ox + x0 - item.inset * s, top, (x1 - x0) + 2 * item.inset * s, bottom, s, out);
      }
      if (item.underline_kind == 1 && known) {
        const float y = near(lines[lb.line].baseline + oy + 2 * s);
        // Both edges are rounded in the layout first and again after the origin is added, so the
        // width is a whole number of pixels. For a link ending the line at 50.3 the right edge
        // becomes 51, where plain rounding gives 50.
        const float left = near(near(x0) + ox);
        // The underline stops where the glyphs do, not a rounding short of them.
        const float r = ink.right - 0.01f <= x1 ? std::ceil(x1 - 0.001f) : near(x1);
        underline_deco(item, left, y, near(r + ox) - left, s, out);
      }
    }
  }
}

LinkFx link_fx(const types::Node& node, const el::text_spec::TextSpec& spec, const LinkStates& states) {
  LinkFx fx;
  for (uint32_t k = 0; k < spec.rare->links.size(); ++k) {
    const text::span::Link& link = spec.rare->links[k];
    const std::optional<text::span::LinkPaint> look = look_of(spec, link, k, states);
    if (!look) continue;
    LinkFxItem item;
    item.glyph = look->glyph;
    if (look->background) item.fill_kind = 1, item.fill = *look->background;
    if (look->ring) item.border_kind = 1, item.border = *look->ring, item.border_width = kLinkRingWidth;
    if (look->underline) item.underline_kind = 1, item.underline = *look->underline;
    std::tie(item.start, item.end) = drawn(node, link.start, link.end);
    // Looked up by the source byte `link.start`, not `item.start`, which has already been moved by
    // the elision.
    item.inset = inset_at(spec, link.start);
    fx.items.push_back(item);
  }
  return fx;
}

}  // namespace vorn::runtime::links
