// Pixel snapping of resting, gliding and layered boxes.
#include <gtest/gtest.h>

#include "vorn/src/view/painters/pixel_snap.h"

namespace {

using namespace vorn::runtime::pixel_snap;

// One id serves nearly every test here; each test builds its own Glides, so nothing kept under
// this id carries over between them.
const NodeId NODE{7};

TEST(PixelSnap, SpansAtRest) {
  const struct {
    // The offset is taken off before rounding: 10.4 and 20.6 give 10 and 21 without one, but with
    // 0.4 the right edge becomes 20.2 and rounds to 20.
    float lo, hi, offset, shown_lo, shown_hi;
  } cases[] = {
      {10.4f, 20.6f, 0, 10, 21},
      {10.4f, 20.6f, 0.4f, 10, 20},   // relative 10.0–20.2, snapped 10–20
      {10.0f, 10.3f, 0, 10, 10.3f},   // thinner than half a pixel keeps its edges
      {10.5f, 10.9f, 0, 10.5f, 10.9f},
      {10.2f, 10.9f, 0, 10, 11},      // at least one pixel once snapped
  };
  for (const auto& c : cases) {
    // A new Glides for each case keeps the reused node from meeting an earlier case's state.
    Glides g;
    g.begin_frame({800, 600}, 0);
    auto [shown, state] = g.at_rest(NODE, {c.lo, 0, c.hi, 10}, {c.offset, 0}, std::nullopt);
    EXPECT_FLOAT_EQ(shown[0], c.shown_lo) << c.lo << "–" << c.hi << " @" << c.offset;
    EXPECT_FLOAT_EQ(shown[2], c.shown_hi) << c.lo << "–" << c.hi << " @" << c.offset;
    ASSERT_TRUE(state);
    EXPECT_EQ(state->fraction, (Edges{}));
  }
}

TEST(PixelSnap, GrowingAboutAFixedCentreKeepsWholePixelsOnBothSides) {
  SnapState prev;
  prev.rest = prev.rest_snapped = {40, 0, 60, 10};
  // The previous span is 40–60, centred on 50. At 21 wide each side gains half a pixel, which is
  // not enough to move. At 22 each side gains a whole one, so k = −1 takes the left edge to 39 and
  // the right to 61.
  EXPECT_EQ(resting(prev, 0, 39.5f, 60.5f), (std::pair{40.0f, 60.0f}));  // 21 wide: k = 0
  EXPECT_EQ(resting(prev, 0, 39.0f, 61.0f), (std::pair{39.0f, 61.0f}));  // 22 wide: k = −1
  EXPECT_FALSE(resting(prev, 0, 41.0f, 61.0f));                          // the centre moved
  prev.rest_snapped[0] = 40.5f;
  // The span equals the previous rest and keeps its centre, so the half-pixel snap alone is what
  // makes this come back empty.
  EXPECT_FALSE(resting(prev, 0, 40.0f, 60.0f));  // the previous snap was not whole
}

TEST(PixelSnap, GlideCorrectionFollowsTheRemainingDistance) {
  Glides g;
  g.begin_frame({800, 600}, 0);
  // Starts at 0.7 (correction +0.3 to 1.0) and rests at 100.2 (correction −0.2 to 100.0).
  GlideTarget t{.d = {-99.5f, 0, -99.5f, 0}, .rest = {100.2f, 0, 120.2f, 10}};
  // Here d is the live edge minus the rest edge, 0.7 − 100.2 = −99.5. The returned state goes into
  // the next call, which is how later frames know the correction the glide began with.
  auto [first, s1] = g.glide(NODE, t, {0.7f, 0, 20.7f, 10}, {0, 0}, std::nullopt);
  EXPECT_FLOAT_EQ(first[0], 1.0f);  // starts crisp
  EXPECT_EQ(s1.fraction[0], 1.0f);

  g.begin_frame({800, 600}, 0.1);
  t.d = {-49.75f, 0, -49.75f, 0};
  auto [half, s2] = g.glide(NODE, t, {50.45f, 0, 70.45f, 10}, {0, 0}, s1);
  // Half of the 99.5 pixels remain, so the correction is the mean of the two ends, (0.3 − 0.2) / 2
  // = 0.05.
  EXPECT_NEAR(half[0] - 50.45f, 0.05f, 1e-4f);  // halfway between +0.3 and −0.2

  g.begin_frame({800, 600}, 0.2);
  t.d = {};
  auto [landed, s3] = g.glide(NODE, t, {100.2f, 0, 120.2f, 10}, {0, 0}, s2);
  // With no distance left the whole −0.2 applies, so exact equality is expected rather than a near
  // match.
  EXPECT_EQ(landed[0], 100.0f);  // ends on whole pixels
  EXPECT_EQ(landed[2], 120.0f);
}

TEST(PixelSnap, TinyDistancesUseThePreviousFraction) {
  Glides g;
  g.begin_frame({800, 600}, 0);
  GlideTarget t{.d = {0.01f, 0, 0.01f, 0}, .rest = {10, 0, 30, 10}};
  auto [a, without_prev] = g.glide(NODE, t, {10.01f, 0, 30.01f, 10}, {0, 0}, std::nullopt);
  // A distance of 0.01 is too small to derive a fraction from, so without a previous state it
  // falls back to 0, and with one it carries over that state's 0.5.
  EXPECT_EQ(without_prev.fraction[0], 0.0f);
  SnapState prev = without_prev;
  prev.fraction = {0.5f, 0, 0.5f, 0};
  // A second node id keeps this call apart from the one just made in the same frame.
  auto [b, with_prev] = g.glide(NodeId{8}, t, {10.01f, 0, 30.01f, 10}, {0, 0}, prev);
  EXPECT_EQ(with_prev.fraction[0], 0.5f);
}

TEST(PixelSnap, ScaledBoxesFadeSnappingIn) {
  const struct {
    float gap, expected;
  } cases[] = {{1.0f, 0}, {0.5f, 0.5f / 0.9375f}, {1.0f / 16, 1}};
  for (const auto& c : cases) {
    Glides g;
    g.begin_frame({800, 600}, 0);
    Rect reference = {10.4f, 0, 20.4f, 10};
    Rect live = {10.4f - c.gap, 0, 20.4f, 10};
    auto [shown, state] = g.snapped(NODE, std::nullopt, live, reference, {0, 0}, 1, 0, std::nullopt);
    // The snapped reference moves the left edge from live towards 10 by the sharpness.
    EXPECT_NEAR(shown[0], live[0] + c.expected * (10.0f - live[0]), 1e-5f) << c.gap;
    // A state comes back only at full sharpness; a partly snapped box yields none.
    EXPECT_EQ(state.has_value(), c.expected >= 1) << c.gap;
  }
}

TEST(PixelSnap, LayersSettleOverATenthOfASecond) {
  Glides g;
  const Rect at = {0, 0, 100, 100}, moved = {50, 0, 150, 100};
  g.begin_frame({800, 600}, 0);
  // The number returned by layer counts from 1, hence the − 1 before indexing snaps.
  EXPECT_EQ(g.snaps[g.layer(NODE, at, at, {0, 0}, false) - 1].settle, 1.0f);  // new: settled at once

  g.begin_frame({800, 600}, 1.0);
  EXPECT_EQ(g.snaps[g.layer(NODE, moved, moved, {0, 0}, false) - 1].settle, 0.0f);
  g.begin_frame({800, 600}, 1.05);
  // Motion was last seen at 1.0, so 0.05 of the 0.1 seconds has passed and settle is one half.
  EXPECT_NEAR(g.snaps[g.layer(NODE, moved, moved, {0, 0}, false) - 1].settle, 0.5f, 1e-5f);
  g.begin_frame({800, 600}, 1.1);
  EXPECT_EQ(g.snaps[g.layer(NODE, moved, moved, {0, 0}, false) - 1].settle, 1.0f);

  // 0.003 pixels is not motion (at most 1/256).
  g.begin_frame({800, 600}, 2.0);
  const Rect nudged = {50.003f, 0, 150.003f, 100};
  EXPECT_EQ(g.snaps[g.layer(NODE, nudged, nudged, {0, 0}, false) - 1].settle, 1.0f);
  EXPECT_FALSE(g.layers.at(NODE.value).moving);
}

TEST(PixelSnap, EntriesExpireAfter120FramesUnused) {
  Glides g;
  g.begin_frame({800, 600}, 0);  // frame 1
  g.layer(NODE, {0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0}, false);
  g.begin_frame({800, 600}, 0);  // frame 2
  g.layer(NodeId{9}, {0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0}, false);
  // NODE was last used in frame 1 and is 120 frames old at frame 121, so it goes. Node 9, used in
  // frame 2, is 119 frames old and stays. One more or one fewer frame would fail one of the two
  // checks.
  for (int i = 0; i < 119; ++i) g.begin_frame({800, 600}, 0);  // frames 3 … 121
  EXPECT_FALSE(g.layers.contains(NODE.value));
  EXPECT_TRUE(g.layers.contains(9));
}

}  // namespace
