// Scene property operations: base values, cached handles, intents and the same-target guard.
#include <cmath>

#include <gtest/gtest.h>

#include "vorn-motion/tests/scene_fixture.h"
#include "vorn/src/core/color/color.h"

using namespace scene_test;
namespace store = vorn_motion::store;

namespace {

// A scene with node 1 already drawn once, so its dirty mark is down when a test begins. The trace
// holds a pointer to `seen`, so an instance must not be copied or moved.
struct Traced {
  Scene s;
  std::vector<RecordingTrace::Seen> seen;
  Traced() {
    s.trace = std::make_unique<RecordingTrace>(&seen);
    s.insert_delayed(id(1), laid({0, 0, 100, 50}), false, 0);
    step(s, 0);
  }
  // The first node inserted takes slot 0.
  Node& node() { return s.nodes[0]; }
};

}  // namespace

TEST(SceneProperty, SetCreatesATrackOnlyWhenLeavingTheBase) {
  Traced f;
  // Opacity already rests at 1, so setting 1 neither makes a track nor marks the node for drawing.
  f.s.set<float>(id(1), kOpacity, 3, 1.0f);
  EXPECT_FALSE(f.s.store.find(id(1), kOpacity).has_value());
  EXPECT_FALSE(f.node().dirty);

  f.s.set<float>(id(1), kOpacity, 3, 0.5f);
  // The new track's index is also cached on the node, under the property's number, and must agree
  // with what a lookup in the store finds.
  ASSERT_TRUE(f.node().props[kOpacity.value].has_value());
  EXPECT_EQ(f.node().props[kOpacity.value]->index, *f.s.store.find(id(1), kOpacity));
  EXPECT_TRUE(f.node().dirty);

  step(f.s, 0.1);
  // Setting the value the track already has must leave the store untouched too, not just the node.
  const size_t touched = f.s.store.touched.size();
  f.s.set<float>(id(1), kOpacity, 3, 0.5f);
  EXPECT_FALSE(f.node().dirty);
  EXPECT_EQ(f.s.store.touched.size(), touched);
}

TEST(SceneProperty, AnimateRecordsIntentsAndStartsFromTheBase) {
  Traced f;
  // The target equals the base, so no track is made, yet the call is still recorded as an intent,
  // as the list below shows.
  f.s.animate<float>(id(1), kScale, 1, 1.0f, Spring{0.3f, 0});
  EXPECT_FALSE(f.s.store.find(id(1), kScale).has_value());

  f.s.animate<float>(id(1), kOpacity, 3, 0.0f, Spring{0.3f, 0});
  const auto track = f.s.store.find(id(1), kOpacity);
  ASSERT_TRUE(track.has_value());
  EXPECT_EQ(f.s.store.value[f.s.store.base[*track]], 1.0f);  // from the base
  EXPECT_EQ(*store::target<float>(f.s.store, id(1), kOpacity), 0.0f);
  EXPECT_TRUE(store::is_animating(f.s.store, id(1), kOpacity));

  // A spring this short counts as instant: its intent has duration 0 instead of 0.000001.
  f.s.animate<float>(id(1), kRotation, 1, 0.5f, Spring{0.000001f, 0});
  EXPECT_EQ(f.s.intents, (std::vector<Intent>{{id(1), 18, 0.3f}, {id(1), 4, 0.3f}, {id(1), 1, 0}}));

  const SceneFrame frame = step(f.s, 0.001);
  EXPECT_EQ(record_of(frame, id(1))->rotation, 0.5f);  // the instant curve lands in the first frame
  EXPECT_FALSE(store::is_animating(f.s.store, id(1), kRotation));
  // The frame passes the gathered intents to the trace and then empties the list, so each is
  // reported once.
  EXPECT_EQ(f.seen.back().intents.size(), 3u);
  EXPECT_TRUE(f.s.intents.empty());
}

