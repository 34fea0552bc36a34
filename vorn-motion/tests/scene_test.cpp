// The scene object: slots, order, removal, the frame turn's bookkeeping and its switches.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "vorn-motion/tests/scene_fixture.h"

using namespace scene_test;

TEST(Scene, OrderListsParentsBeforeChildrenBreadthFirst) {
  Scene s;
  s.insert_delayed(id(1), laid({}), false, 0);
  s.insert_delayed(id(2), laid({}), false, 0);
  s.insert_delayed(id(3), laid({}, 1), false, 0);
  // Node 6 goes in before 4 and 5, so insertion order would read 1, 2, 3, 6, 4, 5 and a
  // depth-first walk 1, 3, 6, 4, 2, 5. Only a level-by-level walk gives the list expected below.
  s.insert_delayed(id(6), laid({}, 3), false, 0);
  s.insert_delayed(id(4), laid({}, 1), false, 0);
  s.insert_delayed(id(5), laid({}, 2), false, 0);
  const SceneFrame f = step(s, 0);
  std::vector<uint64_t> ids;
  for (const uint32_t slot : s.order) ids.push_back(s.nodes[slot].id.value);
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(f.presented.size(), 6u);
  EXPECT_FALSE(f.presented[0].parent.has_value());
  EXPECT_EQ(f.presented[5].parent, id(3));
  EXPECT_FALSE(s.order_dirty);
}

TEST(Scene, RemovingASubtreeFreesEverySlotAndReusesThemLastFreedFirst) {
  Scene s;
  s.insert_delayed(id(1), laid({}), false, 0);
  s.insert_delayed(id(2), laid({}, 1), false, 0);
  s.insert_delayed(id(3), laid({}, 2), false, 0);
  s.insert_delayed(id(4), laid({}, 2), false, 0);
  s.insert_delayed(id(5), laid({}, 1), false, 0);
  s.insert_delayed(id(9), laid({}), false, 0);
  s.set<float>(id(3), kOpacity, 3, 0.5f);
  step(s, 0);
  // The slots are read now because the ids no longer resolve once the subtree is unmounted.
  const uint32_t root_slot = *s.slot(id(1)), five_slot = *s.slot(id(5));

  s.unmount(id(1));
  for (const uint64_t n : {1, 2, 3, 4, 5}) EXPECT_FALSE(s.contains(id(n)));
  EXPECT_FALSE(s.store.find(id(3), kOpacity).has_value());  // its tracks went too
  EXPECT_EQ(s.free.size(), 5u);
  // Node 9 is the one root left, so both ends of the root list must point at it.
  EXPECT_EQ(s.first_root, *s.slot(id(9)));
  EXPECT_EQ(s.last_root, *s.slot(id(9)));

  const SceneFrame f = step(s, 0.1);
  EXPECT_EQ(std::vector<NodeId>(f.removed.begin(), f.removed.end()),
            (std::vector<NodeId>{id(3), id(4), id(2), id(5), id(1)}));  // children before parents
  EXPECT_TRUE(step(s, 0.2).removed.empty());

  s.insert_delayed(id(10), laid({}), false, 0);
  s.insert_delayed(id(11), laid({}), false, 0);
  // The slots were freed in the order 3, 4, 2, 5, 1 and are taken back from the end, so 10 gets
  // the slot of 1 and 11 the slot of 5.
  EXPECT_EQ(s.slot(id(10)), root_slot);
  EXPECT_EQ(s.slot(id(11)), five_slot);
  EXPECT_EQ(s.nodes.size(), 6u);  // nothing grew
  EXPECT_FALSE(s.values(root_slot, kOpacity).has_value());
}

TEST(Scene, ANodeRemovedInsideTheFrameIsReportedByThatFrameOnly) {
  Scene s;
  s.insert_delayed(id(1), laid({0, 0, 10, 10}, std::nullopt, fade(0.2f)), false, 0);
  step(s, 0);
  s.remove(id(1));
  double t = 0;
  SceneFrame f;
  // The node outlives remove() while its 0.2 fade runs. The loop steps at 60 frames a second and
  // keeps the frame in which the id disappeared, since that is the one that must report it; the
  // bound on t ends the loop if the node never leaves.
  do {
    t += 1.0 / 60.0;
    f = step(s, t);
  } while (s.contains(id(1)) && t < 2);
  ASSERT_FALSE(s.contains(id(1)));
  ASSERT_EQ(f.removed.size(), 1u);
  EXPECT_EQ(f.removed[0], id(1));
  EXPECT_TRUE(step(s, t + 0.1).removed.empty());
}

TEST(Scene, PixelScaleIsAtLeastOneAndOnlyAChangeRepresents) {
  Scene s;
  EXPECT_EQ(s.store.pixel_scale, 2.0f);
  // Values below 1 are raised to 1, and NaN also ends up as 1 instead of being stored.
  EXPECT_EQ(s.set_pixel_scale(0.5f), 1.0f);
  EXPECT_EQ(s.set_pixel_scale(std::nanf("")), 1.0f);
  s.insert_delayed(id(1), laid({0, 0, 10, 10}), false, 0);
  step(s, 0);
  // Going from 1 to 3 presents the resting node again, while setting 3 a second time leaves the
  // next frame empty.
  EXPECT_EQ(s.set_pixel_scale(3), 3.0f);
  EXPECT_EQ(step(s, 0.1).presented.size(), 1u);
  EXPECT_EQ(s.set_pixel_scale(3), 3.0f);
  EXPECT_TRUE(step(s, 0.2).presented.empty());
  s.set_reduced_motion(false);  // marks dirty whether or not it changed
  EXPECT_EQ(step(s, 0.3).presented.size(), 1u);
}

