// Shadows, gradients, focus rings, edge fades and scroll offsets, help tags and native surfaces,
// driven through their explicit inputs.
#include <gtest/gtest.h>

#include <cmath>

#include "vorn/src/core/pixels/image_atlas.h"
#include "vorn/src/engine/runtime/help.h"
#include "vorn/src/engine/runtime/paint/focus_ring.h"
#include "vorn/src/engine/runtime/paint/gradients.h"
#include "vorn/src/engine/runtime/paint/help_tag.h"
#include "vorn/src/engine/runtime/paint/scroll_fades.h"
#include "vorn/src/engine/runtime/paint/shadows.h"
#include "vorn/src/text/engine/testing/geist.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/src/media/video/video.h"
#include "vorn/tests/media/video/fake_platform.h"

namespace vorn::runtime {
namespace {

using color::Color;
using render::Instance;
using render::Vec4;

// --- shadows --------------------------------------------------------------------------------------

TEST(Shadows, ChainOrderAnimationAndTheStickyFactor) {
  // Six own shadows whose x equals their index, so the checks below can tell which one sits at
  // each place in the chain. Only index 1 is inset.
  std::vector<el::Shadow> own(6);
  for (size_t i = 0; i < own.size(); ++i) own[i] = {float(i), 0, 1, 0, {0, 0, 0, 1}, i == 1};
  const std::vector<el::Shadow> sticky{{0, 2, 4, 0, {0, 0, 0, 0.8f}, false}};
  shadows::Animated animated;
  // Records each index whose colour is asked for. The callback returns no colour, so it observes
  // the calls without overriding anything, and the list is cleared for each case.
  std::vector<size_t> asked;
  animated.color = [&](size_t i) { asked.push_back(i); return std::optional<Color>(); };
  // Only index 0 gets animated geometry, in the order x, y, blur, spread. Its blur of -3 exercises
  // the clamp to 0.
  animated.geometry = [](size_t i) { return i == 0 ? std::optional(std::array<float, 4>{9, 9, -3, 1}) : std::nullopt; };
  struct Case {
    float offset;
    size_t count;
    float sticky_alpha;
  };
  // The sticky shadow joins the chain only for a nonzero offset, in either direction. Its alpha of
  // 0.8 is halved to 0.4 at offset 4 and is full at -8, and offset 20 gives no more than that, so
  // the factor stops at 1.
  for (const Case c : {Case{0, 6, 0}, Case{4, 7, 0.4f}, Case{-8, 7, 0.8f}, Case{20, 7, 0.8f}}) {
    asked.clear();
    std::vector<std::pair<el::Shadow, Color>> seen;
    shadows::for_each({own, sticky, c.offset, &animated}, [&](const el::Shadow& s, const Color& col) { seen.push_back({s, col}); });
    // A fatal check, because the indexing below would read past the end if the chain were shorter.
    ASSERT_EQ(seen.size(), c.count) << c.offset;
    EXPECT_EQ(asked, (std::vector<size_t>{0, 1, 2, 3})) << "only the first four own shadows are animated";
    EXPECT_EQ(seen[0].first.x, 9);
    EXPECT_EQ(seen[0].first.blur, 0) << "a negative animated blur paints with blur 0";
    // The last own shadow keeps its own geometry and its place, so a sticky one can only come
    // after it, at index 6.
    EXPECT_EQ(seen[5].first.x, 5);
    if (c.count == 7) {
      EXPECT_FLOAT_EQ(seen[6].second.a, c.sticky_alpha) << c.offset;
    }
  }
}

TEST(Shadows, DropShadowsSkipInsetOnesAndInsetRecordsFollowTheirRules) {
  // One drop shadow, then three inset ones: a hard edge with spread 2, a barely blurred one, and a
  // fully transparent one. Both passes get the same list and each must pick out its own kind.
  const std::vector<el::Shadow> own{{0, 2, 4, 0, {0, 0, 0, 0.5f}, false},
                                    {1, 1, 0, 2, {0, 0, 0, 0.5f}, true},
                                    {0, 0, 0.1f, 0, {0, 0, 0, 0.5f}, true},
                                    {0, 0, 3, 0, {0, 0, 0, 0}, true}};
  std::vector<Instance> out;
  shadow_paint::ShadowSite site;
  site.rect = {0, 0, 50, 20};
  shadows::push_drop_shadows(out, {own, {}, 0, nullptr}, site);
  // The inset pass appends to the same vector, so its records are found relative to this count. A
  // drop shadow may take more than one record, hence the loose check.
  const size_t drops = out.size();
  EXPECT_GE(drops, 1u);
  for (const Instance& r : out) EXPECT_NE(r.kind(), render::kind::INSET_SHADOW);
  shadows::InsetSite inset;
  inset.rect = site.rect;
  inset.signed_radii = {-4, -4, -4, -4};
  inset.offset_scale = 2;
  inset.pixel_scale = 2;
  shadows::push_inset_shadows(out, {own, {}, 0, nullptr}, inset);
  ASSERT_EQ(out.size(), drops + 2) << "the transparent inset shadow draws nothing";
  // With both scales at 2, the spread of 2 becomes 4 in params and the offset (1, 1) becomes (2,
  // 2) in uv. The signed radii pass through unchanged.
  const Instance& hard = out[drops];
  EXPECT_EQ(hard.params, (Vec4{4, render::kind::INSET_SHADOW, 0, 1})) << "blur 0: a hard edge";
  EXPECT_EQ(hard.uv, (Vec4{2, 2, 0, 0}));
  EXPECT_EQ(hard.radii, inset.signed_radii);
  // Scaling alone would give 0.1 x 2 = 0.2, so a tiny nonzero blur is not simply multiplied, while
  // a blur of exactly 0 stays 0 in the record above.
  EXPECT_EQ(out[drops + 1].params[2], 0.5f) << "blur 0.1 at scale 2";
}

// --- gradients ------------------------------------------------------------------------------------

TEST(Gradients, AngledUvAndOpenSegmentBoundaries) {
  gradients::Box box;
  box.rect = {0, 0, 100, 50};
  struct Case {
    float angle;
    Vec4 uv;
  };
  // The first two uv values are the change in gradient position per unit of x and y. At angle 0
  // the gradient runs upwards over a height of 50, giving -1/50 = -0.02; at a quarter turn it runs
  // right over a width of 100, giving 1/100 = 0.01.
  for (const Case c : {Case{0, {0, -0.02f, 0, 0}}, Case{float(M_PI / 2), {0.01f, 0, 0, 0}}}) {
    auto g = el::normalize_gradient_stops(el::LinearGeometry{c.angle}, {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}});
    std::vector<Instance> out;
    gradients::push_stops(out, box, *g, [&](size_t k) { return g->stops[k].color; });
    ASSERT_EQ(out.size(), 1u);
    // Compared with a tolerance because the cosine of a float quarter turn is not exactly 0.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[0].uv[i], c.uv[i], 1e-7) << c.angle;
  }
  auto three = el::normalize_gradient_stops(el::LinearGeometry{0}, {{0, {1, 0, 0, 1}}, {0.5f, {0, 1, 0, 1}}, {1, {0, 0, 1, 1}}});
  std::vector<Instance> out;
  gradients::push_stops(out, box, *three, [&](size_t k) { return three->stops[k].color; });
  ASSERT_EQ(out.size(), 2u);
  // Three stops make two segments that meet at 0.5. Both records write that shared boundary as 0.5
  // + 2 = 2.5, while the outer ends stay plain 0 and 1.
  EXPECT_EQ(out[0].params, (Vec4{0, render::kind::GRADIENT_STOP, 0, 2.5f}));
  EXPECT_EQ(out[1].params, (Vec4{2.5f, render::kind::GRADIENT_STOP, 0, 1}));
}

TEST(Gradients, RadialSegmentsNeverCutThroughRoundedCorners) {
  const float kReach10 = 10 * gradients::kContinuousReach;
  struct Case {
    const char* name;
    std::array<float, 2> center;
    Vec4 radii;
    std::optional<std::array<float, 4>> sub;
  };
  // Each sub-rect starts as the centre plus or minus 11, the radius of 10 and one unit more: 100 -
  // 11 = 89 and 50 - 11 = 39. Where that cuts into a corner it is pulled out to the box edge and
  // made at least two corner reaches long, so 16 + 11 = 27 grows to about 30.58, while 12 + 11 =
  // 23 already exceeds 2 x 10.
  const Case cases[] = {
      {"away from the corners", {100, 50}, {10, 10, 10, 10}, std::array<float, 4>{89, 39, 111, 61}},
      {"reaching a round corner", {12, 12}, {10, 10, 10, 10}, std::array<float, 4>{0, 0, 23, 23}},
      // A continuous corner of -10 bends in 15.29 units: widened by that reach, not left alone.
      {"reaching a continuous corner", {16, 16}, {-10, -10, -10, -10}, std::array<float, 4>{0, 0, 2 * kReach10, 2 * kReach10}},
      {"no corners", {12, 12}, {0, 0, 0, 0}, std::array<float, 4>{1, 1, 23, 23}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gradients::radial_sub_rect({200, 100}, c.center, {10, 10}, 1, c.radii), c.sub) << c.name;
  // The segment keeps the corner's signed radius where it reaches that corner.
  gradients::Box box;
  box.rect = {0, 0, 200, 100};
  box.radii = {-10, -10, -10, -10};
  // The centre is a fraction of the box, here (16, 16) in 200 x 100, close enough for the inner
  // segment to reach the top-left continuous corner.
  auto g = el::normalize_gradient_stops(el::RadialGeometry{{0.08f, 0.16f}, 5, 5},
                                        {{0, {1, 0, 0, 1}}, {0.5f, {0, 1, 0, 1}}, {1, {0, 0, 1, 1}}});
  std::vector<Instance> out;
  box.scale = 2;
  gradients::push_stops(out, box, *g, [&](size_t k) { return g->stops[k].color; });
  ASSERT_EQ(out.size(), 2u);
  // Only the top-left corner is shared with the box. The segment's other three corners lie inside
  // it and must stay square, or the colour would have gaps there.
  EXPECT_EQ(out[0].radii, (Vec4{-10, 0, 0, 0}));
  // The outer segment covers the whole box, since the last colour continues past the gradient's
  // radius.
  EXPECT_EQ(out[1].rect, box.rect);
}

TEST(Gradients, VerticalGradientMergesIntoAnOpaqueFillUnderPartialOpacity) {
  gradients::Box box;
  box.rect = {0, 0, 10, 10};
  box.opacity = 0.5f;
  std::vector<Instance> out;
  // The return value tells whether a record was written. The fill is folded into the gradient's
  // colours before opacity applies: transparent over red is (1, 0, 0, 1), and half opacity makes
  // it (0.5, 0, 0, 0.5) premultiplied.
  EXPECT_TRUE(gradients::push_vertical(out, box, {0, 0, 0, 0}, {1, 1, 1, 1}, true, {1, 0, 0, 1}));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].fill, (Vec4{0.5f, 0, 0, 0.5f})) << "transparent top over the red fill";
  out.clear();
  box.opacity = 1;
  // On false the red fill has not been drawn either, so a caller cannot take it as merged.
  EXPECT_FALSE(gradients::push_vertical(out, box, {0, 0, 0, 0}, {0, 0, 0, 0}, true, {1, 0, 0, 1}));
  EXPECT_TRUE(out.empty()) << "two transparent colours write nothing";
}

