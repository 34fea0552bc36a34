#include <bit>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "vorn-motion/src/store/node_tracks.h"
#include "vorn-motion/tests/store_fixture.h"

using namespace motion_test;

TEST(AnimationStore, FreedSlotsAndLanesAreReusedWithANewGeneration) {
  AnimationStore s;
  const float four[4] = {1, 2, 3, 4};
  const uint32_t a = s.ensure(node(1), prop(1), 0, four, 4);
  const uint32_t b = one_lane(s, 2);
  const TrackId old = s.id_of(a);
  const uint32_t old_base = s.base[a];
  s.unlink_node(node(1), a);
  s.free_track(a);
  EXPECT_FALSE(s.values_of(old.index, old.generation).has_value());
  EXPECT_FALSE(s.find(node(1), prop(1)).has_value());
  const uint32_t c = s.ensure(node(3), prop(1), 0, four, 4);
  EXPECT_EQ(c, a);
  EXPECT_EQ(s.base[c], old_base);
  EXPECT_EQ(s.meta[c].generation, old.generation + 1);
  EXPECT_FALSE(s.valid(old));
  EXPECT_TRUE(s.valid(s.id_of(b)));
  EXPECT_EQ(s.value.size(), 5u);  // nothing grew
}

TEST(AnimationStore, NodeTracksAnswersAsFindDoes) {
  // Own ids, paint ids at both ends of their range and custom ids on either side of it, on two
  // nodes, with one track freed: the snapshot agrees with `find` for every id.
  AnimationStore s;
  for (const uint16_t p : {0, 1, 11, 31, 40, 63, 64, 80, 95, 96, 300}) one_lane(s, 1, 0, 9, p);
  one_lane(s, 2, 0, 9, 5);
  const uint32_t freed = *s.find(node(1), prop(80));
  s.unlink_node(node(1), freed);
  s.free_track(freed);
  for (const uint64_t n : {1, 2, 3}) {
    const NodeTracks held(s, node(n));
    for (uint16_t p = 0; p < 320; ++p)
      EXPECT_EQ(held.has(prop(p)), s.find(node(n), prop(p)).has_value()) << "node " << n << ", prop " << p;
  }
}

TEST(AnimationStore, SetRawRestsAndIsReportedOnceAsTouched) {
  AnimationStore s;
  const uint32_t t = one_lane(s, 1);
  animate(s, t, 10, timed(1));
  frame(s, 0.5);
  EXPECT_FLOAT_EQ(s.value[s.base[t]], 5);
  const float at[1] = {7};
  s.set_raw(t, at);
  EXPECT_EQ(s.running_slot[t], NONE);
  EXPECT_EQ(s.value[s.base[t]], 7);
  EXPECT_EQ(s.target[s.base[t]], 7);
  frame(s, 0.6);
  ASSERT_EQ(s.touched_last.size(), 1u);  // reported, not sampled again
  EXPECT_EQ(s.touched_last[0], s.id_of(t));
  EXPECT_EQ(s.value[s.base[t]], 7);
  frame(s, 0.7);
  EXPECT_TRUE(s.touched_last.empty());
}

TEST(AnimationStore, SettlingProducesEventsThatLiveOneFrame) {
  AnimationStore s;
  const uint32_t t = one_lane(s, 1);
  animate(s, t, 1, timed(0.3f, 0, 42));
  frame(s, 0.1);
  EXPECT_TRUE(s.events.empty());
  frame(s, 0.4);
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(std::get<Settled>(s.events[0]).track, s.id_of(t));
  EXPECT_EQ(std::get<Token>(s.events[1]), (Token{node(1), prop(0), 42, true}));
  EXPECT_EQ(s.value[s.base[t]], 1.0f);
  EXPECT_FALSE(s.running());

  // An event raised between ticks survives the next tick and goes at the one after.
  animate(s, t, 2, timed(0.3f, 0, 43));
  frame(s, 0.45);
  const float at[1] = {5};
  s.set_raw(t, at);  // cuts the tagged animation short
  frame(s, 0.5);
  ASSERT_EQ(tokens(s).size(), 1u);
  EXPECT_FALSE(tokens(s)[0].completed);
  frame(s, 0.6);
  EXPECT_TRUE(s.events.empty());
}

TEST(AnimationStore, ScheduledTargetsAndFinalTargets) {
  AnimationStore s;
  const uint32_t t = one_lane(s, 1);
  s.push_pending(s.base[t], Pending{vorn_motion::curve::Instant{}, 2.0, 8.0f});
  s.push_pending(s.base[t], Pending{vorn_motion::curve::Instant{}, 1.0, 4.0f});
  float out[1];
  EXPECT_TRUE(s.targets_of(t, s.meta[t].generation, out, 1));
  EXPECT_EQ(out[0], 8.0f);
  EXPECT_EQ(s.lane_targets_4(t)[0], 8.0f);
  EXPECT_FALSE(s.targets_of(t, s.meta[t].generation + 1, out, 1));
}

