// Layout travel: frame animations to new layouts, flights, matched geometry and trailing riders.
#include <cmath>

#include <gtest/gtest.h>

#include "vorn-motion/tests/scene_fixture.h"

using namespace scene_test;
namespace store = vorn_motion::store;
namespace curve = vorn_motion::curve;

namespace {

// The final true asks for a flight. With false in that place, as in the size curve cases below,
// the frame itself is animated.
LayoutAnim flight(float x_seconds, float y_seconds) {
  return {spring_anim(x_seconds), spring_anim(y_seconds), std::nullopt, true};
}

// Gives the stored lanes, which are edges in the order left, top, right, bottom, not a width and
// height: the rectangle {70, 0, 100, 50} reads as {70, 0, 170, 50}. The node must exist and have a
// frame value.
std::array<float, 4> frame_lanes(const Scene& s, uint64_t n) {
  const auto v = *s.values(*s.slot(id(n)), kFrame);
  return {v[0], v[1], v[2], v[3]};
}

}  // namespace

TEST(Travel, WidthLeadsShortensOnlyASpringX) {
  LayoutAnim a = springs(0.5f);
  // A spring of 0.5 s becomes one of 0.39 s. The product is written out because the comparison is
  // exact.
  EXPECT_EQ(std::get<Spring>(a.width_leads().x.curve).duration, 0.5f * 0.78f);
  EXPECT_EQ(a.width_leads().y, a.y);
  a.x.curve = curve::Timed{0.5f, vorn_motion::easing::Linear{}};
  EXPECT_EQ(a.width_leads(), a);
  EXPECT_EQ(LayoutAnim::instant().width_leads(), LayoutAnim::instant());
  EXPECT_TRUE(LayoutAnim::instant().is_instant());
  EXPECT_FALSE(a.is_instant());
}

TEST(Travel, SizeCurvesDriveTheFarEdges) {
  // Near edges follow x and y, far edges the width and height curves.
  const struct {
    Rect to;
    LayoutAnim anim;
    std::array<bool, 4> moving;  // per edge lane, a tenth of a second in
  } cases[] = {
      {{0, 0, 200, 50}, {Anim{}, Anim{}, std::nullopt, false, LayoutAnim::Sizes{spring_anim(0.3f), Anim{}}},
       {false, false, true, false}},
      {{0, 0, 100, 90}, {Anim{}, Anim{}, std::nullopt, false, LayoutAnim::Sizes{Anim{}, spring_anim(0.3f)}},
       {false, false, false, true}},
      {{40, 0, 200, 50},
       {spring_anim(0.3f), Anim{}, std::nullopt, false, LayoutAnim::Sizes{Anim{}, Anim{}}},
       {true, false, false, false}},
  };
  // In the last case the left edge springs from 0 to 40 while the right edge goes at once from 100
  // to 240, so the box is wider than its target until the left edge arrives.
  for (const auto& c : cases) {
    Scene s;
    s.insert_delayed(id(1), laid({0, 0, 100, 50}), false, 0);
    step(s, 0);
    // One animated curve is enough to make the whole animation not instant, even if it is just a
    // size curve, as in the first two cases.
    EXPECT_FALSE(c.anim.is_instant());
    s.set_frame_drawn(id(1), c.to, c.anim);
    step(s, 0.1);
    const auto lanes = frame_lanes(s, 1);
    std::array<float, 4> target{};
    // The target goes through the same lane conversion as the stored frame, so edges are compared
    // with edges.
    vorn_motion::value::Animatable<Rect>::write_lanes(c.to, target);
    // The comparison is exact on purpose: an edge with an instant curve must be on its target, not
    // merely near it.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(lanes[i] != target[i], c.moving[i]) << "lane " << i;
  }
  LayoutAnim instant_sizes;
  instant_sizes.sizes = LayoutAnim::Sizes{};
  EXPECT_TRUE(instant_sizes.is_instant());
}

