/*
 * Checks the rules for opacity, text changes, motion that never rests and lists that lose their
 * pinned end, by comparing report lines from built recordings. The opacity tests share one helper
 * that keeps an element still so that nothing but its opacity can be judged. The others fill in
 * snaps, texts and inputs themselves before calling lines(). Where further rules may also fire on
 * the same data, the tests look for one line and ignore the rest.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "vorn/tests/engine/motion_gate/builder.h"

namespace vorn::motion_gate::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The recording is as long as the list, one value per frame. It is returned by value so a test can
// still add inputs before asking for lines.
Builder opacities(const std::vector<float>& values) {
  Builder b(values.size());
  const size_t t = b.track("badge");
  for (size_t f = 0; f < values.size(); ++f) b.snap(t, f, at(0, 0, 10, 10, values[f]));
  return b;
}

TEST(MotionGateOpacity, ADipOfAtLeastThreeTenthsThatComesBackFlickers) {
  // A drop to 0.65 is 0.35 deep and is reported, while 0.75 is 0.25 deep and is not. The range 1–3
  // runs from the last full frame to the first full one after the dip.
  EXPECT_THAT(opacities({1, 1, 0.65f, 1, 1}).lines(), ElementsAre("flicker@2 badge: opacity 1.00 → 0.65 → 1.00 over frames 1–3"));
  EXPECT_THAT(opacities({1, 1, 0.75f, 1, 1}).lines(), IsEmpty());
  // Both edges here are steps of 0.6, yet the flicker line must stand alone, with no fade-snap
  // beside it.
  EXPECT_THAT(opacities({1, 1, 0.4f, 1, 1}).lines(), ElementsAre("flicker@2 badge: opacity 1.00 → 0.40 → 1.00 over frames 1–3"));
  Builder two_inputs = opacities({1, 1, 0.65f, 1, 1});
  // The opacity changes at frames 2 and 3, so an input at both edges excuses the dip. One input at
  // frame 2 leaves the return unexplained and the flicker stays.
  two_inputs.r.inputs = {{2, "script"}, {3, "script"}};
  EXPECT_THAT(two_inputs.lines(), IsEmpty());
  Builder one_input = opacities({1, 1, 0.65f, 1, 1});
  one_input.r.inputs = {{2, "script"}};
  EXPECT_EQ(one_input.lines().size(), 1u);
}

TEST(MotionGateOpacity, AnOpacityStepOfHalfInOneFrameIsAFadeSnap) {
  EXPECT_THAT(opacities({0, 0, 1, 1}).lines(), ElementsAre("fade-snap@2 badge: opacity 0.00 → 1.00 in one frame"));
}

TEST(MotionGateOpacity, WordsReplacedInOneFrameAreATextSwapUnlessTheyStreamOrTick) {
  struct Case {
    const char* before;
    const char* after;
    bool count_numbers;
    bool swap;
  } cases[] = {
      {"Save", "Done", false, true},     {"Save", "Saved", false, false}, {"3 left", "2 left", false, false},
      {"3 left", "2 left", true, true},
  };
  // "Saved" extends "Save", so it reads as streaming text. "3 left" to "2 left" differs just in
  // its number, which is excused until count_numbers is set.
  for (const Case& c : cases) {
    Builder b(6);
    b.r.count_numbers = c.count_numbers;
    const size_t t = b.track("button/label");
    for (size_t f = 0; f < 6; ++f) b.snap(t, f, at(0, 0, 60, 20));
    // Texts are stored as changes: the first words hold from frame 0 until the second entry
    // replaces them at frame 3.
    b.r.tracks[t].texts = {{0, c.before}, {3, c.after}};
    const auto lines = b.lines();
    if (c.swap) {
      EXPECT_THAT(lines, ElementsAre("text-swap@3 button/label: \"" + std::string(c.before) + "\" → \"" + c.after +
                                     "\" in one frame"));
    } else {
      EXPECT_THAT(lines, IsEmpty()) << c.before << " → " << c.after;
    }
  }
}

TEST(MotionGateOpacity, NeverSettlesNeedsTheLastHalfSecondWellAfterTheLastInput) {
  // The report frame is 90, the start of the last 30 of 120 frames. An input at frame 59 leaves 60
  // frames to the last one, 119, and is far enough back; moving it one frame later silences the
  // rule.
  for (const size_t last_input : {59u, 60u}) {
    Builder b(120);
    const size_t t = b.track("drifter");
    // A drift of 0.1 pt a frame is far too slow to be a jump, but it keeps going until the
    // recording ends.
    for (size_t f = 0; f < 120; ++f) b.snap(t, f, at(float(f) * 0.1f, 0, 40, 40));
    b.r.inputs.emplace_back(last_input, "script");
    const auto lines = b.lines();
    const bool found = std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("never-settles@90"); });
    EXPECT_EQ(found, last_input == 59) << last_input;
  }
}

TEST(MotionGateOpacity, APinnedListThatStopsFollowingItsEndIsUnpinned) {
  Builder b(6);
  const size_t viewport = b.track("log");
  const size_t content = b.track("log/content", viewport);
  const float heights[] = {300, 300, 301.5f, 304.5f, 304.5f, 304.5f};
  for (size_t f = 0; f < 6; ++f) {
    b.snap(viewport, f, at(0, 0, 200, 100));
    // The top stays at -200, so the end sits at 100, level with the viewport's bottom, while the
    // height is 300. Growth to 301.5 and then 304.5 leaves the end 1.5 and then 4.5 pt below. The
    // report comes at the second gap and names frame 1 as the last pinned one.
    Snap s = at(0, 100 - 300, 200, heights[f]);
    s.vis = {0, 0, 200, 100};
    b.snap(content, f, s);
  }
  const auto lines = b.lines();
  EXPECT_THAT(lines, ::testing::Contains("unpinned@3 log/content: its end, pinned at frame 1, is 4.5 pt below the viewport"));
}

}  // namespace
}  // namespace vorn::motion_gate::testing
