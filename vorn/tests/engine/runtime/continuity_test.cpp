// Row reorder jumps and content slides of growth-container rows.
#include <gtest/gtest.h>

#include <map>

#include "vorn/src/view/el/growth.h"
#include "vorn/src/engine/runtime/motion/content_slides.h"
#include "vorn/src/engine/runtime/virtual/row_reorder.h"

namespace vorn::runtime {
namespace {

using vorn_motion::props::NodeId;

// plain never gets a growth track, so it stands for a row that can't be measured.
constexpr NodeId a{1}, b{2}, c{3}, x{4}, plain{5};

// Leaving out the target, or passing a negative one, makes the target equal to the current height:
// a track at rest with no growth left.
growth::GrowTrack track_at(float current, float target = -1) {
  growth::GrowTrack t;
  t.current = current;
  t.target = target < 0 ? current : target;
  return t;
}

TEST(Reorder, MovedRowsJumpByTheirAnimatedHeights) {
  FxHashMap<NodeId, growth::GrowTrack> tracks;
  tracks[a] = track_at(40);
  tracks[b] = track_at(30);
  tracks[c] = track_at(20);
  tracks[x] = track_at(50);
  struct Case {
    const char* what;
    bool enabled;
    std::vector<NodeId> old_rows, new_rows;
    std::map<uint64_t, float> jumps;
  };
  // A jump is the row's new top minus its old top, with a gap of 10. In the first case c stood at
  // 40 + 10 + 30 + 10 = 90 and now stands at 0, so it jumps -90, while a goes from 0 to 20 + 10 =
  // 30. In the third case a and c also change place, but their order relative to each other holds,
  // so nothing jumps.
  const Case cases[] = {
      {"last row to the top", true, {a, b, c}, {c, a, b}, {{3, -90}, {1, 30}, {2, 30}}},
      {"a swapped pair beside a new row", true, {a, b}, {b, a, x}, {{2, -50}, {1, 40}}},
      {"same order with rows added and removed", true, {a, b, c}, {x, a, c}, {}},
      {"unchanged", true, {a, b, c}, {a, b, c}, {}},
      {"reduced motion (not enabled)", false, {a, b}, {b, a}, {}},
      {"a row without a growth track takes no part", true, {plain, a}, {a, plain}, {}},
  };
  // One Reorder serves every case, so measure must also clear what the case before it stored.
  row_reorder::Reorder r;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    r.measure(k.enabled, k.old_rows, k.new_rows, 10, tracks);
    std::map<uint64_t, float> got;
    for (const auto& [id, jump] : r.jumps) got[id.value] = jump;
    EXPECT_EQ(got, k.jumps);
    // x is only ever a new row, and an id with no stored jump reads as 0.
    EXPECT_EQ(r.jump(x), 0);
  }
}

TEST(Reorder, JumpsBelowASixtyFourthOfAPointAreNotStored) {
  // The limit is 1/64 = 0.015625, which lies between the two heights.
  for (const auto& [gap_jump, stored] : {std::pair{0.015f, false}, std::pair{0.02f, true}}) {
    FxHashMap<NodeId, growth::GrowTrack> tracks;
    tracks[a] = track_at(gap_jump);  // a swapped pair with no gap jumps by the other's height
    tracks[b] = track_at(gap_jump);
    row_reorder::Reorder r;
    r.measure(true, std::vector{a, b}, std::vector{b, a}, 0, tracks);
    EXPECT_EQ(r.jump(a) != 0, stored) << gap_jump;
  }
}

using content_slide::ContentSlides;
const vorn_motion::spring::Spring kSpring{0.35f, 0};

TEST(ContentSlides, ContentMovingAgainstTheGrowthFollowsIt) {
  ContentSlides s;
  const NodeId row{10}, node{11};
  growth::GrowTrack grows = track_at(40, 80);
  EXPECT_EQ(s.follow(node, row, grows, 12), 12);  // with the growth: no slide
  EXPECT_TRUE(s.empty());
  // The track grows by +40, so -12 runs against it: the move is held back as a slide and 0 is
  // returned.
  EXPECT_EQ(s.follow(node, row, grows, -12), 0);
  ASSERT_EQ(s.items.size(), 1u);
  EXPECT_EQ(s.items[0].offset, -12);

  grows.current = 60;  // half the growth left
  // The offset scales with the growth that is left: 20 of 40 remains, so -12 becomes -6.
  EXPECT_TRUE(s.step(row, grows, 4, kSpring));
  EXPECT_FLOAT_EQ(s.items[0].offset, -6);
  // The velocity is the distance covered, -6 - (-12) = 6, over the time of the four sub-steps.
  EXPECT_FLOAT_EQ(s.items[0].velocity, 6 / (4 * content_slide::kSlideStep));

  EXPECT_EQ(s.follow(node, row, grows, -5), 0);  // a second follow folds the old offset in
  ASSERT_EQ(s.items.size(), 1u);
  EXPECT_FLOAT_EQ(s.items[0].offset, -11);

  EXPECT_EQ(s.follow(NodeId{12}, row, track_at(40, 40.01f), -3), -3);  // almost no growth left
}

TEST(ContentSlides, AFinishedGrowthHandsTheOffsetToTheSpringUntilItRests) {
  ContentSlides s;
  const NodeId row{10}, node{11};
  growth::GrowTrack grows = track_at(40, 80);
  s.follow(node, row, grows, -12);
  grows.current = 60;
  // The offset comes from the track and not from elapsed time, so it still halves here; with no
  // time to divide by, the velocity stays 0.
  s.step(row, grows, 0, kSpring);  // zero sub-steps still follow, without a velocity
  EXPECT_FLOAT_EQ(s.items[0].offset, -6);
  EXPECT_EQ(s.items[0].velocity, 0);
  // Setting the target to the current height leaves no growth to follow.
  grows.target = 60;  // the growth stops early
  EXPECT_TRUE(s.step(row, grows, 1, kSpring));
  EXPECT_EQ(s.items[0].following, 0u);
  EXPECT_GT(s.items[0].offset, -6);
  // The bound makes a spring that never rests fail the test instead of hanging it.
  int steps = 0;
  while (s.step(row, grows, 8, kSpring)) ASSERT_LT(++steps, 1000);
  EXPECT_TRUE(s.empty());
}

TEST(ContentSlides, LandAndKeepDropOnlyTheirRowsInOrder) {
  ContentSlides s;
  const growth::GrowTrack grows = track_at(40, 80);
  // Row 1's slides are placed on both sides of row 2's, so dropping them shows whether the rest
  // keep their order.
  s.follow(NodeId{21}, NodeId{1}, grows, -4);
  s.follow(NodeId{22}, NodeId{2}, grows, -4);
  s.follow(NodeId{23}, NodeId{1}, grows, -4);
  s.follow(NodeId{24}, NodeId{3}, grows, -4);
  s.land(NodeId{1});
  ASSERT_EQ(s.items.size(), 2u);
  EXPECT_EQ(s.items[0].node, NodeId{22});
  EXPECT_EQ(s.items[1].node, NodeId{24});
  // keep takes the rows that stay: 22 belongs to row 2 and goes, 24 belongs to row 3 and remains.
  s.keep(std::vector{NodeId{3}});
  ASSERT_EQ(s.items.size(), 1u);
  EXPECT_EQ(s.items[0].node, NodeId{24});
}

}  // namespace
}  // namespace vorn::runtime