TEST(Travel, SetFrameDrawnAnimatesSnapsAndIgnoresItsOwnRest) {
  Scene s;
  s.insert_delayed(id(1), laid({0, 0, 100, 50}), false, 0);
  step(s, 0);
  // Asking for the frame the node already rests at must cost nothing: it is not marked dirty and
  // no animation track is made.
  s.set_frame_drawn(id(1), {0, 0, 100, 50}, springs(0.3f));
  EXPECT_FALSE(s.nodes[0].dirty);
  EXPECT_FALSE(s.store.find(id(1), kFrame).has_value());

  s.set_frame_drawn(id(1), {40, 0, 100, 50}, springs(0.3f));
  EXPECT_EQ(frame_lanes(s, 1), (std::array<float, 4>{0, 0, 100, 50}));  // from where it was drawn
  step(s, 0.1);
  const float mid = frame_lanes(s, 1)[0];
  EXPECT_GT(mid, 0.0f);
  EXPECT_LT(mid, 40.0f);

  // An instant change in mid-motion ends the animation and moves the lanes without waiting for a
  // step. The new rest is kept as a rectangle, while the lanes hold edges.
  s.set_frame_drawn(id(1), {70, 0, 100, 50}, LayoutAnim::instant());
  EXPECT_FALSE(store::is_animating(s.store, id(1), kFrame));
  EXPECT_EQ(frame_lanes(s, 1), (std::array<float, 4>{70, 0, 170, 50}));
  EXPECT_EQ(s.nodes[0].rest, (Rect{70, 0, 100, 50}));
}

TEST(Travel, OneCurveForEveryEdgeMovesThemAsSeparateStartsWould) {
  // Four edges on one curve start in one go; size curves equal to it start edge by edge. Both
  // retarget a frame already in motion, which carries its speed into the new motion.
  LayoutAnim by_edge = springs(0.3f);
  by_edge.sizes = LayoutAnim::Sizes{spring_anim(0.3f), spring_anim(0.3f)};
  Scene one, four;
  // Both scenes go through the same first motion to 0.1 s, so the two retargets below start from
  // equal positions and speeds.
  for (Scene* s : {&one, &four}) {
    s->insert_delayed(id(1), laid({0, 0, 100, 50}), false, 0);
    step(*s, 0);
    s->set_frame_drawn(id(1), {40, 10, 100, 50}, springs(0.3f));
    step(*s, 0.1);
  }
  one.set_frame_drawn(id(1), {-20, 60, 80, 30}, springs(0.3f));
  four.set_frame_drawn(id(1), {-20, 60, 80, 30}, by_edge);
  for (const double t : {0.15, 0.3, 0.6}) {
    step(one, t);
    step(four, t);
    const auto a = *one.sample(one.store.id_of(*one.store.find(id(1), kFrame)));
    const auto b = *four.sample(four.store.id_of(*four.store.find(id(1), kFrame)));
    // Values and speeds must match exactly, not within a tolerance, at each of the three times.
    EXPECT_EQ(a.values, b.values) << "at " << t;
    EXPECT_EQ(a.velocities, b.velocities) << "at " << t;
  }
}

TEST(Travel, SameTargetGuardLeavesARunningFrameAlone) {
  Scene s;
  s.insert_delayed(id(1), laid({0, 0, 100, 50}), false, 0);
  s.set_frame_drawn(id(1), {40, 0, 100, 50}, springs(0.3f));
  step(s, 0.1);
  s.same_target_guard = true;
  // The new x is within the guard's tolerance of the running target, so the call is dropped, even
  // though its instant animation would otherwise end the motion. With the guard off, the same kind
  // of call does end it.
  s.set_frame_drawn(id(1), {40.0005f, 0, 100, 50}, LayoutAnim::instant());
  EXPECT_TRUE(store::is_animating(s.store, id(1), kFrame));
  s.same_target_guard = false;
  s.set_frame_drawn(id(1), {40, 0, 100, 50}, LayoutAnim::instant());
  EXPECT_FALSE(store::is_animating(s.store, id(1), kFrame));
}

TEST(Travel, SplitEdgesStretchTowardTheWayTheNodeMoves) {
  Scene s;
  s.insert_delayed(id(1), laid({0, 0, 100, 50}), false, 0);
  LayoutAnim stretch = springs(0.3f);
  // The first curve goes to the edge in front and the second to the one behind. The node moves
  // right, so its right edge takes the 0.2 s spring.
  stretch.edges = LayoutAnim::Edges{spring_anim(0.2f), spring_anim(0.4f)};
  s.set_frame_drawn(id(1), {100, 0, 100, 50}, stretch);
  step(s, 0);
  bool stretched = false;
  for (double t = 0.02; t < 0.3; t += 0.02) {
    step(s, t);
    const auto e = frame_lanes(s, 1);
    // Compares distance covered: the right edge started at 100 and the left at 0.
    EXPECT_GE(e[2] - 100, e[0] - 0.01f) << t;  // the right edge leads
    // The box is 100 wide at both ends of the move, so a width above 110 can only come from the
    // edges running apart.
    stretched = stretched || e[2] - e[0] > 110;
  }
  EXPECT_TRUE(stretched);
  const uint32_t track = *s.store.find(id(1), kFrame);
  const uint32_t base = s.store.base[track];
  // A track's lanes lie side by side from its base, each with its own end time: base is the left
  // edge, base + 2 the right.
  EXPECT_LT(s.store.layer[base + 2].end, s.store.layer[base].end);  // and arrives first
}