// --- focus ring -----------------------------------------------------------------------------------

TEST(FocusRing, DefaultRingAndSnapping) {
  const Color accent{0, 0.194618f, 1, 0.5f};
  const auto ring = focus_ring::default_ring(std::nullopt, accent);
  focus_ring::Site site;
  site.rect = {10, 10, 100, 40};
  site.radii = {8, 0, -8, 0};
  site.pixel_scale = 2;
  // The rect is already in pixels, and only the ring width is scaled. The 6 pixels grow each side,
  // so 10 becomes 4 and 100 becomes 112. Radii grow by 6 away from zero, keeping the sign that
  // marks a continuous corner, and a square corner stays 0.
  const auto r = focus_ring::ring_record(ring, site);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->params[0], 6) << "3 points at scale 2";
  EXPECT_EQ(r->rect, (Vec4{4, 4, 112, 52}));
  EXPECT_EQ(r->radii, (Vec4{14, 0, -14, 0}));
  struct Case {
    float points, pixels;
  };
  // A nonzero width never vanishes: 0.3 points is 0.6 pixels and gives 1, and -0.2 points is -0.4
  // pixels and gives -1 instead of rounding to 0.
  for (const Case c : {Case{0.3f, 1}, Case{1.5f, 3}, Case{-0.2f, -1}, Case{0, 0}})
    EXPECT_EQ(focus_ring::snap(c.points * 2), c.pixels) << c.points;
  // A ring with no width or with a transparent colour yields no record.
  EXPECT_FALSE(focus_ring::ring_record({accent, 0, 0}, site));
  EXPECT_FALSE(focus_ring::ring_record({{0, 0, 0, 0}, 3, 0}, site));
}

