/*
 * Tests the rules for repeating motion one at a time, calling each directly instead of through the
 * whole check. Phase tests feed a list of loop positions and look for steps that break the loop's
 * pace. Kick tests move an edge in bursts with rests between and look at where the stop-start
 * finding begins and how often it counts. The last test marks frames as scrolling and counts how
 * many of them ran the view.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>

#include "vorn/src/core/motion_rules/loops.h"
#include "vorn/tests/engine/motion_gate/builder.h"

namespace vorn::motion_gate::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One snap per value from frame 0 on a rectangle that never moves, so the phase is the only thing
// that changes.
Builder phases(const std::vector<float>& values) {
  Builder b(values.size());
  const size_t t = b.track("spinner");
  for (size_t f = 0; f < values.size(); ++f) {
    Snap s = at(0, 0, 20, 20);
    s.phase = values[f];
    b.snap(t, f, s);
  }
  return b;
}

std::vector<std::string> loop_jumps(const Builder& b) {
  std::vector<check::Finding> out;
  check::loops::jumps(b.r, out);
  std::vector<std::string> lines;
  for (const auto& f : out) lines.push_back(std::to_string(f.frame) + " " + f.message);
  return lines;
}

TEST(MotionGateLoops, ARestartedLoopJumpsButAWrapDoesNot) {
  const float step = 1.0f / 60;
  std::vector<float> restart;
  // Climbs to 0.5 at frame 7 in steps of 1/60, about 0.017. The 0 pushed next is frame 8, a step
  // of 0.5 against that pace.
  for (int i = 0; i < 8; ++i) restart.push_back(0.5f - step * float(7 - i));
  restart.push_back(0.0f);
  for (int i = 1; i < 4; ++i) restart.push_back(step * float(i));
  EXPECT_THAT(loop_jumps(phases(restart)), ElementsAre("8 phase stepped 0.500 where it steps 0.017 a frame"));
  // From 0.99 to 0.006 is a step of 0.016 once the phase wraps at 1, the same as all the others.
  EXPECT_THAT(loop_jumps(phases({0.926f, 0.942f, 0.958f, 0.974f, 0.99f, 0.006f, 0.022f, 0.038f})), IsEmpty());
  const Builder wrap = phases({0.926f, 0.942f, 0.958f, 0.974f, 0.99f, 0.006f, 0.022f, 0.038f});
  EXPECT_TRUE(check::loops::periodic_phase(wrap.r.tracks[0], wrap.r.frames));
}

TEST(MotionGateLoops, AParkedLoopIsNeitherPeriodicNorJudged) {
  // The phase rests at 1 for three frames and then sets off from 0.3. Its uneven steps are not
  // reported, because a loop that stands still is left out of the judgement.
  const Builder parked = phases({0.9f, 0.95f, 0.99f, 0.1f, 0.5f, 1.0f, 1.0f, 1.0f, 0.3f, 0.31f, 0.32f, 0.33f});
  EXPECT_FALSE(check::loops::periodic_phase(parked.r.tracks[0], parked.r.frames));
  EXPECT_THAT(loop_jumps(parked), IsEmpty());
  // One repeated value at the end is enough to stop it being periodic; `turning` below differs
  // only in that last value.
  const Builder stopped = phases({0.1f, 0.2f, 0.3f, 0.3f});
  EXPECT_FALSE(check::loops::periodic_phase(stopped.r.tracks[0], stopped.r.frames));
  const Builder turning = phases({0.1f, 0.2f, 0.3f, 0.4f});
  EXPECT_TRUE(check::loops::periodic_phase(turning.r.tracks[0], turning.r.frames));
  EXPECT_TRUE(check::loops::loops(turning.r).contains(0));
}

// An edge that rests 5 frames between kicks of 10 points, `kicks` times from frame 1.
void kicking(Builder& b, size_t t, int kicks) {
  // One round is 9 frames: 6 snaps at rest, then 3 that each add 5 points. Movement therefore sets
  // off at frames 6, 15, 24, 33 and so on, and a final rest closes the track.
  float x = 0;
  size_t f = 0;
  for (int k = 0; k < kicks; ++k) {
    for (int rest = 0; rest < 6; ++rest) b.snap(t, f++, at(x, 0, 40, 40));
    for (int move = 0; move < 3; ++move) b.snap(t, f++, at(x += 5, 0, 40, 40));
  }
  for (int rest = 0; rest < 6; ++rest) b.snap(t, f++, at(x, 0, 40, 40));
}

std::vector<std::string> stop_starts(const Builder& b) {
  std::vector<check::Finding> out;
  check::kicks::kicks(b.r, {}, out);
  std::vector<std::string> lines;
  for (const auto& f : out) lines.push_back(f.element + "@" + std::to_string(f.frame) + " " + f.message);
  return lines;
}

TEST(MotionGateLoops, AnEdgeMovingInKicksIsStopStartUnlessAnInputCameBetween) {
  Builder b(60);
  kicking(b, b.track("bar"), 5);
  // Five rounds set off at 6, 15, 24, 33 and 42. The first is not a restart, so the finding stands
  // at 15 and counts 4.
  EXPECT_THAT(stop_starts(b), ElementsAre("bar@15 x rests and sets off again 4 times in 2 s"));
  Builder scripted = b;
  scripted.r.inputs.emplace_back(20, "script");
  // The script input at 20 falls in the rest before 24, so the finding moves there and counts 24,
  // 33 and 42. An event at the same frame changes nothing.
  EXPECT_THAT(stop_starts(scripted), ElementsAre("bar@24 x rests and sets off again 3 times in 2 s"));
  Builder data = b;
  data.r.inputs.emplace_back(20, "event: rows");
  EXPECT_THAT(stop_starts(data), ElementsAre("bar@15 x rests and sets off again 4 times in 2 s"));
}

TEST(MotionGateLoops, AListWhoseRowsAllKickGivesOneFinding) {
  Builder b(60);
  const size_t list = b.track("list");
  kicking(b, list, 4);
  // The rows kick on the same frames as their parent, so the list's finding stands for all four
  // tracks.
  for (int i = 0; i < 3; ++i) kicking(b, b.track("list/#" + std::to_string(i), list), 4);
  EXPECT_THAT(stop_starts(b), ElementsAre("list@15 x rests and sets off again 3 times in 2 s"));
}

TEST(MotionGateLoops, AScrollRebuildingItsViewOnAQuarterOfItsFramesIsReported) {
  for (const size_t length : {24u, 25u}) {
    Builder b(40);
    for (size_t f = 5; f < 5 + length; ++f) b.r.commits[f] = {true, 0};
    // The view runs at 5, 9, 13, 17, 21 and 25, six times in either length. 6 of 24 is exactly a
    // quarter and is reported; 6 of 25 falls below it. The two different reason values are why the
    // message names two causes.
    for (size_t f = 5; f <= 25; f += 4) b.r.commits[f].second = f == 5 ? 1 : 2;
    std::vector<check::Finding> out;
    check::commits::scroll_commits(b.r, out);
    if (length == 24) {
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(out[0].element, "frame");
      EXPECT_EQ(out[0].frame, 5u);
      EXPECT_EQ(out[0].message,
                "ran the view on 6 of the 24 frames of a scroll (poll, input): the debug build's `vorn:` warning names the site");
    } else {
      EXPECT_TRUE(out.empty());
    }
  }
}

}  // namespace
}  // namespace vorn::motion_gate::testing
