// Presented geometry: snapping, the presence mix, flags, rest targets, wipes and the exact
// readouts with velocities.
#include <cmath>

#include <gtest/gtest.h>

#include "vorn-motion/tests/scene_fixture.h"

using namespace scene_test;

TEST(Geometry, SnapsToASixtyFourthOfADevicePixelHalfAwayFromZero) {
  struct Case {
    float v, scale, snapped;
  };
  // The grid step is 1 / (64 * scale). At scale 2, 10.3 * 128 = 1318.4 rounds to 1318, which is
  // 10.296875. The inputs of half a step show that ties go away from zero on both sides.
  const Case cases[] = {
      {10.3f, 2, 10.296875f},        {-0.3f, 2, -0.296875f},   {0.5f / 128, 2, 1.0f / 128},
      {-0.5f / 128, 2, -1.0f / 128}, {10.3f, 1, 10.296875f},   {0.5f / 64, 1, 1.0f / 64},
  };
  // The wanted values are whole multiples of a power of two, so floats hold them exactly and no
  // tolerance is needed.
  for (const Case& c : cases) EXPECT_EQ(snap(c.v, c.scale), c.snapped) << c.v << " at " << c.scale;
  // NaN has to come out as NaN and not as some valid position.
  EXPECT_TRUE(std::isnan(snap(std::nanf(""), 2)));

  Scene s;
  s.insert_delayed(id(1), laid({10.3f, -0.3f, 20, 10}), false, 0);
  const Presented p = *record_of(step(s, 0), id(1));
  EXPECT_EQ(p.rect, (Rect{10.296875f, -0.296875f, 20, 10}));
  // The world rectangle is the snapped one, so it equals what the record shows.
  EXPECT_EQ(*s.world(id(1)), p.rect);
  // Far edges are snapped on their own: 10.3 + 20.2 = 30.5 lands on 30.5, so the width is 20.203125.
  s.land_frame(id(1), {10.3f, 0, 20.2f, 10});
  s.present();
  EXPECT_FLOAT_EQ(s.frame_list.back().rect.width, 30.5f - 10.296875f);
}

TEST(Geometry, PresenceMixesHiddenAndShownStyles) {
  Scene s;
  Transition t = fade();
  t.enter.scale = 0.9f;
  NodeInsert insert = laid({0, 0, 10, 10}, std::nullopt, t);
  insert.opacity = 0.8f;
  s.insert_delayed(id(1), insert, true, 0);
  // Presence 0.5 is halfway from hidden to shown. The opacity is 0.5 times the node's own 0.8, so
  // 0.4, and the scale lies midway between 0.9 and 1, so 0.95.
  s.set<float>(id(1), kPresence, 7, 0.5f);
  const Presented p = *record_of(step(s, 0), id(1));
  EXPECT_FLOAT_EQ(p.opacity, 0.4f);
  EXPECT_FLOAT_EQ(p.scale_x, 0.95f);
  EXPECT_EQ(p.scale_y, p.scale_x);
  EXPECT_FLOAT_EQ(p.anchor.x, 5);  // the centre of the node
  EXPECT_EQ(p.phase, Phase::Entering);
  EXPECT_TRUE(p.active);
}

TEST(Geometry, BlurBelowASixtyFourthIsDropped) {
  Scene s;
  s.insert_delayed(id(1), laid({}), false, 0);
  s.insert_delayed(id(2), laid({}), false, 0);
  // 0.01 is below 1/64 = 0.015625, so the blur becomes exactly 0 and its flag stays clear. The
  // flag and the value have to agree.
  s.set<float>(id(1), kBlur, 4, 0.01f);
  s.set<float>(id(2), kBlur, 4, 0.5f);
  const SceneFrame f = step(s, 0);
  EXPECT_EQ(record_of(f, id(1))->blur, 0.0f);
  EXPECT_EQ(record_of(f, id(1))->flags & kHasBlur, 0u);
  EXPECT_EQ(record_of(f, id(2))->blur, 0.5f);
  EXPECT_NE(record_of(f, id(2))->flags & kHasBlur, 0u);
}

