// The colour rule and the glyph, icon and rect records.
#include <gtest/gtest.h>

#include "vorn/src/view/painters/blend.h"
#include "vorn/src/view/painters/paint_helpers.h"

namespace {

using namespace vorn::runtime;
using vorn::color::Color;
using vorn::render::Instance;
using vorn::render::Vec4;
using vorn::text::atlas::GlyphQuad;

TEST(Blend, PremulAndSrgb) {
  // Opacity multiplies alpha first, 0.5 × 0.5 = 0.25, and the colour channels are then multiplied
  // by that product.
  Color c = blend::premul({1, 0.5f, 0, 0.5f}, false, 0.5f);
  EXPECT_EQ(c, (Color{0.25f, 0.125f, 0, 0.25f}));
  // Encoding comes before the multiplication by alpha; in the other order green would be the
  // encoding of 0.125 instead of 0.7354 × 0.25.
  c = blend::premul({1, 0.5f, 0, 0.5f}, true, 0.5f);
  EXPECT_NEAR(c.g, 0.1838f, 1e-4f);  // 0.5 encodes to about 0.7354, then times 0.25
  EXPECT_EQ(c.a, 0.25f);             // alpha is never encoded
  EXPECT_NEAR(blend::srgb_encode(0.003f), 0.03876f, 1e-6f);  // linear segment
  EXPECT_NEAR(blend::srgb_encode(0.001f), 0.01292f, 1e-7f);
  // Just past the knee the power curve takes over, and the two meet there.
  EXPECT_NEAR(blend::srgb_encode(0.0031309f), 12.92f * 0.0031308f, 2e-5f);
}

TEST(Blend, AtlasPagesSaturate) {
  const struct {
    float v, page, y;
  } cases[] = {{4100.5f, 2, 4.5f}, {-3.0f, 0, -3.0f}, {10.0f, 0, 10.0f}, {5e9f, 2097151, 5e9f - 2097151.0f * 2048}};
  for (const auto& c : cases) {
    blend::AtlasRow row = blend::atlas_row(c.v);
    EXPECT_EQ(row.page, c.page) << c.v;
    EXPECT_FLOAT_EQ(row.y, c.y) << c.v;
  }
  GlyphQuad q{.x = 1, .y = 2, .w = 3, .h = 4, .u = 7, .v = 4100.5f};
  Instance r = blend::glyph(q, {0.1f, 0.2f, 0.3f, 1}, vorn::render::UNCLIPPED, {});
  // The page travels in params[2] and uv holds the row within that page, so the two must be read
  // together to find the glyph.
  EXPECT_EQ(r.params, (Vec4{0, 2, 2, 1}));
  EXPECT_EQ(r.uv, (Vec4{7, 4.5f, 0, 0}));
}

TEST(Blend, IconsArePixelExactOnlyAtRest) {
  GlyphQuad q{.w = 16, .h = 16, .u = 40, .v = 30};
  // A whole-pixel origin, an unscaled size and no turn give the exact form, marked by a zero size
  // in uv.
  Instance exact = blend::icon_inst(q, {10, 20}, {1, 1, 1, 1}, vorn::render::UNCLIPPED, {}, 16, 0);
  EXPECT_EQ(exact.rect, (Vec4{10, 20, 16, 16}));
  EXPECT_EQ(exact.uv, (Vec4{40, 30, 0, 0}));

  // The fraction in x is enough to leave the exact form. The quad and its atlas area both grow by
  // one pixel on every side, 16 to 18, so they stay aligned.
  Instance moved = blend::icon_inst(q, {10.3f, 20}, {1, 1, 1, 1}, vorn::render::UNCLIPPED, {}, 16, 0);
  EXPECT_FLOAT_EQ(moved.rect[0], 9.3f);
  EXPECT_EQ(moved.rect[1], 19);
  EXPECT_EQ(moved.rect[2], 18);
  EXPECT_EQ(moved.uv, (Vec4{39, 29, 18, 18}));

  // The origin is whole again here, so the turn alone brings in the 18-pixel area.
  Instance turned = blend::icon_inst(q, {10, 20}, {1, 1, 1, 1}, vorn::render::UNCLIPPED, {}, 16, 0.5f);
  EXPECT_EQ(turned.params[0], 0.5f);
  EXPECT_EQ(turned.uv[2], 18);  // filtered whenever turned
}

TEST(PaintHelpers, GlyphGamma) {
  // Luminance is taken after dividing by alpha: 0.5 at alpha 0.5 counts as white and gets 0.45.
  // Zero alpha leaves nothing to divide by and yields the neutral 1, as does smoothing turned off.
  const struct {
    Vec4 color;
    bool smoothing;
    float gamma;
  } cases[] = {
      {{1, 1, 1, 1}, true, 0.45f},          // white text on a dark background
      {{0, 0, 0, 1}, true, 1.12f},          // black text
      {{0.5f, 0.5f, 0.5f, 0.5f}, true, 0.45f},  // luminance over the premultiplied colour
      {{1, 1, 1, 1}, false, 1.0f},
      {{0, 0, 0, 0}, true, 1.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(paint_helpers::glyph_gamma(c.color, c.smoothing), c.gamma, 1e-6f);
}

TEST(PaintHelpers, ZoomGlyphKeepsItsFootprint) {
  Instance g;
  g.rect = {100, 50, 10, 12};
  g.params = {0, 2, 0, 1};
  // Distances from the fixed point double: 90 + (100 − 90) × 2 = 110 and 40 + (50 − 40) × 2 = 60.
  // The uv size keeps the unzoomed 10 by 12, since the enlarged rect no longer tells how much of
  // the atlas to read.
  Instance z = paint_helpers::zoom_glyph(g, {90, 40}, {90, 40}, 2);
  EXPECT_EQ(z.rect, (Vec4{110, 60, 20, 24}));
  EXPECT_EQ(z.uv[2], 10);
  EXPECT_EQ(z.uv[3], 12);
  EXPECT_EQ(paint_helpers::zoom_glyph(g, {5, 5}, {5, 5}, 1), g);  // identity leaves it alone

  Instance box = g;
  // Kind 0 in params[1] is not a glyph, so no footprint is written to uv.
  box.params = {0, 0, 0, 1};
  EXPECT_EQ(paint_helpers::zoom_glyph(box, {90, 40}, {90, 40}, 2).uv, (Vec4{}));
}

TEST(PaintHelpers, RectInst) {
  Vec4 clip = {0, 0, 50, 50};
  Instance r = paint_helpers::rect_inst({1, 2, 3, 4}, {0.5f, 0, 0, 0.5f}, clip, {}, 6);
  // The single radius is copied to all four corners.
  EXPECT_EQ(r.radii, (Vec4{6, 6, 6, 6}));
  EXPECT_EQ(r.params, (Vec4{0, 0, 0, 1}));
  EXPECT_EQ(r.clip, clip);
  EXPECT_EQ(r.border, (Vec4{}));
}

}  // namespace