TEST(NodeClocks, PausedClockIsSampledOnceThenSkipped) {
  AnimationStore s;
  const uint32_t t = one_lane(s, 1);
  animate(s, t, 10, timed(1));
  frame(s, 0.25);
  s.set_node_time_scale(node(1), 0);
  EXPECT_FALSE(s.running());
  frame(s, 0.5);
  EXPECT_EQ(s.touched_last.size(), 1u);
  EXPECT_FLOAT_EQ(s.value[s.base[t]], 2.5f);
  frame(s, 0.75);
  EXPECT_TRUE(s.touched_last.empty());
  s.set_node_time_scale(node(1), 1);  // resumes where it stopped
  EXPECT_TRUE(s.running());
  frame(s, 1.0);
  EXPECT_FLOAT_EQ(s.value[s.base[t]], 5.0f);
}

TEST(NodeClocks, ScaleChangeKeepsTheValueAndStretchesTheRest) {
  AnimationStore s;
  const uint32_t t = one_lane(s, 1);
  animate(s, t, 10, timed(1));
  frame(s, 0.5);
  EXPECT_FLOAT_EQ(s.value[s.base[t]], 5);
  s.set_node_time_scale(node(1), 0.5f);
  float v[1], dv[1];
  s.sample_exact(t, s.meta[t].generation, v, dv);
  EXPECT_FLOAT_EQ(v[0], 5);
  frame(s, 1.0);
  EXPECT_FLOAT_EQ(s.value[s.base[t]], 7.5f);
  frame(s, 1.5);
  EXPECT_EQ(s.value[s.base[t]], 10.0f);
  EXPECT_EQ(settled_count(s), 1u);
}

TEST(NodeClocks, ScaleRulesSharingAndReuse) {
  AnimationStore s;
  s.set_node_time_scale(node(1), std::nanf(""));
  EXPECT_TRUE(s.node_clock.empty());
  s.set_node_time_scale(node(1), -2);
  EXPECT_EQ(s.node_time_scale(node(1)), 0.0f);
  s.set_node_time_scale(node(1), 1);
  s.set_node_time_scale(node(1), 0.5f);
  s.set_node_time_scale(node(2), 0.5f);
  EXPECT_EQ(s.node_clock.at(node(1)), s.node_clock.at(node(2)));
  const uint32_t shared = s.node_clock.at(node(1));
  EXPECT_EQ(s.clocks[shared].users, 2u);
  s.set_node_time_scale(node(1), 0.5f);  // unchanged
  EXPECT_EQ(s.clocks[shared].users, 2u);
  s.set_node_time_scale(node(1), 1);
  EXPECT_EQ(s.clocks[shared].users, 1u);
  s.set_node_time_scale(node(2), 1);
  EXPECT_EQ(s.free_clocks, std::vector<uint32_t>{shared});
  s.set_node_time_scale(node(3), 3);
  EXPECT_EQ(s.node_clock.at(node(3)), shared);
  frame(s, 2);
  EXPECT_EQ(s.node_time(node(3)), 6.0);
  EXPECT_EQ(s.node_time(node(4)), 2.0);
}

TEST(ScheduledStarts, BeginExactlyAtTheirDueTimeInOrder) {
  AnimationStore s;
  const uint32_t t = one_lane(s, 1);
  EXPECT_TRUE(animate(s, t, 100, timed(1, 1.0f)));
  EXPECT_EQ(s.next_due[t], 1.0);
  frame(s, 1.016);
  EXPECT_NEAR(s.value[s.base[t]], 1.6f, 1e-4);  // 16 ms into the motion, not 0

  // Two starts due at the same time are applied in the order they were scheduled.
  const uint32_t u = one_lane(s, 2);
  s.push_pending(s.base[u], Pending{vorn_motion::curve::Instant{}, 2.0, 1.0f});
  s.push_pending(s.base[u], Pending{vorn_motion::curve::Instant{}, 2.0, 2.0f});
  s.commit_scheduled(u, 0, 2.0);
  frame(s, 2.5);
  EXPECT_EQ(s.value[s.base[u]], 2.0f);
}

