/*
 * Checks easing values and slopes against numbers worked out by hand, and the equality of easings,
 * curves and animations. The inputs include progress beyond both ends, empty and vertical point
 * lists, and zero steps.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "vorn-motion/src/curve.h"
#include "vorn-motion/src/easing.h"

using namespace vorn_motion::easing;
namespace curve = vorn_motion::curve;
using vorn_motion::spring::Spring;

TEST(CubicBezierEasing, SolvesXAndReportsSlope) {
  const CubicBezier ease = kEaseInOut;
  const auto mid = ease.eval_with_slope(0.5f);
  EXPECT_NEAR(mid.value, 0.5f, 1e-7);
  EXPECT_GT(mid.slope, 1.0f);

  // Both control points lie on the diagonal, so x and y are the same function of the curve's
  // parameter. The easing is then y = x with slope 1.
  const CubicBezier straight{0.25f, 0.25f, 0.75f, 0.75f};
  for (float p = 0.05f; p < 1.0f; p += 0.05f) {
    const auto v = straight.eval_with_slope(p);
    EXPECT_NEAR(v.value, p, 1e-7) << p;
    EXPECT_NEAR(v.slope, 1.0f, 1e-5) << p;
  }

  // A vertical start (x1 = 0) has the steep stand-in slope.
  EXPECT_EQ((CubicBezier{0, 0.5f, 0.5f, 1}).eval_with_slope(0).slope, 1000.0f);
  // Progress outside [0, 1] is held at the nearer end.
  EXPECT_EQ(ease.eval_with_slope(-1).value, 0.0f);
  EXPECT_EQ(ease.eval_with_slope(2).value, 1.0f);
  EXPECT_EQ(ease.eval_with_slope(1).slope, 0.0f);

  // Monotone and within [0, 1] across the range, even for a curve Newton struggles with.
  const CubicBezier sharp{0.9f, 0.0f, 0.1f, 1.0f};
  float last = 0;
  for (float p = 0.001f; p < 1.0f; p += 0.01f) {
    const float y = sharp.eval_with_slope(p).value;
    // The small slack lets neighbouring results differ by rounding without counting as a fall.
    EXPECT_GE(y, last - 1e-6f) << p;
    last = y;
  }
}

TEST(StepsEasing, FollowsJumpPositions) {
  struct Case {
    uint16_t count;
    StepPosition position;
    float p, want;
  };
  // JumpEnd at 0.99 has passed floor(3.96) = 3 of 4 jumps, hence 0.75. JumpBoth at 0.1 has made
  // its first of 5 jumps, hence 0.2. JumpNone at 0.3 is on step 1 of 3 rises, hence 1/3. With a
  // count of 0 no division is possible, and the result is 0 or 1 by position.
  const Case cases[] = {
      {4, StepPosition::JumpEnd, 0.0f, 0.0f},   {4, StepPosition::JumpEnd, 0.1f, 0.0f},
      {4, StepPosition::JumpEnd, 0.25f, 0.25f}, {4, StepPosition::JumpEnd, 0.5f, 0.5f},
      {4, StepPosition::JumpEnd, 0.99f, 0.75f}, {4, StepPosition::JumpEnd, 1.0f, 1.0f},
      {4, StepPosition::JumpStart, 0.1f, 0.25f}, {4, StepPosition::JumpBoth, 0.1f, 0.2f},
      {4, StepPosition::JumpNone, 0.3f, 1.0f / 3.0f}, {4, StepPosition::JumpStart, 0.0f, 0.25f},
      {0, StepPosition::JumpEnd, 0.5f, 0.0f},   {0, StepPosition::JumpStart, 0.5f, 1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(steps(c.count, c.position, c.p), c.want)
        << c.count << " " << static_cast<int>(c.position) << " " << c.p;
  }
  // Steps are flat between jumps, and the slope is 0 even at 0.5, where a jump sits.
  EXPECT_EQ(eval_with_slope(Easing{Steps{4, StepPosition::JumpEnd}}, 0.5f).slope, 0.0f);
}

TEST(PiecewiseEasing, InterpolatesClampsAndHandlesDegenerateSegments) {
  static const Point kPoints[] = {{0, 0}, {0.5f, 0.8f}, {1, 1}};
  struct Case {
    float p, value, slope;
  };
  // The first segment rises 0.8 over 0.5, slope 1.6, so 0.25 gives 0.4. Beyond the ends the value
  // is held but the slope stays that of the end segment.
  const Case cases[] = {{0.25f, 0.4f, 1.6f}, {0.75f, 0.9f, 0.4f}, {2.0f, 1.0f, 0.4f}, {-1.0f, 0.0f, 1.6f}};
  for (const auto& c : cases) {
    const auto v = piecewise(kPoints, c.p);
    EXPECT_FLOAT_EQ(v.value, c.value) << c.p;
    EXPECT_FLOAT_EQ(v.slope, c.slope) << c.p;
  }
  static const Point kVertical[] = {{0.5f, 0.2f}, {0.5f, 0.9f}};
  // Both points share one x, so there is no run to divide by. The later y wins with slope 0, even
  // for progress before that x.
  EXPECT_FLOAT_EQ(piecewise(kVertical, 0.3f).value, 0.9f);
  EXPECT_EQ(piecewise(kVertical, 0.3f).slope, 0.0f);
  // An empty list acts as the identity, with slope 1.
  EXPECT_EQ(piecewise({}, 0.3f).value, 0.3f);
  EXPECT_EQ(piecewise({}, 0.3f).slope, 1.0f);
  static const Point kOne[] = {{0.2f, 0.7f}};
  EXPECT_EQ(piecewise(kOne, 0.9f).value, 0.7f);
}

TEST(CurveEquality, ComparesTagsAndFloatsAsFloats) {
  // Comparing bytes would call a NaN equal to itself and 0 different from -0; comparing as floats
  // gives the opposite in both cases.
  const float nan = std::nanf("");
  const curve::Curve timed_nan = curve::Timed{nan, Linear{}};
  EXPECT_NE(timed_nan, timed_nan);
  const curve::Curve spring = Spring{0.3f, 0.0f}, arrive = curve::Arrive{0.3f, 0.0f};
  EXPECT_NE(spring, arrive);
  EXPECT_EQ(spring, curve::Curve(Spring{0.3f, -0.0f}));

  static const Point a[] = {{0, 0}, {1, 1}};
  std::vector<Point> b(std::begin(a), std::end(a));
  // The points sit at different addresses, so equality has to look at their contents. The repeated
  // last point added below leaves the shape alone but still makes the lists differ.
  EXPECT_EQ(Easing{Piecewise{a}}, Easing{Piecewise{b}});
  b.push_back({1, 1});
  EXPECT_NE(Easing{Piecewise{a}}, Easing{Piecewise{b}});

  curve::Anim x, y;
  x.velocity = curve::Given{1};
  y.velocity = curve::Given{2};
  EXPECT_NE(x, y);
  x.velocity = y.velocity = curve::FromRest{};
  EXPECT_EQ(x, y);
  y.token = 3;
  EXPECT_NE(x, y);
}