// --- edge fades and scroll offsets ----------------------------------------------------------------

TEST(ScrollFades, PartialFadesGrowInOverFifteenPoints) {
  scroll_fades::ScrollEdges edges;
  // Halfway through the fifteen points, so the top fade is half grown: 7.5 / 15 = 0.5.
  edges.offset_y = 7.5;
  edges.extent_y = 100;
  scroll_fades::Viewport v;
  v.is_viewport = true;
  v.edge_fade = 10;
  // The viewport keeps a pointer, so the edges must outlive it, and changing the offset further
  // down affects the next call.
  v.scroll = &edges;
  clip_state::ClipState s;
  scroll_fades::own_fades(s, {0, 100, 200, 300}, v, 2);
  EXPECT_NEAR(s.fades[1], 40, 1e-4) << "r = 0.5: twice the scroll edge fade (20 px)";
  EXPECT_NEAR(s.fade_rect[1], 80, 1e-4) << "starting one scroll edge fade outside the top";
  EXPECT_EQ(s.fades[3], 20) << "full bottom fade";
  EXPECT_EQ(s.clip, (Vec4{0, 100, 200, 300}));
  // Scrolled to the very top: no top fade.
  edges.offset_y = 0;
  // A fresh state, because own_fades combines with the fades already in the one it is given.
  clip_state::ClipState top;
  scroll_fades::own_fades(top, {0, 100, 200, 300}, v, 2);
  EXPECT_EQ(top.fades[1], 0);
  // A clip fade of (0, 8, 0, 8) points at scale 2 fades over 16 px, unless a wider inherited
  // fade starts less than its width outside.
  scroll_fades::Viewport clip_fade;
  clip_fade.clip_fade = std::array<float, 4>{0, 8, 0, 8};
  clip_state::ClipState inherited;
  // The inherited top fade starts at 90, 10 px outside the edge at 100, and ends at 120, deeper
  // than the new one's 116, so it wins. At the bottom nothing is inherited and the new 8 x 2 = 16
  // applies.
  inherited.fades = {0, 30, 0, 0};
  inherited.fade_rect = {0, 90, 0, 0};
  scroll_fades::own_fades(inherited, {0, 100, 200, 300}, clip_fade, 2);
  EXPECT_EQ(inherited.fades[1], 30);
  EXPECT_EQ(inherited.fades[3], 16);
}

