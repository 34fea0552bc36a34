/*
 * Builds single draw records from glyph quads and plain rectangles, and rescales finished ones.
 * The builders fill the same record type, with params[1] naming the kind that decides what its
 * other lanes mean. A fresh glyph record leaves its uv size at zero, and the zoom step relies on
 * that zero to recognise a glyph it has not scaled yet.
 */
#include "vorn/src/view/painters/paint_helpers.h"

#include <algorithm>

#include "base/src/fatal.h"
#include "vorn/src/core/pixels/image_atlas.h"
#include "vorn/src/view/painters/blend.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime::paint_helpers {

float glyph_gamma(const render::Vec4& color, bool smoothing) {
  float alpha = color[3];
  // The negated test also turns away a NaN alpha, and it keeps the division below from meeting
  // zero.
  if (!smoothing || !(alpha > 0.0f)) return 1.0f;
  // Dividing by alpha undoes the premultiplication: half-transparent white (0.5 in all four lanes)
  // has luminance 1 and gets 0.45, the same as opaque white.
  float luminance = std::clamp((0.2126f * color[0] + 0.7152f * color[1] + 0.0722f * color[2]) / alpha, 0.0f, 1.0f);
  return 1.12f - 0.67f * luminance;
}

std::optional<render::Instance> glyph_or_image(const text::atlas::GlyphQuad& quad, text::TextSystem& text,
                                               pixels::ImageAtlas& images, const render::Vec4& color,
                                               const render::Vec4& clip, const render::Vec4& fades) {
  render::Instance r;
  r.rect = {quad.x, quad.y, quad.w, quad.h};
  r.clip = clip;
  r.fade = render::pack_fade(fades, clip, clip);
  if (quad.color != 0) {
    const auto& list = text.color_glyph_images();
    // quad.color is one-based because 0 marks an ordinary glyph, so value 1 names list entry 0.
    if (quad.color - 1 >= list.size()) fatal("glyph quad names an inline image the text system does not hold");
    std::optional<pixels::Placement> placed = images.place(list[quad.color - 1], quad.w, quad.h);
    if (!placed) return std::nullopt;
    r.fill = {0, 0, 0, color[3]};
    // Image pixels are kept with straight alpha, so the premultiplied flag is 0.
    r.params = {float(placed->page), render::kind::IMAGE, 0, 1};
    r.uv = {float(placed->x), float(placed->y), float(placed->width), float(placed->height)};
    return r;
  }
  blend::AtlasRow row = blend::atlas_row(quad.v);
  r.fill = color;
  r.params = {0, render::kind::GLYPH, row.page, glyph_gamma(color, text.smoothing().dilate)};
  r.uv = {quad.u, row.y, 0, 0};
  return r;
}

render::Instance zoom_glyph(const render::Instance& record, std::array<float, 2> new_origin,
                            std::array<float, 2> old_origin, float factor) {
  if (factor == 1.0f && new_origin == old_origin) return record;
  render::Instance r = record;
  // The unscaled size is stored before the rectangle is scaled, and only once: a second zoom must
  // keep the first footprint.
  if (r.params[1] == render::kind::GLYPH && r.uv[2] == 0.0f) {
    r.uv[2] = r.rect[2];
    r.uv[3] = r.rect[3];
  }
  r.rect[0] = new_origin[0] + (r.rect[0] - old_origin[0]) * factor;
  r.rect[1] = new_origin[1] + (r.rect[1] - old_origin[1]) * factor;
  r.rect[2] *= factor;
  r.rect[3] *= factor;
  return r;
}

render::Instance rect_inst(const render::Vec4& rect, const render::Vec4& color, const render::Vec4& clip,
                           const render::Vec4& fades, float radius) {
  render::Instance r;
  r.rect = rect;
  r.radii = {radius, radius, radius, radius};
  r.fill = color;
  r.params = {0, render::kind::ROUNDED, 0, 1};
  r.clip = clip;
  r.fade = render::pack_fade(fades, clip, clip);
  return r;
}

}  // namespace vorn::runtime::paint_helpers