TEST(ScheduledStarts, WaitingUntilConvertsNodeTimeToStoreTime) {
  AnimationStore s;
  frame(s, 10);
  s.set_node_time_scale(node(1), 0.5f);
  const uint32_t t = one_lane(s, 1);
  animate(s, t, 1, timed(0.2f, 0.5f));
  EXPECT_EQ(s.waiting_until(), std::optional<double>(11.0));
  const uint32_t moving = one_lane(s, 2);
  animate(s, moving, 1, timed(0.2f));
  EXPECT_FALSE(s.waiting_until().has_value());
}

TEST(Translate, MovesTargetsAndValuesButKeepsTheMotion) {
  AnimationStore s;
  const float zero[2] = {0, 0};
  const uint32_t t = s.ensure(node(1), prop(2), 0, zero, 2);
  const float to[2] = {50, 20};
  s.animate_raw(t, to, 2, spring(0.5f, 0.2f));
  frame(s, 0.1);
  const float v0 = s.value[s.base[t]], v1 = s.value[s.base[t] + 1];
  const float dv0 = s.velocity[s.base[t]], dv1 = s.velocity[s.base[t] + 1];
  const float delta[2] = {10, 0};
  s.translate(t, delta);
  EXPECT_EQ(s.value[s.base[t]], v0 + 10);
  EXPECT_EQ(s.target[s.base[t]], 60);
  EXPECT_EQ(s.value[s.base[t] + 1], v1);
  EXPECT_EQ(s.velocity[s.base[t]], dv0);
  EXPECT_EQ(s.velocity[s.base[t] + 1], dv1);
  EXPECT_EQ(s.touched.back(), s.id_of(t));
  float v[2], dv[2];
  s.sample_exact(t, s.meta[t].generation, v, dv);
  EXPECT_FLOAT_EQ(v[0], v0 + 10);
}

TEST(AnimationStore, SamplingDoesNotDependOnTheFrameRate) {
  AnimationStore slow, fast;
  const uint32_t a = one_lane(slow, 1, 100, 0), b = one_lane(fast, 1, 100, 0);
  animate(slow, a, 0, spring(0.5f));
  animate(fast, b, 0, spring(0.5f));
  const double end = slow.settles_at[a];
  for (int f = 1; f <= 15; ++f) frame(slow, f / 60.0);
  for (int f = 1; f <= 36; ++f) frame(fast, f / 144.0);
  EXPECT_EQ(slow.value[slow.base[a]], fast.value[fast.base[b]]);  // both at 0.25 s
  // Each settles at its first frame at or after the precomputed end, landing exactly on target.
  int frames = 15;
  while (slow.running_slot[a] != NONE) frame(slow, ++frames / 60.0);
  EXPECT_GE(frames / 60.0, end);
  EXPECT_LT((frames - 1) / 60.0, end);
  EXPECT_EQ(slow.value[slow.base[a]], 0.0f);
}

TEST(AnimationStore, TrackWaitingForALaterStartIsFrozenUntilItIsDue) {
  AnimationStore s;
  const uint32_t t = one_lane(s, 1);
  animate(s, t, 1, spring(0.1f));
  Anim later = timed(0.1f, 1.0f);
  later.velocity = vorn_motion::curve::FromRest{};
  animate(s, t, 2, later);  // the spring settles early, the next start waits until 1.0
  ASSERT_LT(s.settles_at[t], 0.5);
  frame(s, 0.5);
  EXPECT_EQ(s.touched_last.size(), 1u);  // quiet: processed once more
  EXPECT_EQ(s.value[s.base[t]], 1.0f);
  frame(s, 0.6);
  EXPECT_TRUE(s.touched_last.empty());  // then skipped
  EXPECT_TRUE(s.running());
  EXPECT_EQ(s.waiting_until(), std::optional<double>(1.0));
  frame(s, 1.05);
  EXPECT_FLOAT_EQ(s.value[s.base[t]], 1.5f);
  frame(s, 1.2);
  EXPECT_EQ(s.value[s.base[t]], 2.0f);
  EXPECT_FALSE(s.running());
}