TEST(ScrollFades, PartialBandWidensAndShiftsOutward) {
  struct Case {
    float b, width, shift;
  };
  // a = 10: the band keeps its inner end a inside the edge, so width x (1 - shift) = 10.
  for (const Case c : {Case{0.25f, 30.6418f, 0.673648f}, Case{0.5f, 20, 0.5f}, Case{0.75f, 14.8445f, 0.326352f},
                       Case{1, 10, 0}, Case{0, 0, 0}}) {
    // 1 - shift is the t at which the smoothstep curve t x t x (3 - 2t) equals b. For b = 0.25, t
    // = 0.326352 and the width is 10 / 0.326352 = 30.6418. At b = 0 that would divide by zero, so
    // the result is no band at all.
    const auto [w, s] = scroll_edge::partial(10, c.b);
    EXPECT_NEAR(w, c.width, 1e-3) << c.b;
    EXPECT_NEAR(s, c.shift, 1e-5) << c.b;
  }
}

// A wide fade barely scrolled in makes a band wider than a packed fade can carry: the band's
// start must follow the width that is packed, or the fade would show far from the edge.
TEST(ScrollFades, ABandWiderThanAPackedFadeStartsWhereItsPackedWidthPutsIt) {
  scroll_fades::ScrollEdges edges;
  edges.offset_y = 0.00001;
  edges.extent_y = 100;
  scroll_fades::Viewport v;
  v.is_viewport = true;
  v.edge_fade = 400;
  v.scroll = &edges;
  clip_state::ClipState s;
  scroll_fades::own_fades(s, {0, 100, 200, 300}, v, 1);
  // The largest finite half-precision float. With a shift of 0.995 the band would be 400 / 0.005 =
  // 80000 px wide, more than that format holds.
  EXPECT_EQ(s.fades[1], 65504.0f);
  // The start is about -65076, so the packed band ends near 427, inside the edge at 100. Shifting
  // by the unpacked 80000 would start it at -79500 and end it near -13996, far outside the
  // viewport.
  EXPECT_NEAR(s.fade_rect[1], 100 - 0.995f * 65504.0f, 0.01);
}