TEST(SceneProperty, PropertiesWithoutABaseAreSetAtOnce) {
  Traced f;
  // Scroll has no base value, so the first call has nothing to start from and jumps to 40. The
  // second finds a track at 40 and can animate from there to 80.
  f.s.animate<Vec2>(id(1), kScroll, 0, Vec2{0, 40}, spring_anim(0.3f));
  EXPECT_EQ(*f.s.get<Vec2>(id(1), kScroll), (Vec2{0, 40}));
  EXPECT_FALSE(store::is_animating(f.s.store, id(1), kScroll));
  f.s.animate<Vec2>(id(1), kScroll, 0, Vec2{0, 80}, spring_anim(0.3f));
  EXPECT_TRUE(store::is_animating(f.s.store, id(1), kScroll));
}

TEST(SceneProperty, GetReadsTheTrackElseTheBase) {
  Traced f;
  EXPECT_EQ(*f.s.get<Rect>(id(1), kFrame), (Rect{0, 0, 100, 50}));
  // Neither a track nor a base exists, so there is no value at all, as opposed to a zero one.
  EXPECT_FALSE(f.s.get<Vec2>(id(1), kScroll).has_value());
  EXPECT_EQ(*f.s.get<float>(id(1), kScale), 1.0f);
  // A present node without a presence track reads as fully shown.
  EXPECT_EQ(*f.s.get<float>(id(1), kPresence), 1.0f);
  EXPECT_EQ(*f.s.get<Vec2>(id(1), kOffset), (Vec2{0, 0}));
  f.node().fill = Color{1, 0, 0, 1};
  const Color fill = *f.s.get<Color>(id(1), kFill);
  EXPECT_NEAR(fill.r, 1, 1e-5f);
  EXPECT_NEAR(fill.g, 0, 1e-5f);
  EXPECT_FALSE(f.s.get<float>(id(1), PropId{73}).has_value());
}

TEST(SceneProperty, SameTargetGuardKeepsARunningAnimationOnItsWay) {
  for (const bool guard : {false, true}) {
    Traced f;
    f.s.animate<Vec2>(id(1), kOffset, 0, Vec2{0, 10}, Spring{0.5f, 0});
    step(f.s, 0.1);
    f.s.same_target_guard = guard;
    // Only 0.0005 away from the running target. With the guard on this counts as the same target
    // and the animation goes on; with it off the value is set at once and the animation stops.
    f.s.set<Vec2>(id(1), kOffset, 0, Vec2{0, 10.0005f});
    EXPECT_EQ(store::is_animating(f.s.store, id(1), kOffset), guard) << guard;
    // A difference of 0.01 is beyond the guard's tolerance, so the set takes effect in both
    // rounds.
    f.s.set<Vec2>(id(1), kOffset, 0, Vec2{0, 10.01f});
    EXPECT_FALSE(store::is_animating(f.s.store, id(1), kOffset));
    EXPECT_EQ(*f.s.get<Vec2>(id(1), kOffset), (Vec2{0, 10.01f}));
  }
}

TEST(SceneProperty, IsRestingAtNeedsAPresentNodeThatHasArrived) {
  Scene s;
  s.insert_delayed(id(1), laid({0, 0, 10, 10}), false, 0);
  s.insert_delayed(id(2), laid({0, 0, 10, 10}, std::nullopt, fade()), true, 0);
  s.insert_delayed(id(3), laid({0, 0, 10, 10}, std::nullopt, fade()), false, 0);
  s.insert_delayed(id(4), laid({0, 0, 10, 10}), false, 0);
  step(s, 0);
  // No frame follows the removal and the launch: the answers below must change at once, not with
  // the next frame.
  s.remove(id(3));
  s.launch(id(4), {50, 50, 10, 10}, springs(0.3f));
  EXPECT_TRUE(s.is_resting_at(id(1), {0, 0, 10, 10}));
  EXPECT_FALSE(s.is_resting_at(id(1), {0, 0, 10, 11}));
  EXPECT_FALSE(s.is_resting_at(id(2), {0, 0, 10, 10}));  // entering
  EXPECT_FALSE(s.is_resting_at(id(3), {0, 0, 10, 10}));  // exiting
  EXPECT_FALSE(s.is_resting_at(id(4), {0, 0, 10, 10}));  // flying

  s.set_frame_drawn(id(1), {20, 0, 10, 10}, springs(0.3f));
  step(s, 0.1);
  // The new rectangle is already the target, but the node is still on its way there, so it doesn't
  // count as resting.
  EXPECT_FALSE(s.is_resting_at(id(1), {20, 0, 10, 10}));
  run(s, 0.11, 1.5);
  EXPECT_TRUE(s.is_resting_at(id(1), {20, 0, 10, 10}));
}

