// Growth tracks: chase, ceiling, rides and lifts.
#include <gtest/gtest.h>

#include "vorn/src/view/el/growth.h"

namespace vorn::growth {
namespace {

// Returned by value, so each test steps with the same numbers; fields not set here keep the
// defaults of GrowthSpec.
el::GrowthSpec settings() {
  el::GrowthSpec spec;
  spec.base_spring = {0.35f, 0};
  spec.edge_max = 24;
  spec.edge_min = 4;
  spec.edge_fall_rate = 60;
  return spec;
}

// Steps until settled (at most 20 s), returning the fastest speed seen.
float run(GrowTrack& track, const el::GrowthSpec& spec, bool cap = false, int max_steps = 4800) {
  // Speed comes from the change in current over one kStep, not from track.velocity, so a jump in
  // position also counts as speed.
  float fastest = 0;
  for (int i = 0; i < max_steps; ++i) {
    const float before = track.current;
    track.step(spec, cap);
    fastest = std::max(fastest, std::abs(track.current - before) / kStep);
  }
  return fastest;
}

TEST(GrowTrack, RetargetIgnoresTinyChangesAndRestartsFromRest) {
  GrowTrack track;
  track.motion_time = 3;
  // A change this small is ignored entirely: neither the target nor the running motion_time is
  // touched. The change to 10 below restarts the clock and records the distance to cover.
  track.retarget(0.00005f);
  EXPECT_EQ(track.target, 0);
  EXPECT_EQ(track.motion_time, 3);
  track.retarget(10);
  EXPECT_EQ(track.target, 10);
  EXPECT_EQ(track.motion_time, 0);
  EXPECT_EQ(track.distance, 10);
}

TEST(GrowTrack, GrowthChaseRespectsTheSpeedCaps) {
  // The limit depends on both the distance and the cap flag: 100 may reach 690 uncapped but 450
  // capped, while 300 may reach 960.
  struct Case {
    float to;
    bool cap;
    float limit;
  } cases[] = {{100, false, 690}, {100, true, 450}, {300, false, 960}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    GrowTrack track;
    track.set_kind(true, false, std::nullopt);
    track.retarget(c.to);
    const float fastest = run(track, settings(), c.cap);
    EXPECT_LE(fastest, c.limit + 0.01f);
    // Without this lower bound a slow chase would pass too. The move to 300 must really go faster
    // than the 690 that limits the shorter one.
    if (c.to > 240) {
      EXPECT_GT(fastest, 690);
    }
    EXPECT_EQ(track.current, c.to);
    EXPECT_EQ(track.velocity, 0);
    EXPECT_EQ(track.lift(), 0);
    EXPECT_LE(track.edge, 0.01f);
  }
}

TEST(GrowTrack, PlainChaseSettlesOnTheTarget) {
  // The negative target covers motion in the shrinking direction.
  for (float to : {120.0f, -80.0f}) {
    GrowTrack track;
    track.retarget(to);
    run(track, settings());
    EXPECT_EQ(track.current, to);
    EXPECT_EQ(track.velocity, 0);
    EXPECT_LE(track.edge, 0.01f);
  }
}

TEST(GrowTrack, SpringModeNeverOvershoots) {
  GrowTrack track;
  track.set_kind(false, false, TrackSpec{{0.3f, 0.6f}, 0, 0});
  track.retarget(100);
  // Checked after each step, because a brief overshoot would no longer be visible in the final
  // value.
  for (int i = 0; i < 2400; ++i) {
    track.step(settings(), false);
    ASSERT_LE(track.current, 100);
  }
  EXPECT_EQ(track.current, 100);
}

TEST(GrowTrack, CeilingJumpsShrinksAndRidesGrowths) {
  // The last number is the ceiling, 50.
  const TrackSpec spec{{0.3f, 0}, 0, 0, 50};
  GrowTrack shrink;
  shrink.set_kind(false, false, spec);
  shrink.current = shrink.target = 200;
  // Shrinking from 200 to 20 skips the part above the ceiling: current drops to 50 inside
  // retarget, before any step, and only 50 to 20 is animated.
  shrink.retarget(20);
  EXPECT_EQ(shrink.current, 50);
  run(shrink, settings());
  EXPECT_EQ(shrink.current, 20);

  GrowTrack grow;
  grow.set_kind(false, false, spec);
  grow.current = grow.target = 20;
  // Growing from 20 to 200 rides up to the ceiling of 50 first; once the ride is over, current
  // stands at the full 200.
  grow.retarget(200);
  EXPECT_TRUE(grow.riding);
  EXPECT_EQ(grow.ride_goal, 50);
  float highest_while_riding = 0;
  while (grow.riding) {
    // Read before stepping, so the jump to 200 made by the step that ends the ride is not counted
    // as part of it.
    highest_while_riding = std::max(highest_while_riding, grow.current);
    grow.step(settings(), false);
  }
  EXPECT_LE(highest_while_riding, 50);
  EXPECT_EQ(grow.current, 200);
}

TEST(GrowTrack, HideAboveAndRideUpMoveTheLift) {
  GrowTrack hide;
  hide.current = 100;
  hide.target = 50;
  // Hiding 30 takes current from 100 to 70 and moves the same 30 into the lift.
  EXPECT_EQ(hide.hide_above(30), 30);
  EXPECT_EQ(hide.current, 70);
  EXPECT_EQ(hide.lift(), 30);

  GrowTrack ride;
  ride.target = 100;
  // The ride covers 10 of a total 100, leaving 90 for the lift. The slope is 90 / 10 = 9, so the
  // lift is 0 at current 0 and 9 * 10 = 90 at current 10.
  const auto [d, slope] = ride.ride_up(10);
  EXPECT_EQ(d, 10);
  EXPECT_EQ(ride.ride_goal, 10);
  EXPECT_EQ(ride.lift(), 0);
  ride.current = 10;
  EXPECT_FLOAT_EQ(ride.lift(), 90);
  EXPECT_FLOAT_EQ(slope, 9);
}

}  // namespace
}  // namespace vorn::growth
