/*
 * Walks a shape's operations and appends flat records to the caller's vector, so later operations
 * follow earlier ones. Each operation's colour becomes one premultiplied fill shared by its
 * records; strokes then yield a record per edge and fills a record per triangle. Both helpers map
 * points to frame pixels through the same target, which also stamps clip and fades on each record.
 */
#include "vorn/src/view/painters/shape_paint.h"

#include <algorithm>

#include "vorn/src/view/painters/blend.h"

namespace vorn::runtime::shape_paint {
namespace {

struct Mapped {
  float x, y;
};

// Holds references to the caller's vector, clip and fades, so it must not outlive the push_shape
// call.
struct Target {
  std::vector<render::Instance>& out;
  std::array<float, 2> origin, scale;
  const render::Vec4& clip;
  const render::Vec4& fades;

  Mapped map(const shape::Point& p) const { return {p.x * scale[0] + origin[0], p.y * scale[1] + origin[1]}; }

  // The returned reference lasts only until the next append, since growth may move the records;
  // both helpers finish one record before starting another.
  render::Instance& append(const render::Vec4& fill) {
    render::Instance& r = out.emplace_back();
    r.fill = fill;
    r.clip = clip;
    r.fade = render::pack_fade(fades, clip, clip);
    return r;
  }
};

void push_stroke(Target& t, const shape::Stroke& stroke, const render::Vec4& fill, float stroke_scale) {
  const size_t n = stroke.points.size();
  const float h = stroke.width * stroke_scale * 0.5f;
  // One pixel beyond the half width, which counts as at least 0.5: a width of 4 at scale 1 gives h
  // 2 and pad 3.
  const float pad = std::max(h, 0.5f) + 1.0f;
  // A closed line of 4 points has 4 edges, the last wrapping to point 0; an open one has 3. The
  // zero check keeps n - 1 from wrapping around.
  const size_t segments = stroke.closed ? n : (n == 0 ? 0 : n - 1);
  for (size_t i = 0; i < segments; ++i) {
    Mapped a = t.map(stroke.points[i]), b = t.map(stroke.points[(i + 1) % n]);
    float lx = std::min(a.x, b.x), ly = std::min(a.y, b.y), hx = std::max(a.x, b.x), hy = std::max(a.y, b.y);
    render::Instance& r = t.append(fill);
    r.rect = {lx - pad, ly - pad, hx - lx + 2 * pad, hy - ly + 2 * pad};
    // For this kind the radii slot carries the edge's two end points in frame pixels.
    r.radii = {a.x, a.y, b.x, b.y};
    r.params = {h, render::kind::STROKE, stroke.round ? 1.0f : 0.0f, 1};
  }
}

void push_fill(Target& t, const shape::Fill& fill_op, const render::Vec4& fill) {
  for (const shape::Triangle& tri : shape::triangulate(fill_op.points)) {
    Mapped a = t.map(fill_op.points[tri.a]), b = t.map(fill_op.points[tri.b]), c = t.map(fill_op.points[tri.c]);
    float lx = std::min({a.x, b.x, c.x}), ly = std::min({a.y, b.y, c.y});
    float hx = std::max({a.x, b.x, c.x}), hy = std::max({a.y, b.y, c.y});
    render::Instance& r = t.append(fill);
    r.rect = {lx, ly, hx - lx, hy - ly};
    r.radii = {a.x, a.y, b.x, b.y};
    // The third corner goes in uv, as radii is full with the first two.
    r.uv = {c.x, c.y, 0, 0};
    r.params = {float(tri.outline_mask), render::kind::TRIANGLE, 0, 1};
  }
}

}  // namespace

void push_shape(std::vector<render::Instance>& out, std::span<const shape::Op> ops, std::array<float, 2> origin,
                std::array<float, 2> scale, bool srgb, const render::Vec4& clip, float stroke_scale, float opacity,
                const render::Vec4& fades) {
  Target target{out, origin, scale, clip, fades};
  for (const shape::Op& op : ops) {
    const color::Color& color = std::visit([](const auto& o) -> const color::Color& { return o.color; }, op);
    render::Vec4 fill = blend::premul_vec(color, srgb, opacity);
    if (fill[3] <= 0.0005f) continue;
    if (const auto* stroke = std::get_if<shape::Stroke>(&op)) {
      push_stroke(target, *stroke, fill, stroke_scale);
    } else {
      push_fill(target, std::get<shape::Fill>(op), fill);
    }
  }
}

}  // namespace vorn::runtime::shape_paint