TEST(Travel, AFlightCrossesInWorldCoordinatesAndLands) {
  Scene s;
  s.insert_delayed(id(1), laid({0, 0, 300, 300}), false, 0);
  s.insert_delayed(id(2), laid({200, 200, 50, 50}), false, 0);
  s.insert_delayed(id(3), laid({20, 20, 40, 40}, 1), false, 0);
  step(s, 0);
  // The start rectangle is in world coordinates. The parent sits at 0, 0, so the node's own place,
  // {20, 20, 40, 40}, reads the same in both systems.
  s.launch(id(3), {210, 210, 40, 40}, flight(0.3f, 0.3f));
  EXPECT_EQ(s.phase(id(3))->first, Phase::Present);
  const Presented start = *record_of(step(s, 0.0), id(3));
  EXPECT_EQ(start.rect, (Rect{210, 210, 40, 40}));
  EXPECT_EQ((start.flags >> kOwnKindsShift) & 3u, 3u);
  ASSERT_EQ(s.paths.size(), 1u);
  const Presented mid = *record_of(step(s, 0.1), id(3));
  EXPECT_LT(mid.rect.x, 210.0f);
  EXPECT_GT(mid.rect.x, 20.0f);
  run(s, 0.11, 1.5);
  // Landing must leave nothing behind: the path, the travel track and the travel property all have
  // to go, and the node rests at its layout frame.
  EXPECT_TRUE(s.paths.empty());
  EXPECT_FALSE(s.store.find(id(3), kTravel).has_value());
  EXPECT_FALSE(s.nodes[*s.slot(id(3))].props[kTravel.value].has_value());
  EXPECT_EQ(*s.world(id(3)), (Rect{20, 20, 40, 40}));
  EXPECT_TRUE(s.is_resting_at(id(3), {20, 20, 40, 40}));
}

TEST(Travel, AnInterruptedFlightContinuesWithoutAJump) {
  Scene s;
  s.insert_delayed(id(1), laid({10, 10, 300, 300}), false, 0);
  s.insert_delayed(id(2), laid({20, 20, 40, 40}, 1), false, 0);
  step(s, 0);
  // Layout frames are relative to the parent at 10, 10, so this flight heads for 210, 160 in the
  // world, and the later target {100, 250} ends at 110, 260.
  s.set_frame_drawn(id(2), {200, 150, 60, 40}, flight(0.4f, 0.4f));
  step(s, 0.1);
  const uint32_t slot = *s.slot(id(2));
  // Taken before the retarget, because the unrounded edges and speeds at this moment are what the
  // new motion has to start from.
  const ExactEdges before = s.exact_world(slot);
  const Rect drawn = s.frame_list.back().rect;

  s.set_frame_drawn(id(2), {100, 250, 40, 40}, springs(0.3f));
  EXPECT_FALSE(s.nodes[slot].path.has_value());
  const ExactEdges after = s.exact_world(slot);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(after.edges[i], before.edges[i], 1e-3f) << i;
    EXPECT_NEAR(after.velocities[i], before.velocities[i], 0.5f) << i;  // the speed carries on
  }
  // Presents again without advancing time, so any shift between the two drawn rectangles would
  // come from the retarget itself.
  s.present();
  const Rect now = s.frame_list.back().rect;
  EXPECT_NEAR(now.x, drawn.x, 1.0f / 64);
  EXPECT_NEAR(now.y, drawn.y, 1.0f / 64);
  run(s, 0.11, 2.0);
  EXPECT_EQ(*s.world(id(2)), (Rect{110, 260, 40, 40}));
}

TEST(Travel, PathLeadWaitsForTheSizeToArrive) {
  Scene s;
  s.insert_delayed(id(1), laid({100, 200, 100, 40}), false, 0);
  step(s, 0);
  // The width grows from 50 to 100 on the short x spring, while y takes ten times as long. At 0.02
  // s the size is still changing and there is no lead; by 0.5 s just the vertical way is left.
  s.launch(id(1), {0, 0, 50, 40}, flight(0.1f, 1.0f));
  step(s, 0.02);
  EXPECT_FALSE(s.path_lead(id(1)).has_value());
  step(s, 0.5);
  const auto lead = s.path_lead(id(1));
  ASSERT_TRUE(lead.has_value());
  EXPECT_NEAR(lead->dx, 0, 0.01f);
  EXPECT_LT(lead->dy, -1.0f);  // still above its place, closing in
  EXPECT_GT(lead->dvy, 0.0f);
  Scene plain;
  plain.insert_delayed(id(1), laid({}), false, 0);
  EXPECT_FALSE(plain.path_lead(id(1)).has_value());
}

