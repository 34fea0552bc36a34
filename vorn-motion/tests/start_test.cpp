/*
 * Checks what starting a motion does to the motion a lane already has, and how the typed set,
 * animate and read calls report a change. Every test owns a fresh AnimationStore, and time moves
 * only when the test moves it. Results are read along two paths: the value and velocity arrays
 * hold what was last stored, while sample_lane and sample_velocity evaluate the lane's current
 * layers. Comparing the two, or sampling just before and after a start at the same time, shows
 * whether the path stays continuous. Arrays kept per track take the track index, and those kept
 * per lane take base[track].
 */
#include <cmath>

#include <gtest/gtest.h>

#include "vorn-motion/tests/store_fixture.h"

using namespace motion_test;
namespace curve = vorn_motion::curve;
namespace layer = vorn_motion::layer;

TEST(StartLane, ReplaceKeepsValueAndVelocity) {
  AnimationStore s;
  const uint32_t t = one_lane(s, 1);
  const uint32_t lane = s.base[t];
  Anim push;
  push.curve = curve::Decay{1};
  push.velocity = curve::Given{50};
  animate(s, t, 0, push);  // moving at 50 units per second
  frame(s, 0.001);
  const LaneSample before = s.sample_lane(lane, 0.001);
  // With a decay rate of 1, the speed has dropped by only about 0.05 after 0.001, which the margin
  // covers.
  EXPECT_NEAR(before.velocity, 50, 0.1);
  EXPECT_TRUE(animate(s, t, 300, spring(0.4f)));
  // Sampled at the same time as before and with no tick between, so any difference comes from the
  // start itself.
  const LaneSample after = s.sample_lane(lane, 0.001);
  // Continuous up to f32 rounding of the displacement from a target 300 away.
  EXPECT_NEAR(after.value, before.value, 300 * 1.2e-7);
  EXPECT_NEAR(after.velocity, before.velocity, 1e-3);
  EXPECT_EQ(s.target[lane], 300);
}

TEST(StartLane, InheritSkipsAnUnchangedTargetAndFromRestRestarts) {
  AnimationStore s;
  const uint32_t t = one_lane(s, 1);
  animate(s, t, 10, spring(0.4f));
  frame(s, 0.1);
  const layer::Layer running = s.layer[s.base[t]];
  // The unchanged target decides, not the curve: asking for 10 again with a 0.3 spring returns
  // false and leaves the running layer in place.
  EXPECT_FALSE(animate(s, t, 10, spring(0.3f)));
  EXPECT_EQ(s.layer[s.base[t]].start, running.start);
  Anim rest = spring(0.4f);
  rest.velocity = curve::FromRest{};
  // Starting from rest does not take that shortcut. The same target gets a new layer that keeps
  // the position but drops the velocity to 0.
  EXPECT_TRUE(animate(s, t, 10, rest));
  const LaneSample now = s.sample_lane(s.base[t], 0.1);
  EXPECT_EQ(now.velocity, 0.0f);
  EXPECT_FLOAT_EQ(now.value, s.value[s.base[t]]);
}

TEST(StartLane, AdditiveTimedLayersStackThenCollapseContinuously) {
  AnimationStore s;
  const uint32_t t = one_lane(s, 1);
  const uint32_t lane = s.base[t];
  // Counts the layers stacked beyond layer[lane] by following the linked list from extra_head
  // until NONE.
  auto extra_count = [&] {
    int n = 0;
    for (uint32_t at = s.extra_head[lane]; at != NONE; at = s.extras[at].next) ++n;
    return n;
  };
  double now = 0;
  for (int i = 1; i <= 9; ++i) {
    now += 0.01;
    frame(s, now);
    const LaneSample before = s.sample_lane(lane, now);
    // timed() leaves the layering at its default, which for this curve stacks the new motion on
    // those still running.
    EXPECT_TRUE(animate(s, t, 10.0f * i, timed(1)));
    const LaneSample after = s.sample_lane(lane, now);
    EXPECT_NEAR(after.value, before.value, 1e-4) << i;
    // One layer lives in layer[lane], so i starts leave i - 1 on the list: 0 after the first, 7
    // after the eighth. The ninth folds the stack into the main layer and empties the list,
    // without a visible jump in the value.
    EXPECT_EQ(extra_count(), i <= 8 ? i - 1 : 0) << i;
  }
  EXPECT_FALSE(s.layer[lane].resting());
  // By 2.09 every one-second motion is over, so the lane must sit exactly on the last target, 10 *
  // 9 = 90.
  frame(s, now + 2);
  EXPECT_EQ(s.value[lane], 90.0f);
}

