// Text flights (runtime operations): `capture_flights` before a commit that follows handlers, and
// `draw_text_flights` after the frame's paint list is built.
#include "vorn/src/engine/runtime/paint/text_flights.h"

#include <algorithm>
#include <bit>
#include <memory>

#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/text_flight/selects.h"
#include "vorn/src/view/painters/blend.h"
#include "vorn/src/view/painters/paint_helpers.h"
#include "vorn/src/engine/runtime/paint/turn.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/commit/text_layout/text_layout.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime {

namespace text_flights {

Bounds visible_part(const std::array<float, 4>& box, const Bounds& clip, std::array<float, 2> viewport) {
  // fmax/fmin: a NaN clip edge gives way to the box's own.
  return {std::fmax(std::fmax(box[0], clip[0]), 0.0f), std::fmax(std::fmax(box[1], clip[1]), 0.0f),
          std::fmin(std::fmin(box[0] + box[2], clip[2]), viewport[0]),
          std::fmin(std::fmin(box[1] + box[3], clip[3]), viewport[1])};
}

float snap64(float v, float scale) { return std::round(v * 64 * scale) / (64 * scale); }

flight::Rect settle_and_snap(flight::Rect r, const flight::Rect& landing, float scale) {
  const float grid = 1 / (64 * scale);
  if (std::abs(r.width - landing.width) < grid) r.width = landing.width;
  if (std::abs(r.height - landing.height) < grid) r.height = landing.height;
  const float x = snap64(r.x, scale), y = snap64(r.y, scale);
  return {x, y, snap64(r.x + r.width, scale) - x, snap64(r.y + r.height, scale) - y};
}

flight::Clip opening_clip(const flight::TextFlight& f, float p, std::array<float, 2> viewport) {
  const float k = f.rect.width / std::max(f.from.width, 0.01f);
  const flight::Clip mapped = {(f.from_clip[0] - f.from.x) * k + f.rect.x, (f.from_clip[1] - f.from.y) * k + f.rect.y,
                               (f.from_clip[2] - f.from.x) * k + f.rect.x, (f.from_clip[3] - f.from.y) * k + f.rect.y};
  const flight::Clip whole = {0, 0, viewport[0], viewport[1]};
  flight::Clip out;
  for (int e = 0; e < 4; ++e) out[e] = mapped[e] + (whole[e] - mapped[e]) * p;
  return out;
}

}  // namespace text_flights

namespace {

using text_flights::Bounds;

std::optional<std::string_view> key_of(const types::Node& n) {
  return n.key ? std::optional<std::string_view>(*n.key) : std::nullopt;
}

// The clip on screen of content under `parent`, in device pixels.
Bounds screen_clip(const Runtime& rt, std::optional<size_t> parent) {
  return turn::screen_clip_of(parent, rt.paint.inherited, rt.paint.turns);
}

// The soft-edge widths (left, top, right, bottom, device pixels) the paint pass gave content
// under `parent`.
Bounds soft_edges(const Runtime& rt, std::optional<size_t> parent) {
  if (!parent || *parent >= rt.paint.inherited.size()) return {0, 0, 0, 0};
  return rt.paint.inherited[*parent].screen_fades;
}

Bounds divided(Bounds b, float s) {
  for (float& v : b) v /= s;
  return b;
}

// A node's text ready to draw: its spec, its layout and where its glyphs go.
struct DrawnText {
  const el::text_spec::TextSpec* spec = nullptr;
  const sys::paragraph::Layout* layout = nullptr;
  text_layout::Extent extent;
};

std::optional<DrawnText> drawn_text(const Runtime& rt, size_t i) {
  const types::Node& n = rt.tree.nodes[i];
  const auto rect = rt.drawn_rect(i);
  if (!rect || !n.text || !n.text_layout) return std::nullopt;
  return DrawnText{&*n.text, n.text_layout.get(),
                   text_layout::text_extent(n, *n.text, *n.text_layout, *rect, rt.window.pixel_scale)};
}

std::optional<size_t> first_selected(const Runtime& rt, std::string_view selector) {
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    if (flight::selects(selector, rt.tree.nodes[i].path, key_of(rt.tree.nodes[i]))) return i;
  }
  return std::nullopt;
}

template <class T>
uint32_t bits_of(T v) {
  return std::bit_cast<uint32_t>(v);
}

