/*
 * Turns box gradients into render records appended to the caller's list, with premultiplied
 * colours scaled by the box opacity. The vertical form adds at most one record and may absorb the
 * base fill, which its return value reports. The stop form adds up to one record per pair of
 * neighbouring stops; in a radial gradient, pairs before the last are limited to the part of the
 * box their outer ellipse needs.
 */
#include "vorn/src/engine/runtime/paint/gradients.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/view/painters/blend.h"

namespace vorn::runtime::gradients {
namespace {

using render::Instance;
using render::Vec4;

Vec4 over(const Vec4& src, const Vec4& dst, float opacity) {
  Vec4 out;
  for (int i = 0; i < 4; ++i) out[i] = (src[i] + dst[i] * (1 - src[3])) * opacity;
  return out;
}

Instance record(const Box& box, const Vec4& rect, const Vec4& radii) {
  Instance r;
  r.rect = rect;
  r.radii = radii;
  r.clip = box.clip;
  r.fade = render::pack_fade(box.fades, box.clip, box.clip);
  return r;
}

}  // namespace

bool push_vertical(std::vector<Instance>& out, const Box& box, color::Color top, color::Color bottom,
                   bool has_gradient, const color::Color& fill) {
  // On a translucent box, separate fill and gradient records would each be faded and then stack.
  // With opacity 0.5, an opaque fill and a gradient alpha of 0.4, that gives 0.2 + 0.5 * 0.8 =
  // 0.6, while merging first gives (0.4 + 0.6) * 0.5 = 0.5.
  const bool merge = box.opacity < 1 && fill.a >= 1 && has_gradient;
  Vec4 t, b;
  if (merge) {
    const Vec4 f{fill.r, fill.g, fill.b, fill.a};
    t = over(blend::premul_vec(top, box.srgb, 1.0f), f, box.opacity);
    b = over(blend::premul_vec(bottom, box.srgb, 1.0f), f, box.opacity);
  } else {
    t = blend::premul_vec(top, box.srgb, box.opacity);
    b = blend::premul_vec(bottom, box.srgb, box.opacity);
  }
  if (t[3] > 0.0005f || b[3] > 0.0005f) {
    Instance r = record(box, box.rect, box.radii);
    r.fill = t;
    r.params = {0, render::kind::GRADIENT, 0, 1};
    r.uv = b;
    out.push_back(r);
  }
  return merge;
}

std::optional<std::array<float, 4>> radial_sub_rect(std::array<float, 2> size, std::array<float, 2> c,
                                                    std::array<float, 2> R, float t1, const Vec4& radii) {
  const float w = size[0], h = size[1];
  float lx = std::max(std::floor(c[0] - t1 * R[0] - 1), 0.0f), ly = std::max(std::floor(c[1] - t1 * R[1] - 1), 0.0f);
  float hx = std::min(std::ceil(c[0] + t1 * R[0] + 1), w), hy = std::min(std::ceil(c[1] + t1 * R[1] + 1), h);
  // How far any corner reaches in: a continuous corner's outline bends in further than its
  // nominal radius, and its stored radius is negative, so take its reach by magnitude.
  float reach = 0;
  for (float r : radii) reach = std::max(reach, r < 0 ? -r * kContinuousReach : r);
  const float r = std::min({reach, w / 2, h / 2});
  if (r > 0) {
    // An edge pair that enters a corner's zone is pulled out to the box's own corner. With r = 10,
    // a part starting at (4, 6) starts at (0, 0) instead.
    if (lx < r && (ly < r || hy > h - r)) lx = 0;
    if (hx > w - r && (ly < r || hy > h - r)) hx = w;
    if (ly < r && (lx < r || hx > w - r)) ly = 0;
    if (hy > h - r && (lx < r || hx > w - r)) hy = h;
    // A part that holds a box corner also spans at least two reaches along both sides: with r =
    // 10, (0, 0) to (12, 12) grows to (20, 20).
    if (lx == 0 && (ly == 0 || hy == h)) hx = std::max(hx, std::min(w, 2 * r));
    if (hx == w && (ly == 0 || hy == h)) lx = std::min(lx, std::max(w - 2 * r, 0.0f));
    const bool e = lx == 0 || hx == w;
    if (ly == 0 && e) hy = std::max(hy, std::min(h, 2 * r));
    if (hy == h && e) ly = std::min(ly, std::max(h - 2 * r, 0.0f));
  }
  if (!(hx > lx) || !(hy > ly)) return std::nullopt;
  return std::array<float, 4>{lx, ly, hx, hy};
}

void push_stops(std::vector<Instance>& out, const Box& box, const el::Gradient& g,
                const std::function<color::Color(size_t k)>& stop_color) {
  const size_t n = g.stops.size();
  if (n < 2) return;
  const float w = box.rect[2], h = box.rect[3];
  for (size_t k = 0; k + 1 < n; ++k) {
    const Vec4 p0 = blend::premul_vec(stop_color(k), box.srgb, box.opacity);
    const Vec4 p1 = blend::premul_vec(stop_color(k + 1), box.srgb, box.opacity);
    if (!(p0[3] > 0.0005f) && !(p1[3] > 0.0005f)) continue;
    const float t0 = g.stops[k].offset, t1 = g.stops[k + 1].offset;
    // Adding 2 marks an end shared with a neighbouring segment. Stops at 0, 0.5 and 1 give the end
    // values 0 and 2.5, then 2.5 and 1.
    const float lower = k > 0 ? 2.0f : 0.0f, upper = k + 1 < n - 1 ? 2.0f : 0.0f;
    Vec4 rect = box.rect, radii = box.radii, uv{};
    if (const auto* lin = std::get_if<el::LinearGeometry>(&g.geometry)) {
      const float s = std::sin(lin->angle), c = std::cos(lin->angle);
      // L is the box's extent along the gradient direction, so t changes by 1 across it. A 200 by
      // 100 box at angle 0 has L = 100 and uv (0, -0.01), running upwards.
      const float L = std::max(std::fabs(s) * w + std::fabs(c) * h, 0.001f);
      uv = {s / L, -c / L, 0, 0};
    } else {
      const auto& rad = std::get<el::RadialGeometry>(g.geometry);
      const std::array<float, 2> c{rad.center[0] * w, rad.center[1] * h};
      const std::array<float, 2> R{std::max(rad.radius_x * box.scale, 0.001f), std::max(rad.radius_y * box.scale, 0.001f)};
      // The last segment keeps the whole box, since no later record covers what lies beyond its
      // outer stop.
      if (k + 2 == n) {
        uv = {c[0], c[1], R[0], R[1]};
      } else {
        const auto sub = radial_sub_rect({w, h}, c, R, t1, box.radii);
        if (!sub) continue;
        const auto [lx, ly, hx, hy] = *sub;
        rect = {box.rect[0] + lx, box.rect[1] + ly, hx - lx, hy - ly};
        // Only corners that coincide with the box's own stay rounded; cut edges inside the box
        // must be square to join up.
        radii = {lx == 0 && ly == 0 ? box.radii[0] : 0.0f, ly == 0 && hx == w ? box.radii[1] : 0.0f,
                 hx == w && hy == h ? box.radii[2] : 0.0f, lx == 0 && hy == h ? box.radii[3] : 0.0f};
        uv = {c[0] - lx, c[1] - ly, R[0], R[1]};
      }
    }
    Instance r = record(box, rect, radii);
    r.fill = p0;
    r.border = p1;
    r.params = {t0 + lower, render::kind::GRADIENT_STOP, 0, t1 + upper};
    r.uv = uv;
    out.push_back(r);
  }
}

}  // namespace vorn::runtime::gradients