TEST(StartLane, ReducedMotionSubstitutesByPrecisionClass) {
  AnimationStore s;
  s.reduced_motion = true;
  // The lanes differ in kind, 3 against 0, and that selects the substitute: the spring becomes a
  // 0.18 fade on kind 3 and an instant jump on kind 0. The third lane is also kind 0, but its
  // decay is kept.
  const uint32_t opacity = one_lane(s, 1, 0, 3);
  const uint32_t offset = one_lane(s, 2, 0, 0);
  const uint32_t other = one_lane(s, 3, 0, 0, 1);
  animate(s, opacity, 1, spring(0.5f));
  animate(s, offset, 40, spring(0.5f));
  Anim fling;
  fling.curve = curve::Decay{8};
  fling.velocity = curve::Given{400};
  animate(s, other, 0, fling);
  EXPECT_EQ(s.curve[s.base[opacity]], (curve::Curve{curve::Timed{0.18f, vorn_motion::easing::kEaseInOut}}));
  EXPECT_EQ(s.layer[s.base[opacity]].end, 0.18f);
  EXPECT_EQ(s.curve[s.base[offset]], curve::Curve{curve::Instant{}});
  EXPECT_TRUE(std::holds_alternative<curve::Decay>(s.curve[s.base[other]]));
  frame(s, 0.01);
  EXPECT_EQ(s.value[s.base[offset]], 40.0f);
  // At 0.01 of 0.18 the value has left 0 but is still small, so it fades and does not jump as the
  // offset does.
  EXPECT_GT(s.value[s.base[opacity]], 0.0f);
  EXPECT_LT(s.value[s.base[opacity]], 0.1f);
}

TEST(StartLane, DelayedTokenCompletesOnlyAfterTheMotionSettles) {
  AnimationStore s;
  frame(s, 1);
  const uint32_t t = one_lane(s, 1);
  // Asked at 1 with a delay of 0.25 and a length of 0.2, the motion runs from 1.25 to 1.45. The
  // frame at 1.3 falls inside it and the one at 1.5 after it.
  EXPECT_TRUE(animate(s, t, 1, timed(0.2f, 0.25f, 7)));
  // A track that is only waiting already holds a running slot.
  EXPECT_NE(s.running_slot[t], NONE);
  EXPECT_EQ(s.next_due[t], 1.25);
  frame(s, 1.3);
  EXPECT_TRUE(tokens(s).empty());
  frame(s, 1.5);
  EXPECT_EQ(tokens(s), (std::vector<Token>{{node(1), prop(0), 7, true}}));

  // A tagged request that changes nothing on a resting track completes in the same frame.
  Anim same = spring(0.3f);
  same.token = 8;
  EXPECT_FALSE(animate(s, t, 1, same));
  EXPECT_EQ(tokens(s).back(), (Token{node(1), prop(0), 8, true}));
}

