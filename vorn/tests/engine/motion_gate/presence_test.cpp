/*
 * Covers elements that appear, vanish, return or are replaced, along with motion after a load and
 * frames requested after the end. Presence is expressed by snaps: a track exists on the frames
 * that have one, so a gap is an unmount followed by a new mount. Tests lay down such ranges, add
 * texts, flags, loads or wake requests to the recording, and then read the lines. Several cases
 * check that related events are folded into one report or reworded when they occur together.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "vorn/tests/engine/motion_gate/builder.h"

namespace vorn::motion_gate::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A still element present on frames [first, last].
void still(Builder& b, size_t t, size_t first, size_t last, float x, float y, float w, float h, float opacity = 1) {
  // Both ends are included, so first 5 and last 11 give seven frames. The frames outside the range
  // get no snap, which is what makes the element absent there.
  for (size_t f = first; f <= last; ++f) b.snap(t, f, at(x, y, w, h, opacity));
}

TEST(MotionGatePresence, PopInNeedsSixteenSquarePointsAndNoFade) {
  Builder b(12);
  // The recording starts at frame 0 and these mount at frame 5, so they count as arrivals and not
  // as part of the opening picture.
  still(b, b.track("dot"), 5, 11, 10, 10, 5, 3);  // 15 pt²
  still(b, b.track("chip"), 5, 11, 40, 10, 4, 4);  // 16 pt²
  const size_t fading = b.track("fading");
  b.snap(fading, 5, at(80, 10, 40, 40, 1.0f));
  // Opacity moves from 1.0 to 0.98 right after the mount, and even this small change counts as a
  // transition, so the fading element is left out of the report.
  for (size_t f = 6; f < 12; ++f) b.snap(fading, f, at(80, 10, 40, 40, 0.98f));
  EXPECT_THAT(b.lines(), ElementsAre("pop-in@5 chip: mounted at opacity 1.00, 4×4 at (40,10) with no transition"));
}

TEST(MotionGatePresence, ARowAndItsLabelMountingTogetherPopInOnce) {
  Builder b(12);
  const size_t row = b.track("list/row");
  still(b, row, 5, 11, 0, 0, 200, 40);
  // The label is linked to the row and mounts on the same frame, so the row's line speaks for it.
  still(b, b.track("list/row/label", row), 5, 11, 10, 10, 100, 20);
  EXPECT_THAT(b.lines(), ElementsAre("pop-in@5 list/row: mounted at opacity 1.00, 200×40 at (0,0) with no transition"));
}

TEST(MotionGatePresence, VanishingAndComingBackAtItsPlaceFlickers) {
  Builder b(20);
  const size_t card = b.track("card");
  still(b, card, 0, 4, 0, 100, 100, 40);
  // Frames 5 to 7 are empty, hence 3 frames later. The card returns at y 102, and 2 pt away still
  // counts as the same place.
  still(b, card, 8, 19, 0, 102, 100, 40);
  // The return is a mount of its own.
  EXPECT_THAT(b.lines(), ElementsAre("flicker@5 card: vanished at opacity 1.00 and came back 3 frames later at the same place",
                                     "pop-in@8 card: mounted at opacity 1.00, 100×40 at (0,102) with no transition"));
  Builder lower(20);
  const size_t c2 = lower.track("card");
  still(lower, c2, 0, 4, 0, 100, 100, 40);
  // At y 105 the return is 5 pt off, so the flicker becomes a plain pop-out followed by an
  // unrelated pop-in.
  still(lower, c2, 8, 19, 0, 105, 100, 40);
  EXPECT_THAT(lower.lines(),
              ElementsAre("pop-out@5 card: unmounted at opacity 1.00, 100×40 at (0,100)",
                          "pop-in@8 card: mounted at opacity 1.00, 100×40 at (0,105) with no transition"));
}

TEST(MotionGatePresence, UnmountsAreJudgedByTheOpacityTheyLeftAt) {
  // A null text means that no line is expected. An exit at 0.04 is as good as faded, 0.3 is a fade
  // cut short, and 0.5 is already a full pop-out.
  const std::pair<float, const char*> cases[] = {
      {0.04f, nullptr},
      {0.3f, "cut-exit@5 card: unmounted at opacity 0.30 before its fade reached 0"},
      {0.5f, "pop-out@5 card: unmounted at opacity 0.50, 100×40 at (0,100)"},
  };
  for (const auto& [opacity, want] : cases) {
    Builder b(10);
    still(b, b.track("card"), 0, 4, 0, 100, 100, 40, opacity);
    const auto lines = b.lines();
    if (want) {
      EXPECT_THAT(lines, ElementsAre(want)) << opacity;
    } else {
      EXPECT_THAT(lines, IsEmpty()) << opacity;
    }
  }
}

TEST(MotionGatePresence, APopInReplacingARowWithTheSameTextSaysSo) {
  Builder b(40);
  const size_t old_row = b.track("list/#1");
  still(b, old_row, 0, 29, 0, 100, 200, 40);
  // The shared first_text is what ties the two rows together, since their paths differ. The old
  // row's last frame is 29 and the new one's first is 30, so there is no gap between them.
  b.r.tracks[old_row].first_text = "Groceries";
  const size_t new_row = b.track("list/#9");
  still(b, new_row, 30, 39, 0, 140, 200, 40);
  b.r.tracks[new_row].first_text = "Groceries";
  EXPECT_THAT(b.lines(),
              ElementsAre("pop-in@30 list/#9: mounted at opacity 1.00, 200×40 at (0,140) with no transition; replaces "
                          "list/#1 which vanished from (0,100) this frame (identity lost)",
                          "pop-out@30 list/#1: unmounted at opacity 1.00, 200×40 at (0,100)"));
}

TEST(MotionGatePresence, AMountThatMovesNextFrameAppearsThenJumps) {
  Builder b(12);
  const size_t t = b.track("toast");
  b.snap(t, 5, at(0, 100, 100, 40));
  // The x value changes from 0 to 2 on the frame right after the mount. Both the mount and the
  // jump are then reported under the joint name, in place of a pop-in and a plain jump.
  still(b, t, 6, 11, 2, 100, 100, 40);
  EXPECT_THAT(b.lines(),
              ElementsAre("appear-then-jump@5 toast: mounted at opacity 1.00, 100×40 at (0,100) with no transition, then moved 2 pt",
                          "appear-then-jump@6 toast: x 0.0 → 2.0 (+2.0 pt) in one frame"));
}

TEST(MotionGatePresence, RemountNeedsWordsOfEightBytes) {
  for (const std::string words : {"Buy milk", "Buy mil"}) {
    Builder b(20);
    const size_t leaving = b.track("list/#1");
    // The old row is marked as exiting on frames 10 and 11, so it is still present when its copy
    // mounts at frame 10.
    for (size_t f = 0; f < 12; ++f) b.snap(leaving, f, at(0, 100, 200, 40, 1, check::SHOWN | (f >= 10 ? check::EXITING : 0)));
    b.r.tracks[leaving].texts.emplace_back(0, words);
    const size_t copy = b.track("list/#2");
    // The copy starts at opacity 0, so its arrival is not an abrupt one, and the remount must be
    // found from the matching words.
    for (size_t f = 10; f < 20; ++f) b.snap(copy, f, at(0, 140, 200, 40, f == 10 ? 0.0f : 1.0f));
    b.r.tracks[copy].texts.emplace_back(10, words);
    const auto lines = b.lines();
    const bool found = std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("remount@10"); });
    // "Buy milk" has exactly 8 bytes and is matched, while "Buy mil" has 7 and is too short to
    // tell a copy from a chance repeat.
    EXPECT_EQ(found, words.size() == 8) << words;
    if (found) {
      EXPECT_THAT(lines, ::testing::Contains("remount@10 list/#1: \"Buy milk\" leaves as a copy mounts at list/#2"));
    }
  }
}

}  // namespace
}  // namespace vorn::motion_gate::testing

namespace vorn::motion_gate::testing {
namespace {

TEST(MotionGatePresence, AnElementThatTravelsThenIsClippedWhereItRestsLandsUnseen) {
  Builder b(12);
  const size_t chip = b.track("chip");
  for (size_t f = 0; f < 12; ++f) {
    // x climbs by 10 a frame from frame 3, reaches 50 at frame 7 and rests there. The chip is seen
    // at rest on frame 8 before it is hidden.
    const float x = f < 3 ? 0.0f : f < 8 ? float(f - 2) * 10 : 50.0f;
    Snap s = at(x, 100, 20, 20);
    // The visible area shrinks to nothing while rect keeps its size and place, so the chip is
    // clipped and not unmounted.
    if (f >= 9) s.vis = {x, 100, 0, 0};
    b.snap(chip, f, s);
  }
  EXPECT_THAT(b.lines(), ::testing::Contains("lands-unseen@9 chip: travelled in view, then its clip hid it where it rests"));
}

TEST(MotionGatePresence, ADuplicateKeyShowsTwice) {
  Builder b(4);
  const size_t dup = b.track("list/#3#dup");
  // At opacity 0.2 the duplicate is not yet reported; the line comes at frame 2, when it reaches
  // 0.5.
  b.snap(dup, 1, at(0, 0, 10, 10, 0.2f));
  b.snap(dup, 2, at(0, 0, 10, 10, 0.5f));
  b.snap(dup, 3, at(0, 0, 10, 10, 0.5f));
  EXPECT_THAT(b.lines(), ::testing::Contains("twice@2 list/#3#dup: a second element under its key"));
}

TEST(MotionGatePresence, RowsThatMoveAfterLoadingWithTheViewAreLoadMotionOnce) {
  Builder b(10);
  const size_t list = b.track("list");
  const size_t row = b.track("list/row", list);
  // Both drift down a point a frame from frame 5: the list reports for its row.
  for (size_t f = 2; f < 10; ++f) {
    // The list is at 1 on frame 5 and at 2 on frame 6, so the 2.0 pt since the load is reached at
    // frame 6. Steps of 1 pt stay below the jump limit, which leaves load-motion as the one
    // report.
    const float y = f < 5 ? 0.0f : float(f - 4);
    b.snap(list, f, at(0, y, 400, 400));
    b.snap(row, f, at(0, y + 100, 400, 40));
  }
  b.r.loads = {2};
  EXPECT_THAT(b.lines(), ElementsAre("load-motion@6 list: loaded at frame 2, then moved 2.0 pt by frame 6"));
}

TEST(MotionGatePresence, ARunThatStillWakesASecondAfterItsMotionEnded) {
  Builder b(150);
  b.r.motion_end = 10;
  // Frame 80 is 70 frames after the end, and 70/60 is 1.17 s. Frame 69 is 59 frames after it, or
  // 0.98 s, which is under the second allowed.
  b.r.wants_frame[80] = true;
  EXPECT_THAT(b.lines(), ElementsAre("wakes-after-end@80 frame: asked for a frame 1.17 s after the motion ended"));
  // The same builder is used again, so the late request has to be cleared before the earlier one
  // is tried.
  b.r.wants_frame[80] = false;
  b.r.wants_frame[69] = true;
  EXPECT_THAT(b.lines(), IsEmpty());
}

}  // namespace
}  // namespace vorn::motion_gate::testing
