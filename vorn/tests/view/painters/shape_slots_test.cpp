// Vector shapes, effect slots, backdrop-blur records and the soft-edge test.
#include <gtest/gtest.h>

#include "vorn/src/view/painters/paint_slots.h"
#include "vorn/src/view/painters/shape_paint.h"
#include "vorn/src/view/painters/soft_edges.h"

namespace {

using namespace vorn::runtime;
using vorn::render::Instance;
using vorn::render::UNCLIPPED;
using vorn::render::Vec4;
namespace shape = vorn::shape;

// Runs a list of operations into an empty vector with neutral defaults, so a test names just the
// opacity, scale, origin or encoding it is about. Clipping is off throughout, so record counts
// depend on the operations and opacity alone.
std::vector<Instance> paint(std::vector<shape::Op> ops, float opacity = 1, std::array<float, 2> scale = {1, 1},
                            std::array<float, 2> origin = {0, 0}, bool srgb = false) {
  std::vector<Instance> out;
  shape_paint::push_shape(out, ops, origin, scale, srgb, UNCLIPPED, 1, opacity, {});
  return out;
}

TEST(Shapes, StrokeSegments) {
  const vorn::color::Color blue = {0, 0, 1, 1};
  // Closing adds a segment from the last point back to the first. Two points therefore give two
  // segments, a single point gives one of zero length, and an empty list gives none, closed or
  // not.
  const struct {
    std::vector<shape::Point> points;
    bool closed;
    size_t segments;
  } cases[] = {
      {{{0, 0}, {10, 0}}, false, 1},
      {{{0, 0}, {10, 0}}, true, 2},  // there and back
      {{{5, 5}}, true, 1},           // a dot
      {{}, false, 0},
      {{}, true, 0},
  };
  for (const auto& c : cases) {
    auto out = paint({shape::Stroke{c.points, blue, 2, c.closed, true}});
    EXPECT_EQ(out.size(), c.segments) << c.points.size() << (c.closed ? " closed" : " open");
  }
  auto thin = paint({shape::Stroke{{{0, 0}, {10, 0}}, blue, 0.4f, false, false}});
  // The record stores half the width, 0.4 / 2 = 0.2. The box is padded by 1.5 on every side of the
  // 10-long line, which makes it 13 by 3 although the stroke is much thinner.
  EXPECT_FLOAT_EQ(thin[0].params[0], 0.2f);
  EXPECT_EQ(thin[0].rect, (Vec4{-1.5f, -1.5f, 13, 3}));  // pad 1.5
  EXPECT_EQ(thin[0].params[2], 0);                       // butt ends
}

TEST(Shapes, FillsTriangulateAndMapPoints) {
  const vorn::color::Color red = {1, 0, 0, 1};
  auto tri = paint({shape::Fill{{{0, 0}, {4, 0}, {0, 4}}, red}});
  ASSERT_EQ(tri.size(), 1u);
  // The 7 in params[0] is 1 + 2 + 4, one bit for each side that lies on the outline; a lone
  // triangle has all three.
  EXPECT_EQ(tri[0].params, (Vec4{7, 6, 0, 1}));

  auto square = paint({shape::Fill{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, red}});
  ASSERT_EQ(square.size(), 2u);
  // Each half of the square has the diagonal as an inner side, so its mask must lack at least one
  // bit.
  for (const Instance& r : square) EXPECT_NE(int(r.params[0]), 7);  // the shared diagonal is not an outline

  // Scale applies before the origin is added: 3 × 2 + 10 = 16 and 4 × 1 + 20 = 24. The triangle's
  // first point is stored in radii.
  auto mapped = paint({shape::Fill{{{3, 4}, {5, 4}, {3, 6}}, red}}, 1, {2, 1}, {10, 20});
  EXPECT_EQ(mapped[0].radii[0], 16);
  EXPECT_EQ(mapped[0].radii[1], 24);
}

TEST(Shapes, FaintOperationsAreSkippedAndColoursEncoded) {
  const shape::Op faint = shape::Fill{{{0, 0}, {4, 0}, {0, 4}}, {1, 1, 1, 1}};
  // The cut-off itself is skipped: 0.0005 paints nothing, while 0.0006 gives a record.
  EXPECT_TRUE(paint({faint}, 0.0005f).empty());
  EXPECT_EQ(paint({faint}, 0.0006f).size(), 1u);
  auto encoded = paint({shape::Fill{{{0, 0}, {4, 0}, {0, 4}}, {0.001f, 0, 0, 1}}}, 1, {1, 1}, {0, 0}, true);
  EXPECT_NEAR(encoded[0].fill[0], 0.01292f, 1e-7f);
}

TEST(Slots, EffectSlotAloneOrInItsOwnLayer) {
  vorn::el::effect::EffectSlot slot{.amount = 3, .params = {1, 2, 3, 4}, .flag = true};
  paint_slots::SlotSite site{.rect = {10, 10, 50, 50}, .radii = {4, 4, 4, 4}, .clip = {0, 0, 100, 100}};
  std::vector<Instance> out;
  // At full opacity the effect needs no layer, so one record is written and no index comes back.
  EXPECT_FALSE(paint_slots::push_effect(out, slot, 70000, site, 2, 1.0f));
  ASSERT_EQ(out.size(), 1u);
  // The id is split into 16-bit halves: 70000 = 1 × 65536 + 4464, low half first.
  EXPECT_EQ(out[0].border, (Vec4{4464, 1, 0, 0}));
  // The amount is scaled, 3 × 2 = 6, while the slot's own four params pass into uv untouched.
  EXPECT_EQ(out[0].params, (Vec4{1, 12, 6, 2}));
  EXPECT_EQ(out[0].uv, (Vec4{1, 2, 3, 4}));

  // Two records already present show that the returned index counts from the start of the vector,
  // not from the first record added.
  out.assign(2, Instance{});
  auto index = paint_slots::push_effect(out, slot, 7, site, 1, 0.99f);
  ASSERT_EQ(out.size(), 5u);
  // Any opacity below 1 wraps the effect between an opening record of kind 8 and a closing one of
  // kind 9. The index names the effect in the middle, which itself carries no clip.
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(out[2].params[1], 8);
  EXPECT_EQ(out[3].params[1], 12);
  EXPECT_EQ(out[3].clip, UNCLIPPED);
  EXPECT_EQ(out[4].params[1], 9);

  out.clear();
  paint_slots::push_effect(out, slot, 7, site, 1, -0.5f);
  // A negative opacity is clamped, so the first record holds 0 and not −0.5.
  EXPECT_EQ(out[0].fill[3], 0);
}

TEST(Slots, BackdropBlurClipAndAnsweredRadius) {
  paint_slots::BlurSite site{.clip = {0, 0, 200, 200}};
  paint_slots::BlurredBox box{.rect = {10, 10, 40, 10}, .radii = {8, 8, 8, 8}};
  std::vector<Instance> out;
  // The corner radius returned is limited to half the shorter side: 8 becomes 5 for a box 10 high.
  // The blur of 5 is scaled separately to 10 in params[0].
  EXPECT_EQ(paint_slots::push_backdrop_blur(out, box, site, std::nullopt, 5, 2, 1), 5);
  EXPECT_EQ(out[0].params, (Vec4{10, 13, 0, 2}));
  box.continuous = true;
  // Continuous corners are told by a negative sign. The record keeps the full −8; the limit
  // applies to the returned value.
  EXPECT_EQ(paint_slots::push_backdrop_blur(out, box, site, std::nullopt, 5, 2, 1), -5);
  EXPECT_EQ(out[1].radii[0], -8);
  box.radii = {};
  // The box is still continuous, but a zero radius has no sign to carry and comes back as 0.
  EXPECT_EQ(paint_slots::push_backdrop_blur(out, box, site, std::nullopt, 5, 2, 1), 0);

  // A rounded clip inside the site's clip keeps its rectangle and corners; one sticking out is cut
  // square.
  out.clear();
  paint_slots::RoundedClip inside{.rect = {5, 5, 100, 100}, .radii = {6, 6, 6, 6}};
  paint_slots::push_backdrop_blur(out, box, site, inside, 5, 1, 1);
  EXPECT_EQ(out[0].clip, inside.rect);
  // A nonzero fade[3] shows that the clip's rounded corners travelled with the record; zero means
  // a square clip.
  EXPECT_NE(out[0].fade[3], 0u);
  paint_slots::RoundedClip outside{.rect = {-5, 5, 100, 100}, .radii = {6, 6, 6, 6}};
  paint_slots::push_backdrop_blur(out, box, site, outside, 5, 1, 1);
  // Clips are given as edges, unlike the box, which has a width and height. The left edge moves
  // from −5 to the site's 0 and the others stay.
  EXPECT_EQ(out[1].clip, (Vec4{0, 5, 100, 100}));
  EXPECT_EQ(out[1].fade[3], 0u);
}

TEST(SoftEdges, InFade) {
  const Vec4 clip = {0, 0, 100, 100};
  EXPECT_FALSE(soft_edges::in_fade({10, 10, 20, 20}, clip, {0, 0, 0, 0}, clip));
  // The four widths run left, top, right, bottom. A left fade of 10 covers x from 0 to 10, and a
  // box starting at 5 reaches into it.
  EXPECT_TRUE(soft_edges::in_fade({5, 40, 20, 50}, clip, {10, 0, 0, 0}, clip));
  EXPECT_TRUE(soft_edges::in_fade({5, 40, 20, 50}, clip, {-10, 0, 0, 0}, clip));  // the sign is ignored
  EXPECT_FALSE(soft_edges::in_fade({-20, 40, 0, 50}, clip, {10, 0, 0, 0}, clip));  // left of the clip
  // A bottom fade of 8 covers y from 92 to 100, which contains 95–99.
  EXPECT_TRUE(soft_edges::in_fade({40, 95, 50, 99}, clip, {0, 0, 0, 8}, clip));
  // With 8 on all sides the unfaded middle runs from 8 to 92, and this box lies wholly within it.
  EXPECT_FALSE(soft_edges::in_fade({40, 40, 50, 50}, clip, {8, 8, 8, 8}, clip));
}

}  // namespace