bool same_owner(const std::weak_ptr<const void>& a, const std::shared_ptr<sys::paragraph::Layout>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

// The landing text's glyph instances before the flight's mapping. Building them (layout walk,
// atlas lookups, colour, records) is most of a frame's flight cost, so they are kept while the
// layout, the glyph origin, the colour, the colour mode, the smoothing and the atlas slots stay the
// same; the pages they sample are still marked drawn every frame, as drawing them afresh would.
// Inline images and a full atlas are not kept: they may place differently the next frame.
const std::vector<render::Instance>& landing_glyphs(Runtime& rt, flight::LandingGlyphs& cache, const DrawnText& t,
                                                    const std::shared_ptr<sys::paragraph::Layout>& layout) {
  const float s = rt.window.pixel_scale;
  const float ox = t.extent.origin[0] * s, oy = t.extent.origin[1] * s;
  const color::Color& c = t.spec->color;
  const std::array<uint32_t, 8> inputs = {bits_of(ox),       bits_of(oy),      bits_of(c.r),
                                          bits_of(c.g),      bits_of(c.b),     bits_of(c.a),
                                          rt.output.srgb, rt.text->smoothing().flags()};
  text::atlas::Atlas& atlas = rt.text->atlas();
  rt.text->set_glyph_inks(c, {});
  if (cache.reusable && same_owner(cache.layout, layout) && cache.inputs == inputs &&
      cache.atlas_generation == atlas.generation()) {
    for (const auto& [page, area] : cache.drawn) {
      atlas.mark_drawn(page, uint32_t(std::min<uint64_t>(area, UINT32_MAX)));
    }
    return cache.glyphs;
  }
  rt.flights.glyphs.clear();
  rt.text->glyphs_for_layout(*layout, ox, oy, false, rt.flights.glyphs);
  const render::Vec4 colour = blend::premul_vec(c, rt.output.srgb, 1.0f);
  cache.glyphs.clear();
  cache.drawn.clear();
  bool plain = true;
  for (const text::atlas::GlyphQuad& q : rt.flights.glyphs) {
    const auto g = paint_helpers::glyph_or_image(q, *rt.text, rt.output.images, colour, render::UNCLIPPED, {0, 0, 0, 0});
    if (g) cache.glyphs.push_back(*g);
    if (q.color != 0) {
      plain = false;
      continue;
    }
    const uint16_t page = uint16_t(uint32_t(q.v) / text::atlas::kPageSide);
    const uint64_t area = uint64_t(uint32_t(q.w) * uint32_t(q.h));
    auto at = std::find_if(cache.drawn.begin(), cache.drawn.end(), [&](const auto& d) { return d.first == page; });
    if (at == cache.drawn.end()) {
      cache.drawn.push_back({page, area});
    } else {
      at->second += area;
    }
  }
  // A glyph the full atlas had no room for may find one next frame.
  const bool atlas_full = atlas.page_count() >= 1 + text::atlas::kMaxExtraPages;
  cache.reusable = plain && !atlas_full;
  cache.layout = layout;
  cache.inputs = inputs;
  cache.atlas_generation = atlas.generation();
  return cache.glyphs;
}

}  // namespace

void Runtime::capture_flights(el::tx::Tx& tx) {
  for (auto& [source, target] : std::exchange(tx.text_flights, {})) capture_text_flight(source, target);
  for (auto& [source, target] : std::exchange(tx.text_origins, {})) {
    const auto i = first_selected(*this, source);
    if (!i) continue;
    if (const auto t = drawn_text(*this, *i)) {
      flights.launches.requests.push_back({std::move(target), {t->extent.origin[0], t->extent.origin[1]}});
    }
  }
}