TEST(Scene, AnimatingIgnoresTracksOfPausedNodes) {
  Scene s;
  s.insert_delayed(id(1), laid({}), false, 0);
  EXPECT_FALSE(step(s, 0).animating);
  s.store.set_node_time_scale(id(1), 0);
  // The target is 0, but the node's clock stands still at scale 0, so the track exists without
  // counting as animating.
  s.animate<float>(id(1), kOpacity, 3, 0.0f, Spring{0.3f, 0});
  EXPECT_FALSE(step(s, 0.1).animating);
  EXPECT_EQ(*s.get<float>(id(1), kOpacity), 1.0f);  // paused where it was
  // No new animate call is needed: restoring the scale lets the track made during the pause start
  // to count.
  s.store.set_node_time_scale(id(1), 1);
  EXPECT_TRUE(step(s, 0.2).animating);
}

TEST(Scene, SetTimeAdvancesNodeClocksByTheirScale) {
  Scene s;
  s.insert_delayed(id(1), laid({}), false, 0);
  s.store.set_node_time_scale(id(1), 0.5f);
  s.set_time(1.0);
  // One second of scene time at scale 0.5 is 0.5 on the node's clock.
  EXPECT_DOUBLE_EQ(s.store.node_time(id(1)), 0.5);
}

TEST(Scene, ValuesAreNoneWithoutAValidCachedTrack) {
  Scene s;
  s.insert_delayed(id(1), laid({}), false, 0);
  // The only node inserted sits in slot 0, and it has no opacity track until the set below creates
  // one.
  EXPECT_FALSE(s.values(0, kOpacity).has_value());
  s.set<float>(id(1), kOpacity, 3, 0.25f);
  ASSERT_TRUE(s.values(0, kOpacity).has_value());
  EXPECT_EQ((*s.values(0, kOpacity))[0], 0.25f);
  // The handle is copied out of the node's slot so that it can still be tried after the node is
  // gone, when it must no longer resolve.
  const TrackId handle = *s.nodes[0].props[kOpacity.value];
  const auto sampled = s.sample(handle);
  ASSERT_TRUE(sampled.has_value());
  EXPECT_EQ(sampled->values[0], 0.25f);
  EXPECT_EQ(sampled->values[1], 0.0f);  // zero-padded
  s.unmount(id(1));
  EXPECT_FALSE(s.sample(handle).has_value());
}

TEST(Scene, AbsentIdsAnswerNoneAndChangeNothing) {
  Scene s;
  EXPECT_FALSE(s.contains(id(7)));
  // The results are joined with ||, so a single call that answers with a value fails the check.
  EXPECT_FALSE(s.phase(id(7)) || s.rest(id(7)) || s.world(id(7)) || s.presented(id(7)) || s.path_lead(id(7)));
  EXPECT_FALSE(s.get<float>(id(7), kOpacity).has_value());
  s.set<float>(id(7), kOpacity, 3, 0.5f);
  s.remove(id(7));
  s.unmount(id(7));
  s.set_frame_drawn(id(7), {1, 2, 3, 4}, springs(0.3f));
  // Neither the set nor the other calls on the absent id may create a track as a side effect.
  EXPECT_TRUE(s.store.tracks.empty());
  EXPECT_FALSE(s.is_resting_at(id(7), {}));
}

TEST(Scene, TraceNamesRepresentOnlyWhenTheyChange) {
  Scene s;
  std::vector<RecordingTrace::Seen> seen;
  s.trace_name(id(1), "ignored");  // no trace: nothing happens
  s.trace = std::make_unique<RecordingTrace>(&seen);
  s.insert_delayed(id(1), laid({}), false, 0);
  step(s, 0);
  s.trace_name(id(1), "card");
  EXPECT_EQ(step(s, 0.1).presented.size(), 1u);
  s.trace_name(id(1), "card");
  EXPECT_TRUE(step(s, 0.2).presented.empty());
  // Clearing the name is a change like any other, so the node is presented once more.
  s.trace_name(id(1), std::nullopt);
  EXPECT_EQ(step(s, 0.3).presented.size(), 1u);
  // The trace is told of every step, including the one at 0.2 that presented nothing; seen[1] is
  // the step at 0.1 that followed the new name.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].presented.size(), 1u);
}

TEST(Scene, PresentBetweenFramesJoinsTheNextFrameWhileTracing) {
  Scene s;
  std::vector<RecordingTrace::Seen> seen;
  s.trace = std::make_unique<RecordingTrace>(&seen);
  s.insert_delayed(id(1), laid({}), false, 0);
  // Called outside a step, this leaves one record with opacity 1; the second call, after the set,
  // adds another with 0.5 and does not overwrite the first.
  s.present();
  ASSERT_EQ(s.frame_list.size(), 1u);
  s.set<float>(id(1), kOpacity, 3, 0.5f);
  s.present();
  EXPECT_EQ(s.frame_list.size(), 2u);
  const SceneFrame f = step(s, 0);
  // The lower bound leaves room for records the step adds itself after the two carried over.
  ASSERT_GE(f.presented.size(), 2u);  // the between-frame records come first
  EXPECT_EQ(f.presented[0].opacity, 1.0f);
  EXPECT_EQ(f.presented[1].opacity, 0.5f);
  EXPECT_EQ(seen.back().presented.size(), f.presented.size());
  EXPECT_TRUE(s.pending.empty());
}
