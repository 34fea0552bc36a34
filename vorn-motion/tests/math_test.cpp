#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "vorn-motion/src/math.h"

namespace math = vorn_motion::math;

TEST(EngineExp, SaturatesAndTracksTheLibrary) {
  EXPECT_EQ(math::exp(-88.0f), 0.0f);
  EXPECT_EQ(math::exp(89.0f), std::numeric_limits<float>::infinity());
  EXPECT_EQ(math::exp(0.0f), 1.0f);
  EXPECT_TRUE(std::isnan(math::exp(std::nanf(""))));
  for (float x = -86.5f; x < 88.0f; x += 0.37f) {
    const double want = std::exp(static_cast<double>(x));
    EXPECT_NEAR(math::exp(x) / want, 1.0, 4e-7) << x;
  }
}

TEST(EngineSinCos, MatchesTheLibraryOverManyTurns) {
  for (float a = -40.0f; a < 40.0f; a += 0.173f) {
    const auto sc = math::sin_cos(a);
    EXPECT_NEAR(sc.sin, std::sin(static_cast<double>(a)), 2e-7) << a;
    EXPECT_NEAR(sc.cos, std::cos(static_cast<double>(a)), 2e-7) << a;
  }
  EXPECT_EQ(math::sin_cos(0.0f).sin, 0.0f);
  EXPECT_EQ(math::sin_cos(0.0f).cos, 1.0f);
  EXPECT_TRUE(std::isnan(math::sin_cos(std::numeric_limits<float>::infinity()).sin));
}