TEST(StartLane, TokenOnARunningTrackReplacesTheOldOne) {
  AnimationStore s;
  const uint32_t t = one_lane(s, 1);
  animate(s, t, 1, timed(0.5f, 0, 1));
  Anim again = timed(0.5f, 0, 2);
  again.velocity = curve::Inherit{};
  again.layering = curve::Layering::Replace;
  // The target is unchanged, so no motion starts and the result is false, yet the token still
  // changes hands: 1 is reported at once as not completed, and 2 completes when the motion already
  // running ends.
  EXPECT_FALSE(animate(s, t, 1, again));
  EXPECT_EQ(tokens(s), (std::vector<Token>{{node(1), prop(0), 1, false}}));
  frame(s, 1);
  EXPECT_EQ(tokens(s).back(), (Token{node(1), prop(0), 2, true}));
}

TEST(StartLane, DecayMovesTheTargetToWhereMomentumStops) {
  AnimationStore s;
  const uint32_t t = one_lane(s, 1, 5);
  Anim fling;
  fling.curve = curve::Decay{8};
  fling.velocity = curve::Given{400};
  EXPECT_TRUE(animate(s, t, -1000, fling));
  // The requested -1000 is not used. The resting place is the start plus velocity over rate: 5 +
  // 400 / 8 = 55.
  EXPECT_EQ(s.target[s.base[t]], 55.0f);
  frame(s, 5);
  EXPECT_EQ(s.value[s.base[t]], 55.0f);
}

TEST(StartLane, AddWithNothingToMoveOnlyRecordsTheCurve) {
  AnimationStore s;
  const uint32_t t = one_lane(s, 1, 3);
  const uint32_t lane = s.base[t];
  // The lane already rests on 3 and is asked to go to 3, so there is no distance to cover and no
  // layer is added.
  s.start_lane(lane, curve::Timed{0.3f, {}}, curve::Layering::Add, false, 0, 3, 0, 1e-3f, 1e-2f);
  EXPECT_TRUE(s.layer[lane].resting());
  EXPECT_EQ(s.extra_head[lane], NONE);
  EXPECT_EQ(s.target[lane], 3.0f);
  EXPECT_TRUE(std::holds_alternative<curve::Timed>(s.curve[lane]));
}

TEST(TypedAccess, SetChangedOnlyWhenNotAlreadyResting) {
  AnimationStore s;
  const Changed first = set_changed<float>(s, node(1), prop(0), 3, 0.5f);
  EXPECT_TRUE(first.changed);
  // The tick clears the entry left by the first set, so the empty touched list below proves that
  // the repeated set added none.
  s.tick();
  const Changed second = set_changed<float>(s, node(1), prop(0), 3, 0.5f);
  EXPECT_FALSE(second.changed);
  EXPECT_EQ(second.track, first.track);
  EXPECT_TRUE(s.touched.empty());
  EXPECT_FALSE(set_changed<float>(s, node(1), prop(0), 3, 0.5f).changed);
  // NaN never compares equal to itself, so setting it counts as a change even when the lane
  // already holds it.
  EXPECT_TRUE(set_changed<float>(s, node(2), prop(0), 3, NAN).changed);
  EXPECT_TRUE(set_changed<float>(s, node(2), prop(0), 3, NAN).changed);
  set_changed<float>(s, node(3), prop(0), 3, 0.0f);
  // Zero and negative zero compare equal, so this is no change.
  EXPECT_FALSE(set_changed<float>(s, node(3), prop(0), 3, -0.0f).changed);

  // A running track is never at rest, even on the value it has reached.
  animate_changed(s, node(1), prop(0), 3, timed(1), 1.0f);
  frame(s, 0.5);
  // Halfway from 0.5 to 1 the track reads 0.75. Setting that same number still counts as a change,
  // because it stops the motion.
  EXPECT_TRUE(set_changed<float>(s, node(1), prop(0), 3, *get<float>(s, node(1), prop(0))).changed);
  EXPECT_FALSE(is_animating(s, node(1), prop(0)));

  // A scheduled start that is not due yet is cancelled by setting.
  animate_changed(s, node(1), prop(0), 3, timed(0.2f, 0.3f), 1.0f);
  // While the start waits, the value stays at 0.75 but the target already answers with the
  // scheduled 1.
  EXPECT_EQ(get<float>(s, node(1), prop(0)), 0.75f);
  EXPECT_EQ(target<float>(s, node(1), prop(0)), 1.0f);
  EXPECT_TRUE(set_changed<float>(s, node(1), prop(0), 3, 0.75f).changed);
  EXPECT_EQ(target<float>(s, node(1), prop(0)), 0.75f);
}

