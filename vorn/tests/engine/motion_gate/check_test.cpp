/*
 * Runs the whole motion check over hand-written recordings and compares the findings as text
 * lines. The tests cover what happens around the individual rules: the order of findings, folding
 * a descendant's fault into its ancestor's, and the frames a load excuses. Each recording is built
 * to sit just inside or just outside one of those limits.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "vorn/tests/engine/motion_gate/builder.h"

namespace vorn::motion_gate::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(MotionGateCheck, FindingsSortByFrameThenRuleName) {
  Builder b(10);
  b.xs(b.track("card"), 0, {100, 100, 100, 100, 100, 102, 102, 102, 102, 102});
  for (size_t f = 4; f < 10; ++f) b.snap(b.track("toast"), f, at(300, 300, 50, 50));
  // Dropping the snap of frame 4 makes the toast first appear at frame 5, the frame of the card's
  // jump, so the rule name has to break the tie. A paint is dropped too, since snaps and paints
  // run in parallel.
  b.r.tracks[1].snaps.erase(b.r.tracks[1].snaps.begin());
  b.r.tracks[1].paints.pop_back();
  EXPECT_THAT(b.lines(), ElementsAre("jump@5 card: x 100.0 → 102.0 (+2.0 pt) in one frame",
                                     "pop-in@5 toast: mounted at opacity 1.00, 50×50 at (300,300) with no transition"));
}

// A parent whose y jerks at frame 10 and a child whose own y jerks at `child_frame`.
Builder jerks(size_t child_frame) {
  Builder b(20);
  const size_t parent = b.track("panel"), child = b.track("panel/row", parent);
  // The child's pace changes to its own, so it does not follow the parent's step.
  const auto path = [](size_t jerk_at, float pace) {
    // With a jerk at 10 and pace 13 the values run 0, 1, … 9, then 22, 35 and so on.
    std::vector<float> ys;
    float y = 0, step = 1;
    for (size_t f = 0; f < 20; ++f) {
      if (f == jerk_at) step = pace;
      y += f == 0 ? 0 : step;
      ys.push_back(y);
    }
    return ys;
  };
  const auto py = path(10, 13), cy = path(child_frame, 25);
  for (size_t f = 0; f < 20; ++f) {
    b.snap(parent, f, at(0, py[f], 200, 100));
    b.snap(child, f, at(10, 300 + cy[f], 100, 20));
  }
  return b;
}

std::vector<std::string> jerk_lines(const Builder& b) {
  std::vector<std::string> out;
  for (const auto& line : b.lines()) {
    if (line.starts_with("jerk")) out.push_back(line.substr(0, line.find(':')));
  }
  return out;
}

TEST(MotionGateCheck, AnAncestorsSameFaultWithinTwoFramesStandsForItsDescendants) {
  // A child's jerk at 12 is two frames after the parent's at 10 and is folded into it; at 13 it is
  // three frames away and is reported by itself.
  EXPECT_THAT(jerk_lines(jerks(12)), ElementsAre("jerk@10 panel"));
  EXPECT_THAT(jerk_lines(jerks(13)), ElementsAre("jerk@10 panel", "jerk@13 panel/row"));
}

TEST(MotionGateCheck, ALoadExcusesArrivalsForThreeFrames) {
  // The jump is at frame 5. A load at 3 covers frames 3, 4 and 5, while a load at 2 ends its cover
  // at frame 4.
  for (const size_t load : {3u, 4u, 5u, 2u}) {
    Builder b(10);
    b.xs(b.track("card"), 0, {100, 100, 100, 100, 100, 102, 102, 102, 102, 102});
    b.r.loads.push_back(load);
    const auto lines = b.lines();
    if (load == 2) {
      EXPECT_THAT(lines, ElementsAre("jump@5 card: x 100.0 → 102.0 (+2.0 pt) in one frame"));
    } else {
      EXPECT_THAT(lines, IsEmpty()) << load;
    }
  }
}

}  // namespace
}  // namespace vorn::motion_gate::testing
