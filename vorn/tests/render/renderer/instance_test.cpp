/*
 * Checks how a layer's clip corners, edge fades and style are packed into an Instance, and when
 * closing the layer can remove it again. The packing tests compare exact bits, so any change of
 * field layout or rounding shows up. The end_layer tests build a begin marker plus contents, close
 * the scope and inspect the record list, surfaces and ids it edits together. A scope either gains
 * an end marker or folds its opacity and clip into its sole content.
 */
#include "vorn/src/render/renderer/instance.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

using namespace vorn::render;

TEST(PackClipRadii, Table) {
  const Vec4 square100 = {0, 0, 100, 100}, square300 = {0, 0, 300, 300};
  struct Case {
    Vec4 clip, radii;
    std::uint32_t word;
  };
  // Equal radii are stored as the plain bits of one float. Unequal ones take 7 bits per corner in
  // half-pixel steps, so 10 becomes 20. A radius of 100 would need 200 steps, more than 127, so
  // bit 28 switches to 2-pixel steps and stores 50. Bit 31 carries the negative sign.
  const Case cases[] = {
      {square100, {12, 12, 12, 12}, 0x41400000u},
      {square100, {-12, -12, -12, -12}, std::bit_cast<std::uint32_t>(-12.0f)},
      {square100, {0, 0, 0, 0}, 0},
      {square100, {10, 0, 10, 0}, 20u | 20u << 14 | 0x60000000u},
      {square300, {100, 0, 0, 0}, 50u | 1u << 28 | 0x60000000u},
      {square100, {-8, 8, 8, 8}, 16u | 16u << 7 | 16u << 14 | 16u << 21 | 0x60000000u | 1u << 31},
      {square100, {80, 80, 80, 80}, std::bit_cast<std::uint32_t>(50.0f)},  // capped at half the side
      {{0, 0, 100, 40}, {30, 0, 0, 0}, 40u | 0x60000000u},                 // half of the shorter side
      {square100, {NAN, NAN, NAN, NAN}, std::bit_cast<std::uint32_t>(50.0f)},
      {{0, 0, 0, 0}, {5, 5, 5, 5}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pack_clip_radii(c.clip, c.radii), c.word)
        << c.radii[0] << " " << c.radii[1] << " " << c.radii[2] << " " << c.radii[3];
  }
}

TEST(PackFade, OffsetsAndHalfFloats) {
  const Vec4 clip = {10, 20, 110, 120};
  EXPECT_EQ(pack_fade({0, 0, 0, 0}, clip, clip), (Words{0, 0, 0, 0}));
  // Left fade of 10 whose origin is 5 pixels outside the clip: offset 0.5 -> 128.
  auto w = pack_fade({10, 0, 0, 0}, {5, 20, 110, 120}, clip);
  EXPECT_EQ(w[0] & 0xFFFF, 0x4900u);  // 10.0 as a half float
  EXPECT_EQ(w[2], 128u);
  // Right and bottom: origin beyond the clip by at least the width gives 255; huge widths clamp.
  w = pack_fade({0, 0, -4, 1e9f}, {10, 20, 120, 121}, clip);
  EXPECT_EQ(w[1] & 0xFFFF, 0xC400u);  // -4.0
  EXPECT_EQ(w[1] >> 16, 0x7BFFu);     // 65504
  // Each edge has one byte of offset. On the right, 120 lies 10 past the clip's 110, over a width
  // of 4, so it saturates at 255. On the bottom, 1 pixel over 65504 rounds to 0.
  EXPECT_EQ(w[2], 255u << 16 | 0u << 24);
  // This word is left zero because it holds the packed corner radii, which begin_layer and
  // round_clip_corners write.
  EXPECT_EQ(w[3], 0u);
  // A width that is not a number packs as a hard edge, never as a NaN the shader would spread.
  EXPECT_EQ(pack_fade({NAN, 0, 0, 0}, clip, clip), (Words{0, 0, 0, 0}));
}

TEST(BeginLayer, FieldsAndClamps) {
  auto r = Instance::begin_layer({1, 2, 3, 4}, {0, 0, 50, 50}, {1.5f, 100.0f, 6.0f, true});
  EXPECT_EQ(r.kind(), kind::LAYER_BEGIN);
  // Opacity 1.5 is clamped to 1 in the fill's alpha, and blur 100 to 64 in params[2].
  EXPECT_EQ(r.fill, (Vec4{0, 0, 0, 1}));
  EXPECT_EQ(r.params, (Vec4{1, 8, 64, 0}));
  EXPECT_EQ(r.fade[3], std::bit_cast<std::uint32_t>(6.0f));
  Instance::round_clip_corners(r, {0, 0, 0, 0});
  EXPECT_EQ(r.fade[3], 0u);
}

