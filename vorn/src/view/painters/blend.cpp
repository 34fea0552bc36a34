/*
 * Turns colours and atlas quads into finished glyph records. The record builders take a colour
 * that has already been through `premul_vec` and use `atlas_row` to find the quad's page. They
 * hold no state, so calls may come in any order.
 */
#include "vorn/src/view/painters/blend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn::runtime::blend {

float srgb_encode(float c) {
  if (c <= 0.0031308f) return 12.92f * c;
  return 1.055f * std::pow(c, 0.41666666f) - 0.055f;
}

color::Color premul(const color::Color& color, bool srgb, float opacity) {
  float r = color.r, g = color.g, b = color.b;
  // Encoding comes before the multiplication by alpha: the curve is not linear, so encoding
  // premultiplied channels would give another colour.
  if (srgb) {
    r = srgb_encode(r);
    g = srgb_encode(g);
    b = srgb_encode(b);
  }
  float a = opacity * color.a;
  return {r * a, g * a, b * a, a};
}

render::Vec4 premul_vec(const color::Color& color, bool srgb, float opacity) {
  color::Color c = premul(color, srgb, opacity);
  return {c.r, c.g, c.b, c.a};
}

AtlasRow atlas_row(float v) {
  // Saturate to the u32 range first (NaN counts as 0), then split off the 2048-row pages.
  double whole = std::isnan(v) ? 0.0 : std::floor(double(v));
  // Converting a double outside the u32 range is undefined, hence the clamp before the cast. For v
  // = 5000.5 the row is 5000, the page 2 and y 904.5; the fraction survives because y is taken
  // from `v`, not from the row.
  std::uint32_t row = whole <= 0.0 ? 0u : whole >= 4294967295.0 ? 4294967295u : std::uint32_t(whole);
  std::uint32_t page = row / 2048u;
  return {float(page), float(double(v) - double(page) * 2048.0)};
}

render::Instance glyph(const text::atlas::GlyphQuad& quad, const render::Vec4& color, const render::Vec4& clip,
                       const render::Vec4& fades) {
  AtlasRow row = atlas_row(quad.v);
  render::Instance r;
  r.rect = {quad.x, quad.y, quad.w, quad.h};
  r.fill = color;
  r.params = {0, render::kind::GLYPH, row.page, 1};
  r.uv = {quad.u, row.y, 0, 0};
  r.clip = clip;
  r.fade = render::pack_fade(fades, clip, clip);
  return r;
}

render::Instance icon_inst(const text::atlas::GlyphQuad& quad, std::array<float, 2> position,
                           const render::Vec4& color, const render::Vec4& clip, const render::Vec4& fades,
                           float size, float turn) {
  constexpr float EXACT = 1.0f / 512.0f;
  AtlasRow row = atlas_row(quad.v);
  // The floor of 1 also keeps the division by `h` below from dividing by zero.
  float h = std::max(quad.h, 1.0f);  // the rasterised pixel size
  auto whole = [&](float x) { return std::fabs(x - std::round(x)) <= EXACT; };
  render::Instance r;
  if (turn == 0.0f && whole(position[0]) && whole(position[1]) && std::fabs(size - h) < EXACT) {
    r.rect = {std::round(position[0]), std::round(position[1]), h, h};
    r.uv = {quad.u, row.y, 0, 0};
  } else {
    // Rect and uv grow together, so the scale stays the same: size 20 from 16 texels gives d =
    // 1.25, and 22.5 pixels then show 18 texels.
    float d = size / h;  // one atlas texel in pixels
    r.rect = {position[0] - d, position[1] - d, size + 2 * d, size + 2 * d};
    r.uv = {quad.u - 1, row.y - 1, h + 2, h + 2};
  }
  r.fill = color;
  r.params = {turn, render::kind::GLYPH, row.page, 1};
  r.clip = clip;
  r.fade = render::pack_fade(fades, clip, clip);
  return r;
}

}  // namespace vorn::runtime::blend