TEST(Geometry, AChildOfAMovingParentInheritsItsMotionAndKnowsWhereItWillRest) {
  Scene s;
  s.insert_delayed(id(1), laid({0, 0, 100, 100}), false, 0);
  s.insert_delayed(id(2), laid({10, 10, 20, 20}, 1), false, 0);
  s.insert_delayed(id(3), laid({0, 0, 10, 10}), false, 0);
  step(s, 0);
  s.set_frame_drawn(id(1), {50, 0, 100, 100}, springs(0.3f));
  s.set<float>(id(3), kOpacity, 3, 0.5f);
  const SceneFrame f = step(s, 0.1);

  const Presented parent = *record_of(f, id(1));
  // The parent's own kinds must reappear as the child's inherited kinds, which sit in another bit
  // field of the same flags word.
  EXPECT_EQ((parent.flags >> kOwnKindsShift) & 0xFF, 3u);
  EXPECT_NE(parent.flags & kChangedItself, 0u);
  const Presented child = *record_of(f, id(2));
  // Both bits are masked out and compared together, so this also proves that the child did not
  // change by itself.
  EXPECT_EQ(child.flags & (kChangedItself | kParentChanged), kParentChanged);
  EXPECT_EQ((child.flags >> kInheritedKindsShift) & 0xFF, 3u);
  EXPECT_EQ(child.rect.x, parent.rect.x + 10);
  const Presented still = *record_of(f, id(3));
  // Comparing the whole word shows that no kind bits and no parent bit are set.
  EXPECT_EQ(still.flags, kChangedItself);  // set by itself, nothing running

  // The child has no animation of its own, yet it will rest at 50 + 10 = 60 because its parent is
  // on the way to 50.
  EXPECT_EQ(*s.rest(id(2)), (Rect{60, 10, 20, 20}));
  EXPECT_EQ(*s.rest(id(1)), (Rect{50, 0, 100, 100}));
  EXPECT_EQ(s.world(id(2))->x, child.rect.x);
  EXPECT_FALSE(s.rest(id(3)).has_value());  // at rest: none
  // By 1.5 s the 0.3 s spring has settled. The rest target is then gone, and the world rectangle
  // equals the target exactly, not just nearly.
  run(s, 0.11, 1.5);
  EXPECT_FALSE(s.rest(id(2)).has_value());
  EXPECT_EQ(*s.world(id(2)), (Rect{60, 10, 20, 20}));
}

TEST(Geometry, AWipeCutsInFromItsEdgeWithItsFeather) {
  Scene s;
  Transition t;
  t.enter.wipe = 1;
  t.enter.wipe_feather = 10;
  t.enter_spring = Spring{0.3f, 0};
  s.insert_delayed(id(1), laid({0, 0, 200, 40}, std::nullopt, t), true, 0);
  s.set<float>(id(1), kPresence, 7, 0.5f);
  const Presented p = *record_of(step(s, 0), id(1));
  // Wipe 1 cuts from the left, the first inset. At presence 0.5 half of the width of 200 is still
  // hidden, so the inset is 100, and the feather appears on that edge alone.
  EXPECT_EQ(p.mask.insets, (std::array<float, 4>{100, 0, 0, 0}));
  EXPECT_EQ(p.mask.feathers, (std::array<float, 4>{10, 0, 0, 0}));
  EXPECT_NE(p.flags & kHasMask, 0u);
  EXPECT_FALSE(Mask::is_none(p.mask));
  EXPECT_TRUE(Mask::is_none(Mask{}));
}

TEST(Geometry, ExitingNodesAreInactiveOnlyWhenTheirTransitionSaysSo) {
  for (const bool inert : {false, true}) {
    Scene s;
    Transition t = fade();
    t.inert_on_exit = inert;
    s.insert_delayed(id(1), laid({0, 0, 10, 10}, std::nullopt, t), false, 0);
    step(s, 0);
    // Removal starts the exit and does not drop the node at once, so the step 0.05 s later still
    // finds its record.
    s.remove(id(1));
    const Presented p = *record_of(step(s, 0.05), id(1));
    EXPECT_EQ(p.phase, Phase::Exiting);
    EXPECT_EQ(p.active, !inert);
  }
}