TEST(TypedAccess, AnimateChangedAndReads) {
  AnimationStore s;
  using vorn_motion::value::Vec2;
  // Animating a track that does not exist yet creates it resting on the target: there is no
  // earlier value to move from.
  const Changed created = animate_changed(s, node(1), prop(0), 3, spring(0.3f), 1.0f);
  EXPECT_TRUE(created.changed);
  EXPECT_FALSE(is_animating(s, node(1), prop(0)));
  EXPECT_EQ(get<float>(s, node(1), prop(0)), 1.0f);
  EXPECT_TRUE(animate_changed(s, node(1), prop(0), 3, spring(0.3f), 0.0f).changed);
  EXPECT_FALSE(animate_changed(s, node(1), prop(0), 3, spring(0.3f), 0.0f).changed);
  EXPECT_FALSE(get<float>(s, node(9), prop(0)).has_value());

  set_changed<Vec2>(s, node(2), prop(2), 0, Vec2{0, 0});
  const float to[2] = {100, 50};
  s.animate_raw(*s.find(node(2), prop(2)), to, 2, spring(0.4f));
  EXPECT_EQ(velocity<Vec2>(s, node(2), prop(2)), (Vec2{0, 0}));  // the last tick's
  frame(s, 0.1);
  const Vec2 ticked = *velocity<Vec2>(s, node(2), prop(2));
  EXPECT_GT(ticked.x, 0);
  EXPECT_EQ(sample_velocity<Vec2>(s, node(2), prop(2)), ticked);
  Anim stop = spring(0.4f);
  stop.velocity = curve::FromRest{};
  s.animate_raw(*s.find(node(2), prop(2)), to, 2, stop);
  // The restart from rest changed the layer but no tick has followed, so the stored velocity is
  // still the old one while sampling already gives 0.
  EXPECT_EQ(velocity<Vec2>(s, node(2), prop(2)), ticked);
  EXPECT_EQ(sample_velocity<Vec2>(s, node(2), prop(2)), (Vec2{0, 0}));
  EXPECT_EQ(target<Vec2>(s, node(2), prop(2)), (Vec2{100, 50}));

  EXPECT_FALSE(is_node_animating(s, node(7)));
  EXPECT_TRUE(is_node_animating(s, node(2)));
  EXPECT_TRUE(is_node_animating(s, node(1)));
}

TEST(TypedAccess, RemoveNodeFreesTracksAndReleasesSharedClocksLast) {
  AnimationStore s;
  s.set_node_time_scale(node(1), 0.5f);
  s.set_node_time_scale(node(2), 0.5f);
  set_changed<float>(s, node(1), prop(0), 3, 1.0f);
  set_changed<float>(s, node(1), prop(3), 1, 1.0f);
  set_changed<float>(s, node(2), prop(0), 3, 1.0f);
  // Both nodes run at 0.5 and share one clock. Its index is read here, before the removals drop
  // the nodes' entries.
  const uint32_t shared = s.node_clock.at(node(1));
  remove_node(s, node(1));
  EXPECT_FALSE(s.find(node(1), prop(0)).has_value());
  EXPECT_FALSE(s.find(node(1), prop(3)).has_value());
  EXPECT_EQ(s.free_tracks.size(), 2u);
  // Node 2 still uses the clock, so removing node 1 frees its two tracks only; the clock is
  // released with its last user.
  EXPECT_TRUE(s.free_clocks.empty());
  remove_node(s, node(2));
  EXPECT_EQ(s.free_clocks, std::vector<uint32_t>{shared});
  remove_node(s, node(3));  // absent: nothing happens
}
