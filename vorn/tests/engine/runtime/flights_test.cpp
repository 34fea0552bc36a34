// Text flights (the flying record, its timing, alphas and glyph mapping) and the element launch
// records the runtime keeps beside the motion scene.
#include <gtest/gtest.h>

#include <cmath>

#include "vorn-motion/src/scene/node.h"
#include "vorn-motion/src/scene/scene.h"
#include "vorn-motion/src/store/typed.h"
#include "vorn/src/view/text_flight/text_flight.h"
#include "vorn/src/engine/runtime/motion/flights.h"

namespace vorn::runtime {
namespace {

using flight::TextFlight;
using vorn_motion::value::Rect;
using vorn_motion::value::Vec2;

TextFlight flight_from(const Rect& from, double now) {
  return TextFlight("a/title", "b/title", from, {0, 0, 100, 100}, {}, 2.0f, now);
}

// The critically damped progress 1 − (1 + ωt)e^(−ωt), ω = 2π / 0.32, worked out by hand at
// t = 0.05 s: 0.25754.
constexpr double kAt50ms = 0.25754;

TEST(TextFlight, AlphasFollowTheProgressInBothHeightCasesAndUnderReducedMotion) {
  const Rect from{0, 0, 100, 20};
  const TextFlight f = flight_from(from, 1.0);
  EXPECT_NEAR(f.progress(false, 1.05), kAt50ms, 1e-4);
  struct Case {
    const char* what;
    float landing_h;
    bool reduced;
    double now;
    float out, in;
  };
  const Case cases[] = {
      {"same height: slow fade-out, fast fade-in", 21, false, 1.05, float(1 - kAt50ms / 0.4), float(2 * kAt50ms)},
      {"taller landing: gone at a quarter, in from 10%", 23, false, 1.05, 0, float((kAt50ms - 0.1) / 0.3)},
      {"at capture", 40, false, 1.0, 1, 0},
      {"long after landing", 40, false, 9.0, 0, 1},
      {"reduced motion: linear cross-fade", 40, true, 1.075, 0.5f, 0.5f},
      {"reduced motion, over", 20, true, 1.2, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [out, in] = f.alphas({0, 0, 100, c.landing_h}, c.reduced, c.now);
    EXPECT_NEAR(out, c.out, 2e-4);
    EXPECT_NEAR(in, c.in, 2e-4);
  }
}

TEST(TextFlight, MeasureMovesTheRectangleAndEndsWhenTheSpringSettles) {
  TextFlight f = flight_from({0, 0, 100, 20}, 1.0);
  const Rect landing{200, 100, 300, 40};
  auto [done, settles] = f.measure(landing, false, 1.05);
  EXPECT_FALSE(done);
  EXPECT_GT(settles, 1.32);
  EXPECT_NEAR(f.rect.x, 200 * kAt50ms, 0.02);
  EXPECT_NEAR(f.rect.width, 100 + 200 * kAt50ms, 0.02);
  std::tie(done, settles) = f.measure(landing, false, settles);
  EXPECT_TRUE(done);
  EXPECT_EQ(f.rect, landing);
  EXPECT_EQ(f.to, landing);

  // Reduced motion: the rectangle jumps to the landing at once; over after 0.15 s.
  TextFlight r = flight_from({0, 0, 100, 20}, 1.0);
  std::tie(done, settles) = r.measure(landing, true, 1.075);
  EXPECT_FALSE(done);
  EXPECT_NEAR(settles, 0.5, 1e-9);
  EXPECT_EQ(r.rect, landing);
  EXPECT_TRUE(r.measure(landing, true, 1.15).first);
}

TEST(TextFlight, GlyphsMapIntoTheMovingRectangle) {
  render::Instance g;
  g.rect = {40, 60, 8, 10};  // device pixels at scale 2: (20, 30) points
  g.fill = {0.2f, 0.4f, 0.6f, 0.8f};
  g.uv = {5, 6, 0, 0};
  g.params = {0, render::kind::GLYPH, 3, 1};
  const flight::Clip clip{10, 20, 60, 70};
  const auto out = flight::transformed(g, {10, 20, 100, 10}, {50, 60, 200, 20}, clip, {0, 0, 0, 0}, 2.0f, 0.5f);
  EXPECT_EQ(out.rect, (render::Vec4{140, 160, 16, 20}));  // k = 2
  EXPECT_EQ(out.uv, (render::Vec4{5, 6, 8, 10}));         // samples the raster at its own size
  EXPECT_EQ(out.fill, (render::Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(out.clip, (render::Vec4{20, 40, 120, 140}));
  EXPECT_EQ(out.params, g.params);
  EXPECT_EQ(out.fade, (render::Words{}));
  const auto faded = flight::transformed(g, {10, 20, 100, 10}, {50, 60, 200, 20}, clip, {4, 0, 0, 0}, 2.0f, 1);
  EXPECT_EQ(faded.fade, render::pack_fade({8, 0, 0, 0}, faded.clip, faded.clip));

  // A departure of width 0 scales by the landing width over 0.01.
  const auto wide = flight::transformed(g, {20, 30, 0, 10}, {0, 0, 1, 1}, clip, {0, 0, 0, 0}, 2.0f, 1);
  EXPECT_FLOAT_EQ(wide.rect[2], 8 * 100);
}

// --- element launch records -----------------------------------------------------------------

using flights::Launched;
using flights::Launches;
using vorn_motion::props::NodeId;

constexpr NodeId kNode{7};

void set_travel(vorn_motion::scene::Scene& scene, Vec2 progress) {
  vorn_motion::store::set_changed(scene.store, kNode, vorn_motion::scene::kTravel, 1, progress);
}

Launches with_record(Vec2 start) {
  Launches l;
  l.launched.push_back(Launched{.node = kNode, .start = start});
  return l;
}

TEST(Launches, ARecordNotYetDrawnLeadsNowhereAndRestartsUnchanged) {
  vorn_motion::scene::Scene scene;
  set_travel(scene, {0.5f, 0.5f});
  Launches l = with_record({10, 20});
  EXPECT_EQ(l.lead(kNode, scene), flights::Motion{});
  EXPECT_EQ(l.restart(kNode, scene), flights::Motion{});
  EXPECT_EQ(l.launched[0].start, (Vec2{10, 20}));
  EXPECT_EQ(l.launched[0].carry_window, Vec2{});
  EXPECT_EQ(l.lead(NodeId{99}, scene), flights::Motion{});  // no record: neutral
  EXPECT_EQ(l.carried(NodeId{99}, scene), Vec2{});
}

TEST(Launches, OffsetFixKeepsTheTakeOffAndMeasuresVelocityWithinOneGeneration) {
  vorn_motion::scene::Scene scene;
  Launches l = with_record({10, 20});
  // Without travel: the translation is recorded, no correction.
  scene.set_time(1.0);
  EXPECT_EQ(l.offset_fix(kNode, scene, {2, 4}, 5), Vec2{});
  EXPECT_EQ(l.launched[0].landing, (Vec2{2, 4}));

  set_travel(scene, {0.25f, 0.5f});
  // A new generation: recorded, velocity untouched.
  scene.set_time(1.5);
  EXPECT_EQ(l.offset_fix(kNode, scene, {4, 4}, 6), (Vec2{0.75f * 6, 0.5f * 16}));
  EXPECT_EQ(l.launched[0].landing_velocity, Vec2{});
  // Same generation, later: velocity from the two translations.
  scene.set_time(2.0);
  l.offset_fix(kNode, scene, {5, 2}, 6);
  EXPECT_EQ(l.launched[0].landing_velocity, (Vec2{2, -4}));
  // Same time again: unchanged.
  l.offset_fix(kNode, scene, {9, 9}, 6);
  EXPECT_EQ(l.launched[0].landing_velocity, (Vec2{2, -4}));
}

TEST(Launches, RestartHandsTheLeadToACarryThatFadesOverTheRestOfTheTravel) {
  vorn_motion::scene::Scene scene;
  Launches l = with_record({10, 6});
  l.launched[0].landing = Vec2{0, 0};
  set_travel(scene, {0.5f, 0.75f});
  const Vec2 before = l.carried(kNode, scene);
  EXPECT_EQ(before, (Vec2{5, 1.5f}));
  const flights::Motion had = l.restart(kNode, scene);
  EXPECT_EQ(had.offset, before);
  EXPECT_EQ(l.launched[0].start, Vec2{});
  EXPECT_EQ(l.launched[0].carry_window, (Vec2{0.5f, 0.25f}));
  EXPECT_EQ(l.carried(kNode, scene), before);  // no jump at the restart

  struct Case {
    Vec2 progress;
    Vec2 carried;
  };
  const Case cases[] = {
      {{0.25f, 0.5f}, {5, 1.5f}},     // still at least the window to go: the whole carry
      {{0.75f, 0.875f}, {2.5f, 0.75f}},  // half the window left: half
      {{1, 1}, {0, 0}},               // landed: nothing
  };
  for (const Case& c : cases) {
    set_travel(scene, c.progress);
    EXPECT_EQ(l.carried(kNode, scene), c.carried);
  }
  // A window of 0.0001 or less carries nothing on that axis; no travel track carries nothing.
  l.launched[0].carry_window = {0.0001f, 1};
  set_travel(scene, {0.5f, 0.5f});
  EXPECT_EQ(l.carried(kNode, scene), (Vec2{0, 0.5f * 1.5f}));
  vorn_motion::scene::Scene still;
  EXPECT_EQ(l.carried(kNode, still), Vec2{});
}

TEST(Launches, KeepFiltersByTheLaunchedListAndUnclippedNodesFlyWithoutARecord) {
  Launches l = with_record({0, 0});
  l.unclipped = {NodeId{8}, NodeId{9}};
  EXPECT_TRUE(l.is_flying(NodeId{8}));
  EXPECT_FALSE(l.is_launched(NodeId{8}));
  EXPECT_TRUE(l.is_launched(kNode));
  const flights::LaunchedList list = {{NodeId{9}, Rect{}}, {kNode, Rect{}}};
  l.keep(list);
  EXPECT_EQ(l.launched.size(), 1u);
  EXPECT_EQ(l.unclipped, std::vector<NodeId>{NodeId{9}});
  l.keep(flights::LaunchedList{});
  EXPECT_TRUE(l.launched.empty());
  EXPECT_TRUE(l.unclipped.empty());
}

}  // namespace
}  // namespace vorn::runtime