// The tick samples packed copies of the running lanes and shares exponentials and sines between
// lanes whose terms are the same; every lane must still read exactly what sampling it on its own
// gives. Lanes of every kind are interleaved, some start together (four-lane tracks, repeated
// springs), some a moment apart, and some carry an additive layer on top. Mid-run, lanes are
// retargeted now and after a delay, given an additive layer, set directly, slowed and paused on their node's clock:
// each must be sampled from its new layers, not from a stale copy.
TEST(AnimationStore, TickGivesEachLaneItsOwnSampleBitForBit) {
  AnimationStore s;
  const vorn_motion::curve::Curve curves[] = {
      vorn_motion::spring::Spring{0.6f, 0.3f}, vorn_motion::spring::Spring{0.6f, 0.0f},
      vorn_motion::spring::Spring{0.6f, -0.3f}, vorn_motion::curve::Decay{6.0f},
      vorn_motion::spring::Spring{0.9f, 0.5f}};
  std::vector<uint32_t> tracks;
  for (uint64_t n = 0; n < 30; ++n) {
    const float initial[4] = {0, 0, 0, 0};
    const uint32_t width = n % 2 == 0 ? 4 : 1;
    const uint32_t t = s.ensure(node(n), prop(1), 9, initial, width);
    s.set_time(n < 15 ? 0.0 : 0.001 * static_cast<double>(n));  // half start together, half apart
    Anim anim;
    anim.curve = curves[n % 5];
    anim.velocity = vorn_motion::curve::Given{40.0f};
    const float to[4] = {100, -50, 3.5f, 100};
    s.animate_raw(t, to, width, anim);
    if (n % 3 == 0) {  // an additive layer on one spring for some of them
      Anim add = spring(0.4f, 0.2f);
      add.layering = vorn_motion::curve::Layering::Add;
      const float further[4] = {120, -40, 10, 80};
      s.animate_raw(t, further, width, add);
    }
    tracks.push_back(t);
  }
  for (int f = 1; f <= 40; ++f) {
    const float elsewhere[4] = {-20, 30, 7, 0};
    if (f == 4) {
      Anim later = spring(0.5f, 0.2f);
      later.delay = 0.1f;  // falls due while the lane's earlier motion still runs
      s.animate_raw(tracks[8], elsewhere, s.width[tracks[8]], later);
    }
    if (f == 8) s.animate_raw(tracks[1], elsewhere, s.width[tracks[1]], spring(0.5f, 0.1f));
    if (f == 12) {
      Anim add = spring(0.7f, 0.4f);
      add.layering = vorn_motion::curve::Layering::Add;
      s.animate_raw(tracks[2], elsewhere, s.width[tracks[2]], add);
    }
    if (f == 16) s.set_raw(tracks[4], elsewhere);
    if (f == 20) s.set_node_time_scale(node(5), 0.5f);
    if (f == 24) s.set_node_time_scale(node(7), 0.0f);
    if (f == 30) s.set_node_time_scale(node(7), 1.0f);
    frame(s, 0.03 + f / 60.0);
    for (const uint32_t t : tracks) {
      for (uint32_t lane = s.base[t]; lane < s.base[t] + s.width[t]; ++lane) {
        const LaneSample alone = s.sample_lane(lane, s.clock_time(t));
        ASSERT_EQ(std::bit_cast<uint32_t>(s.value[lane]), std::bit_cast<uint32_t>(alone.value)) << f << " " << lane;
        ASSERT_EQ(std::bit_cast<uint32_t>(s.velocity[lane]), std::bit_cast<uint32_t>(alone.velocity)) << f << " " << lane;
      }
    }
  }
}

// Between the frames that start, land or wake something, the tick reuses its last pass over the
// tracks; the frame where any of that falls due must still see it, on time, and every frame must
// report exactly the tracks that moved.
TEST(AnimationStore, FramesBetweenChangesStillLandAndWakeOnTime) {
  AnimationStore s;
  const uint32_t a = one_lane(s, 1), b = one_lane(s, 2), c = one_lane(s, 3);
  animate(s, a, 100, spring(1.4f));  // moves through the whole run
  animate(s, b, 50, spring(0.1f));   // lands early, while c waits
  animate(s, c, 10, timed(0.26f, 0.51f));  // waits, wakes at 0.51, lands at 0.77
  ASSERT_GT(s.settles_at[a], 1.0);
  ASSERT_LT(s.settles_at[b], 0.5);
  const double b_end = s.settles_at[b];
  const auto reported = [&](uint32_t track) {
    for (const TrackId& id : s.touched_last)
      if (id.index == track) return true;
    return false;
  };
  for (int f = 1; f <= 60; ++f) {
    const double t = f / 60.0;
    const bool b_ran = s.running_slot[b] != NONE, c_ran = s.running_slot[c] != NONE;
    frame(s, t);
    EXPECT_TRUE(reported(a)) << f;
    EXPECT_EQ(reported(b), b_ran) << f;
    EXPECT_EQ(s.running_slot[b] != NONE, t < b_end) << f;
    EXPECT_EQ(reported(c), f == 1 || (t >= 0.51 && c_ran)) << f;
    EXPECT_EQ(s.value[s.base[c]] != 0.0f, t >= 0.51) << f;
    EXPECT_EQ(s.running_slot[c] != NONE, t < 0.77) << f;
    const size_t landed = (b_ran && t >= b_end ? 1 : 0) + (c_ran && t >= 0.77 ? 1 : 0);
    EXPECT_EQ(settled_count(s), landed) << f;
  }
}