TEST(ScrollFades, PaintedOffsetsAndGrowthCuts) {
  // Offsets land on steps of 1/64 point at scale 2: 10.3 x 64 = 659.2 becomes 659, and 659 / 64 =
  // 10.296875. Negative offsets mirror this; rounding down would give -10.3125.
  EXPECT_EQ(scroll_fades::painted_offset(10.3f, 2), 10.296875f);
  EXPECT_EQ(scroll_fades::painted_offset(-10.3f, 2), -10.296875f);
  clip_state::ClipState s;
  // With the flag false only the bottom is cut, with a fade of 6 x 2 = 12 px. With it true, as
  // below, the top is cut too. The sides stay unclipped in both.
  scroll_fades::growth_cut(s, {0, 10, 100, 50}, 6, false, 2);
  EXPECT_EQ(s.clip[3], 50);
  EXPECT_EQ(s.fades[3], 12);
  EXPECT_EQ(s.clip[1], render::UNCLIPPED[1]);
  clip_state::ClipState none;
  scroll_fades::growth_cut(none, {0, 10, 100, 50}, 0, true, 2);
  EXPECT_EQ(none.clip, (Vec4{render::UNCLIPPED[0], 10, render::UNCLIPPED[2], 50}));
  EXPECT_EQ(none.fades[3], 0);
}

// --- help tags ------------------------------------------------------------------------------------

TEST(Help, DelayOwnersAndDismissal) {
  // The state carries over from call to call, so the order and the rising times of the calls below
  // matter.
  help::HelpState st;
  help::Owner link{help::Kind::Link, 1, "p", 0};
  auto step = help::advance(st, link, 10);
  ASSERT_TRUE(step.wake);
  EXPECT_NEAR(*step.wake, 10.5, 1e-9);
  EXPECT_FALSE(help::advance(st, link, 10.2).wake) << "already armed";
  EXPECT_FALSE(help::advance(st, link, 10.4999).draw);
  // The wake time is handed out only once, so a frame that lands a hair early must already draw;
  // otherwise nothing would ask for another.
  EXPECT_TRUE(help::advance(st, link, 10.4999995).draw) << "due within 1e-6 s";
  // Another line box of the same link: the delay does not restart.
  EXPECT_TRUE(help::advance(st, link, 10.6).draw);
  // The paragraph's own help: a new owner, the delay restarts.
  EXPECT_FALSE(help::advance(st, help::Owner{help::Kind::Node, 0, "p", 0}, 10.7).draw);
  EXPECT_EQ(st.owner->since, 10.7);
  st.dismissed = true;
  // The delay ran out at 11.2, so only the dismissal keeps the tag hidden here.
  EXPECT_FALSE(help::advance(st, help::Owner{help::Kind::Node, 0, "p", 0}, 12).draw);
  // Having no owner clears the dismissal as well, so the next hover can show help again.
  help::advance(st, std::nullopt, 12.1);
  EXPECT_FALSE(st.owner);
  EXPECT_FALSE(st.dismissed);
}

TEST(Help, PlacementFlipsAndClamps) {
  struct Case {
    const char* name;
    help::Rect anchor;
    bool above;
    help::Placement at;
  };
  // Text of 64 x 16 gives a 78 x 24 tag, centred on the anchor: 150 - 39 = 111. It sits 6 below
  // (120 + 6 = 126) or, when flipped, 6 above (270 - 6 - 24 = 240). When above is preferred the
  // gap is 4: 100 - 4 - 24 = 72. Clamping leaves 4 at the window's edges, so 300 - 4 - 24 = 272.
  const Case cases[] = {
      {"below", {100, 100, 200, 120}, false, {111, 126, 78, 24}},
      {"flipped above near the bottom", {100, 270, 200, 290}, false, {111, 240, 78, 24}},
      {"no room either way: below, clamped", {100, 10, 200, 290}, false, {111, 272, 78, 24}},
      {"prefers above but 10 pt from the top", {100, 10, 200, 30}, true, {111, 36, 78, 24}},
      {"prefers above with room", {100, 100, 200, 120}, true, {111, 72, 78, 24}},
      {"clamped to the left edge", {0, 100, 10, 120}, false, {4, 126, 78, 24}},
  };
  for (const Case& c : cases) {
    const auto p = help::place(c.anchor, {64, 16}, {400, 300}, c.above);
    EXPECT_EQ((std::array{p.x, p.y, p.width, p.height}), (std::array{c.at.x, c.at.y, c.at.width, c.at.height})) << c.name;
  }
  const Instance bg = help::tag_background({10.25f, 20.5f, 100, 24}, 2, true, false);
  // The origin is scaled and then rounded to whole pixels: 10.25 x 2 = 20.5 becomes 21.
  EXPECT_EQ(bg.rect, (Vec4{21, 41, 200, 48}));
  EXPECT_EQ(bg.radii, (Vec4{10, 10, 10, 10}));
  EXPECT_EQ(bg.fill, (Vec4{0.17f, 0.17f, 0.17f, 1}));
  EXPECT_EQ(bg.border, (Vec4{0.14f, 0.14f, 0.14f, 0.14f}));
  EXPECT_EQ(bg.params, (Vec4{2, render::kind::ROUNDED, 0, 1}));
}