TEST(Travel, MatchedGeometryStartsFromTheOldNodesLook) {
  Scene s;
  NodeInsert card = laid({0, 0, 200, 100});
  card.radius = Corners{{12, 12, 12, 12}};
  card.fill = Color{0, 0, 1, 1};
  NodeInsert square = laid({300, 300, 100, 100});
  square.fill = Color{1, 0, 0, 1};
  s.insert_delayed(id(1), card, false, 0);
  s.insert_delayed(id(2), square, false, 0);
  step(s, 0);

  // The old node goes away at once and the new one starts with its rectangle, radii and fill. The
  // offset moves the starting rectangle from x 0 to x 5.
  s.match_geometry_offset(id(1), id(2), flight(0.3f, 0.3f), {5, 0});
  EXPECT_FALSE(s.contains(id(1)));
  const SceneFrame first = step(s, 0);
  EXPECT_FALSE(record_of(first, id(1)).has_value());
  ASSERT_EQ(first.removed.size(), 1u);
  const Presented p = *record_of(first, id(2));
  EXPECT_EQ(p.rect, (Rect{5, 0, 200, 100}));
  EXPECT_EQ(p.radii, (std::array<float, 4>{12, 12, 12, 12}));
  // Colors get a small tolerance, unlike the rectangle and radii, because they are converted to
  // other lanes for blending and back.
  EXPECT_NEAR(p.fill.b, 1, 1e-4f);
  EXPECT_NEAR(p.fill.r, 0, 1e-4f);

  run(s, 0.01, 1.5);
  const Presented end = *s.presented(id(2));
  EXPECT_EQ(end.rect, (Rect{300, 300, 100, 100}));
  EXPECT_EQ(end.radii, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_NEAR(end.fill.r, 1, 1e-4f);
  EXPECT_NEAR(end.fill.b, 0, 1e-4f);
}

TEST(Travel, TrailingRidersStayGluedWhileTheParentGrows) {
  Scene s;
  s.insert_delayed(id(1), laid({10, 0, 100, 50}), false, 0);
  s.insert_delayed(id(2), laid({80, 10, 10, 10}, 1), false, 0);
  s.set_ride_trailing(id(2), true);
  step(s, 0);
  s.set_frame_drawn(id(1), {10, 0, 150, 50}, springs(0.4f));
  bool grew = false;
  for (double t = 0; t < 1.0; t += 1.0 / 60.0) {
    step(s, t);
    const Rect parent = *s.world(id(1)), child = *s.world(id(2));
    // The parent's right edge starts at 110 and the child's at 100, so the gap to hold is 10. When
    // the parent has grown by 50 the child has moved by 50 too, from 90 to 140.
    EXPECT_NEAR((parent.x + parent.width) - (child.x + child.width), 10, 1.0f / 64) << t;
    // Without this a parent that jumped straight to its final width would pass the gap check too.
    grew = grew || (parent.width > 110 && parent.width < 140);
  }
  EXPECT_TRUE(grew);
  EXPECT_EQ(*s.world(id(2)), (Rect{140, 10, 10, 10}));
}

TEST(Travel, ReducedMotionAnimatesTheFrameInsteadOfFlying) {
  Scene s;
  s.set_reduced_motion(true);
  s.insert_delayed(id(1), laid({0, 0, 50, 50}), false, 0);
  step(s, 0);
  s.launch(id(1), {200, 200, 50, 50}, flight(0.3f, 0.3f));
  EXPECT_TRUE(s.paths.empty());
  s.set_frame_drawn(id(1), {100, 0, 50, 50}, flight(0.3f, 0.3f));
  EXPECT_TRUE(s.paths.empty());
  // The flight is turned into a plain frame change. It has a track in the store, but one that is
  // already at its target by the next step.
  ASSERT_TRUE(s.store.find(id(1), kFrame).has_value());
  step(s, 0.01);
  EXPECT_EQ(*s.world(id(1)), (Rect{100, 0, 50, 50}));  // layout motion is instant here
}