// The exact readouts agree with their own derivatives, through a moving parent, an animated
// offset and a presence shift that scales with a growing node.
TEST(Geometry, ExactReadoutsCarryTheirVelocities) {
  Scene s;
  s.insert_delayed(id(1), laid({0, 0, 100, 100}), false, 0);
  Transition t = fade(0.5f);
  // The shift is a fraction of the node's size, and the width is on its way from 40 to 90. The
  // fully hidden shift therefore grows from 8 to 18 points while presence reduces its share, and
  // the velocity has to include both changes.
  t.enter.shift = {0.2f, 0};
  t.enter.offset = {0, 12};
  s.insert_delayed(id(2), laid({10, 10, 40, 20}, 1, t), true, 0);
  s.set_frame_drawn(id(1), {80, 30, 100, 100}, springs(0.6f));
  s.animate<Vec2>(id(1), kOffset, 0, Vec2{5, -5}, Spring{0.4f, 0});
  s.set_frame_drawn(id(2), {10, 10, 90, 20}, springs(0.5f));
  step(s, 0.0);
  const uint32_t child = *s.slot(id(2));
  // Moves the scene clock and reads both duals at that one time. The clock stays where the last
  // call put it.
  auto at = [&](double t) {
    s.set_time(t);
    return std::pair{s.origin_dual(child), s.world_dual(child)};
  };
  const double h = 1e-3;
  for (const double t : {0.05, 0.12, 0.3}) {
    const auto [o, w] = at(t);
    const auto [o_before, w_before] = at(t - h);
    const auto [o_after, w_after] = at(t + h);
    // The reference is a central difference, the change from t - h to t + h divided by 2h. The
    // tolerance leaves room for its error.
    EXPECT_NEAR(o.x.velocity, (o_after.x.value - o_before.x.value) / (2 * h), 2.0) << t;
    EXPECT_NEAR(o.y.velocity, (o_after.y.value - o_before.y.value) / (2 * h), 2.0) << t;
    for (size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(w.edges[i].velocity, (w_after.edges[i].value - w_before.edges[i].value) / (2 * h), 2.0) << t;
    // Without this check a node standing still would pass, with zero on both sides.
    EXPECT_GT(std::fabs(o.x.velocity), 10.0f);  // really moving
    // The last call of `at` left the clock at t + h, so it goes back to t before the edges are
    // compared.
    s.set_time(t);
    const ExactEdges e = s.exact_world(child);
    EXPECT_EQ(e.edges[2], w.edges[2].value);
  }
}

TEST(Geometry, SamplingErrorIsTheSnappingErrorInDevicePixels) {
  Scene s;
  s.insert_delayed(id(1), laid({10.3f, 0, 20, 10}), false, 0);
  step(s, 0);
  SamplingError e = s.sampling_error();
  EXPECT_EQ(e.count, 4u);
  // 10.3 snaps to 10.296875, which is off by 0.003125 points or 0.00625 device pixels at scale 2.
  EXPECT_NEAR(e.largest, (10.3f - 10.296875f) * 2, 1e-5f);

  for (uint64_t n = 2; n < 12; ++n) {
    // The fractional factors here and in the offset put most positions between grid steps, so
    // snapping has something to round.
    s.insert_delayed(id(n), laid({float(n), float(n) * 1.7f, 30, 30}, 1, fade()), true, 0);
    s.animate<Vec2>(id(n), kOffset, 0, Vec2{float(n) * 3.1f, 0}, Spring{0.5f, 0.2f});
  }
  for (const double t : {0.016, 0.033, 0.071}) {
    step(s, t);
    e = s.sampling_error();
    // Four values are counted per node, so 11 nodes give 44.
    EXPECT_EQ(e.count, 44u);
    EXPECT_LE(e.largest, 1.0f / 128 + 1e-4f) << t;  // half a sixty-fourth of a device pixel
  }
}
