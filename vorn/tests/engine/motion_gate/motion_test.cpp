/*
 * Builds small recordings of element positions frame by frame, runs the motion rules over them
 * through Builder::lines(), and compares the report text. A test creates tracks, gives them x
 * values or whole Snaps, optionally adds inputs, and then asks for the lines. Most expectations
 * match the wording in full, so a change to rounding, frame numbers or phrasing shows up here as
 * well as a change of threshold. Many cases pair a motion that is reported with one just under the
 * limit that stays silent.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "vorn/tests/engine/motion_gate/builder.h"

namespace vorn::motion_gate::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The reported frame is the first one at the new place: 100 to 102 at frame 2 is a step of exactly
// 2.0 and counts, while 101.99 is a step of 1.99 and does not.
TEST(MotionGateMotion, AJumpNeedsTwoPointsBetweenStillFrames) {
  Builder b(6);
  b.xs(b.track("card"), 0, {100, 100, 102, 102, 102, 102});
  EXPECT_THAT(b.lines(), ElementsAre("jump@2 card: x 100.0 → 102.0 (+2.0 pt) in one frame"));
  Builder near(6);
  near.xs(near.track("card"), 0, {100, 100, 101.99f, 101.99f, 101.99f, 101.99f});
  EXPECT_THAT(near.lines(), IsEmpty());
}

TEST(MotionGateMotion, AJumpItsParentMakesTooIsThParentsAlone) {
  Builder b(6);
  const size_t parent = b.track("list");
  b.xs(parent, 0, {0, 0, 2, 2, 2, 2}, 0, 400, 300);
  // The row's values already include the list's shift, so both tracks step by 2 at frame 2 and the
  // single line must come from the parent.
  b.xs(b.track("list/row", parent), 0, {100, 100, 102, 102, 102, 102});
  EXPECT_THAT(b.lines(), ElementsAre("jump@2 list: x 0.0 → 2.0 (+2.0 pt) in one frame"));
}

TEST(MotionGateMotion, AJumpOffScreenThatShowsNothingMovingIsNone) {
  Builder b(6);
  // The step is the same 2 pt that is reported for a card in view, so its place left of the window
  // is what silences it.
  b.xs(b.track("drawer"), 0, {-100, -100, -98, -98, -98, -98});
  EXPECT_THAT(b.lines(), IsEmpty());
}

TEST(MotionGateMotion, ScrollContentCarryingRowsIsAnOffsetJump) {
  Builder b(5, 800, 600);
  const size_t content = b.track("scroll/content");
  for (size_t f = 0; f < 5; ++f) {
    const float y = f < 2 ? 0.0f : -40.0f;
    Snap s = at(0, y, 400, 2000);
    // The content is 2000 tall but shows through a fixed 400×300 area, so the visible part stays
    // put while the rect behind it moves by 40.
    s.vis = {0, 0, 400, 300};
    b.snap(content, f, s);
  }
  for (int row = 0; row < 3; ++row) {
    const size_t t = b.track("scroll/content/#" + std::to_string(row), content);
    // Rows start at 100, 150 and 200 and shift by the same -40 at frame 2. They must be folded
    // into the content's line as its count, not reported as three jumps.
    for (size_t f = 0; f < 5; ++f) b.snap(t, f, at(0, float(100 + 50 * row) - (f < 2 ? 0 : 40), 400, 40));
  }
  EXPECT_THAT(b.lines(), ElementsAre("offset-jump@2 scroll/content: y 0.0 → -40.0 (-40.0 pt) in one frame, carrying 3 elements"));
}

TEST(MotionGateMotion, AJerkMustChangePaceByMoreThanTenPoints) {
  Builder b(5);
  b.xs(b.track("card"), 0, {0, 0, 0, 0, 0});
  // The y steps are 0, 1, 12 and 12, so the pace changes by 11 at frame 3. At 60 frames a second,
  // 1 and 12 pt per frame read as 60 and 720 pt/s.
  for (size_t f = 0; f < 5; ++f) b.r.tracks[0].snaps[f].second.rect[1] = f < 2 ? 0.0f : f == 2 ? 1.0f : f == 3 ? 13.0f : 25.0f;
  // Editing rect directly leaves vis at the old place, so it is brought along to keep the card
  // fully in view.
  for (auto& [f, s] : b.r.tracks[0].snaps) s.vis = s.rect;
  const auto lines = b.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "jerk@3 card: y step +1.0 → +12.0 pt/frame (60 → 720 pt/s)");
  Builder slow(5);
  // Steps of 1 and then 11 differ by exactly 10, which is not more than ten. Other rules may still
  // speak, so the loop rules out just the jerk.
  slow.xs(slow.track("card"), 0, {0, 0, 1, 12, 23});
  for (const auto& line : slow.lines()) EXPECT_EQ(line.find("jerk"), std::string::npos) << line;
}

TEST(MotionGateMotion, WholeMotionsAreJudgedByTheirShape) {
  Builder over(9);
  // The card rests at 100 after a peak of 103, which is 3 pt past a travel of 100, hence 3%.
  over.xs(over.track("card"), 0, {0, 20, 40, 60, 80, 96, 103, 100, 100});
  EXPECT_THAT(over.lines(), ElementsAre("overshoot@1 card: x 0.0 → 100.0 passes its rest by 3.0 pt (3%) over frames 1–7"));
  Builder jiggle(9);
  // The direction turns at frame 3, when x slips from 20 to 19.97, and again at frame 6, when it
  // climbs to 25. Slips of 0.03 pt a frame are enough to count as a turn.
  jiggle.xs(jiggle.track("card"), 0, {0, 10, 20, 19.97f, 19.94f, 19.91f, 25, 30, 30});
  EXPECT_THAT(jiggle.lines(), ElementsAre("jiggle@1 card: x reverses 2× over 30.0 pt (0.0 → 30.0) over frames 1–7"));
  Builder two_steps(6);
  two_steps.xs(two_steps.track("card"), 0, {0, 0.5f, 0.2f, 0.2f, 0.2f, 0.2f});
  EXPECT_THAT(two_steps.lines(), IsEmpty());
}

TEST(MotionGateMotion, AnInputDuringAMotionExcusesIt) {
  Builder b(9);
  b.xs(b.track("card"), 0, {0, 20, 40, 60, 80, 96, 103, 100, 100});
  // Frame 4 lies inside the motion's frames 1–7, so the same values that overshoot in the test
  // above now report nothing.
  b.r.inputs.emplace_back(4, "script");
  EXPECT_THAT(b.lines(), IsEmpty());
}

}  // namespace
}  // namespace vorn::motion_gate::testing

namespace vorn::motion_gate::testing {
namespace {

TEST(MotionGateMotion, HeadingTheWrongWayFirstOrOutAndBackIsAReversal) {
  Builder first(8);
  // x dips from 10 to 8 before climbing to 32, so the wrong way part is 2 pt. The second case ends
  // where it began, with its furthest point 1.2 pt out at 11.2.
  first.xs(first.track("card"), 0, {10, 8, 16, 24, 32, 32, 32, 32});
  EXPECT_THAT(first.lines(), ElementsAre("reversal@1 card: x 10.0 → 32.0 heads 2.0 pt the wrong way first over frames 1–4"));
  Builder back(8);
  back.xs(back.track("card"), 0, {10, 10.6f, 11.2f, 10.6f, 10, 10, 10, 10});
  EXPECT_THAT(back.lines(), ElementsAre("reversal@1 card: x goes 1.2 pt out from 10.0 and back over frames 1–4"));
}

}  // namespace
}  // namespace vorn::motion_gate::testing
