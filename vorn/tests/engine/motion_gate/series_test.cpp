/*
 * Runs the step detector over short hand-written number series and compares the events as compact
 * text. `line` turns plain numbers into values, and `describe` calls `events` with one fixed
 * tuning and prints rule, frame and claimed range. The remaining tests call `events` with a gap in
 * the series, and `off_path` on its own.
 */
#include <gtest/gtest.h>

#include "vorn/src/core/motion_rules/series.h"

namespace vorn::motion_gate::check::series {
namespace {

// The numbers fill just the first component, so the distance between two values is their plain
// difference.
std::vector<std::optional<Value>> line(const std::vector<float>& xs) {
  std::vector<std::optional<Value>> out;
  for (float x : xs) out.push_back(Value{x, 0, 0, 0, 0, 0});
  return out;
}

std::string describe(const std::vector<float>& xs, float weight = 1) {
  Params p = tuning(60, 0.04f);
  std::string out;
  // The callback returns the same weight for all frames; with a weight of 0 even the full step
  // from 0 to 1 gives no event.
  for (const Event& e : events(line(xs), p, [&](size_t) { return weight; })) {
    out += std::string(out.empty() ? "" : " ") + e.rule + "@" + std::to_string(e.frame) + "[" + std::to_string(e.first) +
           "," + std::to_string(e.last) + "]";
  }
  return out;
}

// A step of 1 qualifies and 0.99 does not. Smaller steps can still count together: 0.5 and another
// 0.5 the same way make `changes-twice` if the value rests for two frames between them.
TEST(MotionGateSeries, StepsBecomeSnapsFlashesAndChangesTwice) {
  const struct {
    std::vector<float> xs;
    const char* want;
  } cases[] = {
      {{0, 0, 0, 1, 1, 1}, "snap@3[2,3]"},
      {{0, 0, 0, 0.99f, 0.99f, 0.99f}, ""},
      {{0, 0, 0, 1, 0, 0, 0}, "flash@3[2,5]"},                      // out and back, the return claimed
      {{0, 0, 0, 1, 1, 1, 1}, "snap@3[2,3]"},                       // it stays where it landed
      {{0, 0, 0, 0.2f, 0.4f, 0.6f, 0, 0, 0}, "flash@6[2,6]"},       // drift out, snap back
      {{0, 0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1}, "changes-twice@6[2,6]"},  // rests 2
      {{0, 0, 0, 0.5f, 0.5f, 1, 1, 1}, ""},                         // rests 1
      {{0, 0, 0, 0.5f, 0.5f, 0.5f, 0, 0, 0}, ""},                   // opposite ways
      {{0}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.xs), c.want) << ::testing::PrintToString(c.xs);
  EXPECT_EQ(describe({0, 0, 0, 1, 1, 1}, 0), "");
}

TEST(MotionGateSeries, AnAbsentValueBreaksTheStepsAroundIt) {
  auto values = line({0, 0, 0, 1, 1, 1});
  // With frame 2 absent, the jump from 0 to 1 has no neighbour to be measured against, so no snap
  // is reported at frame 3.
  values[2].reset();
  EXPECT_TRUE(events(values, tuning(60, 0.04f), [](size_t) { return 1.0f; }).empty());
}

TEST(MotionGateSeries, OffPathMeasuresFromTheSegment) {
  // The first point is 1 beside the segment. The second is 1 past its end, so the distance is to
  // the end point and not to the endless line. The third segment has no length, and the distance
  // is to its single point.
  EXPECT_FLOAT_EQ(off_path({1, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}), 1.0f);
  EXPECT_FLOAT_EQ(off_path({3, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}), 1.0f);
  EXPECT_FLOAT_EQ(off_path({0, 2, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}), 2.0f);
}

}  // namespace
}  // namespace vorn::motion_gate::check::series
