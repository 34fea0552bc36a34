/*
 * Pins the small helpers of the motion rules by exact values: threshold lookup, path shortening,
 * column layout of findings, folding of digits, and seconds turned into frames. The tests share no
 * state, and each calls a helper directly without a recording.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vorn/tests/engine/motion_gate/builder.h"

namespace vorn::motion_gate::check {
namespace {

TEST(MotionGateRules, ThresholdsComeFromTheTableAndUnknownNamesNeverQualify) {
  EXPECT_EQ(rule("jump"), 2.0f);
  EXPECT_EQ(rule("lands-unseen"), 40.0f);
  EXPECT_EQ(rule("faint"), 0.25f);
  EXPECT_EQ(rule("twice"), 0.0f);
  // Names are matched by case. An unknown name gives infinity, a threshold no finite measurement
  // can exceed.
  EXPECT_TRUE(std::isinf(rule("Jump")));
  EXPECT_TRUE(std::isinf(rule("")));
}

TEST(MotionGateRules, ShortNamesKeepTheLastTwoNamedSegments) {
  // Segments starting with `#` are kept but not counted, so `list/#3/label` has two named
  // segments. An empty segment does count, which is why `a//b` gives `/b`.
  const std::pair<const char*, const char*> cases[] = {
      {"app/main/list/#3/label", "list/#3/label"}, {"list/#3/label", "list/#3/label"}, {"a/b/c", "b/c"},
      {"a/#1/#2", "a/#1/#2"}, {"#1/#2", "#1/#2"}, {"", ""}, {"a", "a"}, {"a//b", "/b"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(short_name(path), want) << path;
}

TEST(MotionGateRules, FindingLinesPadEachColumnAndNeverCut) {
  // The name column is 44 wide: 13 characters here plus 31 spaces. The rule takes 16 and the frame
  // number 4.
  const Finding f{"list/#3/label", "mounted", "appear-then-jump", 7};
  EXPECT_EQ(f.text(), "appear-then-jump list/#3/label" + std::string(31, ' ') + " @7    mounted");
  const Finding wide{std::string(50, 'e'), "m", "jump", 12345};
  EXPECT_EQ(wide.text(), "jump             " + std::string(50, 'e') + " @12345 m");
  EXPECT_EQ(findings_text({}), "");
  EXPECT_EQ(findings_text({f, f}), f.text() + "\n" + f.text() + "\n");
}

TEST(MotionGateRules, TicksFoldDigitRuns) {
  EXPECT_EQ(ticks("3 left of 12"), "# left of #");
  EXPECT_EQ(ticks("Save"), "Save");
}

TEST(MotionGateRules, FrameCountsFloorAndNeverWrap) {
  EXPECT_EQ(frame_count(0.25, 60), 15u);
  // The product of 0.3 and 50 rounds to exactly 15 in double, so flooring does not lose a frame.
  EXPECT_EQ(frame_count(0.3, 50), 15u);
  EXPECT_EQ(frame_count(-1, 60), 0u);
  EXPECT_EQ(frame_count(NAN, 60), 0u);
  EXPECT_EQ(frame_count(1e30, 60), SIZE_MAX);
}

}  // namespace
}  // namespace vorn::motion_gate::check