TEST(SceneProperty, IsRestingAtComparesEdgesNotWidthsReadBack) {
  // 1.1 + 0.7 - 1.1 is not 0.7 in single precision: the width read back from the edges differs
  // in the last bit, yet the node shows exactly the laid-out rectangle.
  const Rect settled{1.1f, 3.3f, 0.7f, 0.2f};
  Scene s;
  s.insert_delayed(id(1), laid({0, 0, 10, 10}), false, 0);
  step(s, 0);
  s.set_frame_drawn(id(1), settled, springs(0.2f));
  run(s, 0, 1.5);
  ASSERT_FALSE(store::is_animating(s.store, id(1), kFrame));
  // Confirms that the rounding difference really occurs for these numbers; without it the next
  // check would prove nothing.
  ASSERT_NE(s.get<Rect>(id(1), kFrame)->width, settled.width);
  EXPECT_TRUE(s.is_resting_at(id(1), settled));
  EXPECT_FALSE(s.is_resting_at(id(1), {1.1f, 3.3f, 0.8f, 0.2f}));
  // Left, top, right and bottom, with the last two summed in single precision just as the laid-out
  // rectangle's edges are.
  EXPECT_EQ(s.frame_edges(id(1)), (std::array<float, 4>{1.1f, 3.3f, 1.1f + 0.7f, 3.3f + 0.2f}));
  EXPECT_FALSE(s.frame_edges(id(9)));
}

TEST(SceneProperty, LandFrameStopsTheFrameAndShiftsTrailingRiders) {
  Scene s;
  s.insert_delayed(id(1), laid({0, 0, 100, 50}), false, 0);
  s.insert_delayed(id(2), laid({80, 10, 10, 10}, 1), false, 0);
  // A trailing rider keeps its distance to the parent's right edge.
  s.set_ride_trailing(id(2), true);
  step(s, 0);
  s.set_frame_drawn(id(1), {0, 0, 100, 80}, springs(0.3f));
  step(s, 0.1);
  s.land_frame(id(1), {0, 0, 100, 80});  // its rest already: stops the animation there
  EXPECT_FALSE(store::is_animating(s.store, id(1), kFrame));
  EXPECT_EQ(*s.get<Rect>(id(1), kFrame), (Rect{0, 0, 100, 80}));

  s.land_frame(id(1), {0, 0, 130, 80});
  // The parent's width grew from 100 to 130, so the rider's rest moves by the same 30, from 80 to
  // 110. The earlier landing left the width at 100 and so moved nothing.
  EXPECT_EQ(s.nodes[*s.slot(id(2))].rest.x, 110.0f);
  const Presented child = *record_of(step(s, 0.2), id(2));
  EXPECT_EQ(child.rect.x, 110.0f);
}

// Property 80 isn't among those the node keeps handles for. Its track lives in the store alone and
// is found by node and property number, for setting, reading and animating alike.
TEST(SceneProperty, RuntimePropertiesGetTracksButNoCachedHandles) {
  Traced f;
  f.s.set<vorn::color::Color>(id(1), PropId{80}, 5, vorn::color::Color{0.2f, 0.4f, 0.6f, 1});
  EXPECT_TRUE(f.s.store.find(id(1), PropId{80}).has_value());
  EXPECT_TRUE(f.s.has_track(0, PropId{80}));
  for (const auto& handle : f.node().props) EXPECT_FALSE(handle.has_value());
  const auto back = *f.s.get<vorn::color::Color>(id(1), PropId{80});
  EXPECT_NEAR(back.b, 0.6f, 1e-5f);
  f.s.animate<vorn::color::Color>(id(1), PropId{80}, 5, vorn::color::Color{0, 0, 0, 1}, Spring{0.2f, 0});
  EXPECT_EQ(f.s.intents.back(), (Intent{id(1), 64, 0.2f}));
}
