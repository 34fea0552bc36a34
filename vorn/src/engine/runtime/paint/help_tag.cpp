/*
 * Lays out a help text in 12-point type, has place() choose the box around the measured size, then
 * appends one rounded background record followed by the text's records. Layout runs in device
 * pixels, placement in points. The text's origin is read back from the rounded background
 * rectangle, so text and box snap together.
 */
#include "vorn/src/engine/runtime/paint/help_tag.h"

#include <cmath>

#include "vorn/src/view/painters/blend.h"
#include "vorn/src/view/painters/paint_helpers.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime::help {
namespace {

struct Colors {
  color::Color background, border, text;
};
constexpr Colors kDark{{0.17f, 0.17f, 0.17f, 1}, {1, 1, 1, 0.14f}, {0.93f, 0.93f, 0.93f, 1}};
constexpr Colors kLight{{0.98f, 0.98f, 0.98f, 1}, {0, 0, 0, 0.16f}, {0.11f, 0.11f, 0.11f, 1}};

constexpr float kMaxTextWidth = 300;

}  // namespace

render::Instance tag_background(const Placement& at, float scale, bool dark, bool srgb) {
  const Colors& c = dark ? kDark : kLight;
  render::Instance r;
  // Origin and size are rounded separately to whole device pixels: x 10.3 at scale 1.5 is 15.45
  // and becomes 15.
  r.rect = {std::round(at.x * scale), std::round(at.y * scale), std::round(at.width * scale),
            std::round(at.height * scale)};
  r.radii = {5 * scale, 5 * scale, 5 * scale, 5 * scale};
  r.fill = blend::premul_vec(c.background, srgb, 1);
  r.border = blend::premul_vec(c.border, srgb, 1);
  // The first parameter never falls below 1: scale 0.75 still gives 1, scale 2 gives 2.
  r.params = {std::max(scale, 1.0f), render::kind::ROUNDED, 0, 1};
  r.fade = render::pack_fade({}, render::UNCLIPPED, render::UNCLIPPED);
  return r;
}

Shown draw_tag(text::TextSystem& text, pixels::ImageAtlas& images, std::vector<render::Instance>& out,
               std::vector<text::atlas::GlyphQuad>& glyphs, const TagInputs& in) {
  text::FontSpec font;
  font.size = 12;
  font.weight = 400;
  font.line_height = 16;
  // The wrap width is a device-pixel value: 600 at scale 2. The next line turns the measured size
  // back into points and rounds up, so 401 pixels become 201 points.
  const text::SharedLayout layout = text.layout_rich(in.text, {}, font, in.scale, kMaxTextWidth * in.scale);
  const std::array<float, 2> size{std::ceil(layout->width() / in.scale), std::ceil(layout->height() / in.scale)};
  const Placement at = place(in.anchor, size, in.window, in.prefer_above);
  const render::Instance background = tag_background(at, in.scale, in.dark, in.srgb);
  out.push_back(background);

  const Colors& c = in.dark ? kDark : kLight;
  // The list is reused between calls; quads left from an earlier text would be appended again
  // below.
  glyphs.clear();
  text.set_glyph_inks(c.text, {});
  text.glyphs_for_layout_scaled(*layout, background.rect[0] + 7 * in.scale, background.rect[1] + 4 * in.scale, false,
                                glyphs, 1.0f);
  const render::Vec4 ink = blend::premul_vec(c.text, in.srgb, 1);
  for (const text::atlas::GlyphQuad& q : glyphs)
    if (auto r = paint_helpers::glyph_or_image(q, text, images, ink, render::UNCLIPPED, {})) out.push_back(*r);
  return {std::string(in.text), at.x, at.y, at.width, at.height};
}

}  // namespace vorn::runtime::help