void Runtime::capture_text_flight(std::string& source, std::string& target) {
  const auto i = first_selected(*this, source);
  if (!i) return;
  const auto t = drawn_text(*this, *i);
  // Secure text never flies.
  if (!t || t->spec->secure || t->spec->content.empty()) return;
  const float s = window.pixel_scale;
  const auto& ink = t->extent.ink;
  const Bounds clip = divided(screen_clip(*this, tree.nodes[*i].parent), s);
  const Bounds seen = text_flights::visible_part(ink, clip, window.viewport);
  if (!(ink[2] > 0) || !(seen[2] > seen[0]) || !(seen[3] > seen[1])) return;  // not on screen

  flights.glyphs.clear();
  text->set_glyph_inks(t->spec->color, {});
  text->glyphs_for_layout(*t->layout, t->extent.origin[0] * s, t->extent.origin[1] * s, false, flights.glyphs);
  const render::Vec4 colour = blend::premul_vec(t->spec->color, output.srgb, 1.0f);
  const render::Vec4 seen_px = {seen[0] * s, seen[1] * s, seen[2] * s, seen[3] * s};
  std::vector<render::Instance> glyphs;
  for (const text::atlas::GlyphQuad& q : flights.glyphs) {
    // Rows outside the visible band stay behind; a glyph cut sideways is clipped when drawn.
    if (q.color != 0 || !(q.y < seen_px[3] && q.y + q.h > seen_px[1])) continue;
    glyphs.push_back(blend::glyph(q, colour, seen_px, {0, 0, 0, 0}));
  }
  flights.text.emplace_back(std::move(source), std::move(target), flight::Rect{ink[0], ink[1], ink[2], ink[3]}, seen,
                            std::move(glyphs), s, clock.motion);
}

void Runtime::draw_text_flights() {
  if (flights.text.empty()) return;
  // A flight whose landing element left (or is leaving, with no other in its place) ends unseen.
  std::erase_if(flights.text, [&](const flight::TextFlight& f) {
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
      if (f.lands(tree.nodes[i].path, key_of(tree.nodes[i])) && !subtree_exiting(i)) return false;
    }
    return true;
  });
  const float s = window.pixel_scale;
  std::vector<size_t> finished;
  for (size_t k = 0; k < flights.text.size(); ++k) {
    flight::TextFlight& f = flights.text[k];
    std::optional<size_t> at;
    for (size_t i = 0; i < tree.nodes.size() && !at; ++i) {
      if (f.lands(tree.nodes[i].path, key_of(tree.nodes[i]))) at = i;
    }
    if (!at) continue;
    const types::Node& node = tree.nodes[*at];
    if (!node.text || !node.text_layout) {
      finished.push_back(k);
      continue;
    }
    // Per-node paint lists are length-checked: a node the last paint did not reach waits a frame.
    const auto t = drawn_text(*this, *at);
    if (!t) continue;
    const auto& ink = t->extent.ink;
    const flight::Rect landing{ink[0], ink[1], ink[2], ink[3]};
    if (f.measure(landing, clock.reduced_motion, clock.motion).first) finished.push_back(k);
    f.rect = text_flights::settle_and_snap(f.rect, landing, s);
    const float p = f.progress(clock.reduced_motion, clock.motion);
    std::tie(f.alpha_out, f.alpha_in) = f.alphas(landing, clock.reduced_motion, clock.motion);
    Bounds landing_seen = divided(screen_clip(*this, node.parent), s);
    landing_seen = {std::max(landing_seen[0], 0.0f), std::max(landing_seen[1], 0.0f),
                    std::min(landing_seen[2], window.viewport[0]), std::min(landing_seen[3], window.viewport[1])};
    f.clip = clock.reduced_motion ? landing_seen : text_flights::opening_clip(f, p, window.viewport);
    const std::array<float, 4> landing_fade = clock.reduced_motion ? divided(soft_edges(*this, node.parent), s) : Bounds{};

    if (f.alpha_out > 0) {
      // Under reduced motion the departing text fades where it was.
      const flight::Rect& to = clock.reduced_motion ? f.from : f.rect;
      const flight::Clip& clip = clock.reduced_motion ? f.from_clip : f.clip;
      flight::Mapping(f.from, to, clip, {0, 0, 0, 0}, f.scale, f.alpha_out).append(f.glyphs, output.instances);
    }
    // A secret never shows in clear: a concealed landing text flies without its glyphs, and what
    // was built while it was clear is let go.
    if (t->spec->secure) {
      f.landing = {};
      continue;
    }
    const auto& glyphs = landing_glyphs(*this, f.landing, *t, node.text_layout);
    flight::Mapping(landing, f.rect, f.clip, landing_fade, s, f.alpha_in).append(glyphs, output.instances);
  }
  for (auto k = finished.rbegin(); k != finished.rend(); ++k) {
    if (*k < flights.text.size()) flights.text.erase(flights.text.begin() + std::ptrdiff_t(*k));
  }
}

}  // namespace vorn::runtime