TEST(Help, SubtractLeavesTheUncoveredBands) {
  // Rects here are left, top, right, bottom. A cover across the full width leaves the band above
  // and then the one below, a hole in the middle leaves four pieces, and a cover that misses
  // returns the input whole.
  EXPECT_EQ(help::subtract({0, 0, 100, 100}, {0, 40, 100, 60}),
            (std::vector<help::Rect>{{0, 0, 100, 40}, {0, 60, 100, 100}}));
  EXPECT_EQ(help::subtract({0, 0, 100, 100}, {40, 40, 60, 60}).size(), 4u);
  EXPECT_EQ(help::subtract({0, 0, 10, 10}, {20, 20, 30, 30}), (std::vector<help::Rect>{{0, 0, 10, 10}}));
}

TEST(Help, TagTextGoesThroughTheTextSystem) {
  text::TextSystem text = text::geist::text_system();
  pixels::ImageAtlas images;
  std::vector<Instance> out;
  std::vector<text::atlas::GlyphQuad> glyphs;
  const auto shown = help::draw_tag(text, images, out, glyphs, {"Save the note", {100, 100, 160, 120}, {400, 300}, 2});
  // Requires at least one glyph, or the loop at the end would pass without checking anything.
  ASSERT_GT(out.size(), 1u);
  EXPECT_EQ(out[0].rect[0], std::round(shown.x * 2));
  EXPECT_EQ(shown.height, 24) << "one 16-point line and 8 points of inset";
  EXPECT_EQ(shown.y, 126);
  for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i].kind(), render::kind::GLYPH);
}

// --- native surfaces ------------------------------------------------------------------------------

TEST(NativeSurface, PaintPassPullsDrawnVideosAndFoldsSkippedOnes) {
  // Declared first, so it is destroyed last and the fake platform outlives the surfaces and the
  // element.
  video::testing::FakeScope platform;
  platform.fake->sources["clip"] = video::Meta{1.0, 0.1, video::Size{2, 2}};
  const auto still = native_surface::NativeSurface::make();
  EXPECT_FALSE(still.pull_video(0.0, nullptr)) << "no video: nothing, and the state is untouched";
  EXPECT_EQ(video::fold_unpulled(5, still), 5u);
  const auto surface = native_surface::NativeSurface::make();
  auto element = video::Shared::make({video::MediaSource::Kind::Path, "clip"}, {}, false, {.playing = true});
  surface.attach_video(element);
  const auto a = surface.pull_video(0.05, nullptr);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->second) << "playing asks for more frames";
  EXPECT_EQ(platform.fake->decodes.size(), 1u);
  // Times 0.05 and 0.09 both fall in the first 0.1 s frame, so the earlier image is returned and
  // the decode count stays at 1.
  EXPECT_EQ(surface.pull_video(0.09, nullptr)->first, a->first) << "the same frame index decodes nothing";
  EXPECT_EQ(platform.fake->decodes.size(), 1u);
  // Folding twice with the same seed gives the same value, so folding itself changes no state. The
  // last check must use seed 0 too, or it would differ for the wrong reason.
  const uint64_t before = video::fold_unpulled(0, surface);
  EXPECT_EQ(video::fold_unpulled(0, surface), before);
  element->seek(2);  // past the end: the element ends, its generation moves
  surface.pull_video(0.2, nullptr);
  EXPECT_NE(video::fold_unpulled(0, surface), before) << "a skipped surface still changes the signature";
}

}  // namespace
}  // namespace vorn::runtime