Instance glyph() {
  Instance r;
  r.rect = {0, 0, 8, 8};
  r.fill = {0.5f, 0.5f, 0.5f, 1};
  r.params = {0, kind::GLYPH, 0, 1};
  return r;
}

Instance effect_slot() {
  Instance r;
  r.fill = {0, 0, 0, 1};
  r.params = {0, kind::EFFECT, 0, 1};
  return r;
}

TEST(EndLayer, FoldingTable) {
  struct Case {
    const char* name;
    LayerStyle style;
    Vec4 clip;
    std::vector<Instance> inner;
    bool folds;
  };
  const Vec4 clipped = {0, 0, 10, 10};
  const Case cases[] = {
      {"one glyph at half opacity", {0.5f}, UNCLIPPED, {glyph()}, true},
      {"one effect slot at half opacity", {0.5f}, UNCLIPPED, {effect_slot()}, false},
      {"one effect slot at full opacity", {1.0f}, UNCLIPPED, {effect_slot()}, true},
      {"empty and unclipped", {1.0f}, UNCLIPPED, {}, true},
      {"empty and additive", {1.0f, 0, 0, true}, UNCLIPPED, {}, false},
      {"blurred", {1.0f, 4.0f}, UNCLIPPED, {glyph()}, false},
      {"two records", {0.5f}, UNCLIPPED, {glyph(), glyph()}, false},
      {"clip moves to the glyph", {0.5f}, clipped, {glyph()}, true},
      {"rounded clip stays", {0.5f, 0, 3.0f}, clipped, {glyph()}, false},
  };
  for (const auto& c : cases) {
    std::vector<Instance> list = {glyph()};
    std::vector<SurfaceDraw> surfaces;
    // One id per record: 7 for the leading glyph, 8 for the begin marker.
    std::vector<std::uint64_t> ids = {7, 8};
    list.push_back(Instance::begin_layer({0, 0, 10, 10}, c.clip, c.style));
    for (const auto& r : c.inner) list.push_back(r), ids.push_back(9);
    end_layer(list, surfaces, ids, 1, 0);
    std::size_t layer_records = 0;
    for (const auto& r : list) layer_records += r.kind() == kind::LAYER_BEGIN || r.kind() == kind::LAYER_END;
    EXPECT_EQ(layer_records == 0, c.folds) << c.name;
    // Folding drops the begin marker and leaves the leading glyph and the contents; otherwise an
    // end marker is added, and it repeats the begin marker's id, 8.
    EXPECT_EQ(list.size(), c.folds ? 1 + c.inner.size() : 3 + c.inner.size()) << c.name;
    EXPECT_EQ(ids.size(), c.folds ? 1 + c.inner.size() : 3 + c.inner.size()) << c.name;
    if (!c.folds) {
      EXPECT_EQ(ids.back(), 8u) << c.name;
    }
    if (c.folds && c.inner.size() == 1 && c.inner[0].kind() == kind::GLYPH) {
      EXPECT_FLOAT_EQ(list[1].fill[0], 0.5f * c.style.opacity) << c.name;
      EXPECT_EQ(list[1].clip, c.clip) << c.name;
    }
  }
}

TEST(EndLayer, GradientBottomColourAndSurfaces) {
  Instance gradient;
  gradient.params[1] = kind::GRADIENT;
  // A gradient keeps its second colour in uv, so folding must scale both colours or the opacity
  // would fade out along the gradient.
  gradient.fill = gradient.uv = {1, 1, 1, 1};
  std::vector<Instance> list = {Instance::begin_layer({0, 0, 4, 4}, UNCLIPPED, {0.25f}), gradient};
  std::vector<SurfaceDraw> surfaces;
  // Left empty although the list has records: end_layer has to work without ids.
  std::vector<std::uint64_t> ids;
  end_layer(list, surfaces, ids, 0, 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].uv, (Vec4{0.25f, 0.25f, 0.25f, 0.25f}));

  // A scope holding only a native surface folds into the surface.
  list = {glyph(), Instance::begin_layer({0, 0, 4, 4}, {1, 1, 3, 3}, {0.5f})};
  surfaces = {SurfaceDraw{UNCLIPPED, {}, 1.0f, 2}};
  end_layer(list, surfaces, ids, 1, 0);
  ASSERT_EQ(list.size(), 1u);
  // The surface's position counts the records before it, so removing the begin marker moves it
  // from 2 to 1.
  EXPECT_EQ(surfaces[0].at, 1u);
  EXPECT_FLOAT_EQ(surfaces[0].opacity, 0.5f);
  EXPECT_EQ(surfaces[0].clip, (Vec4{1, 1, 3, 3}));
}

}  // namespace
