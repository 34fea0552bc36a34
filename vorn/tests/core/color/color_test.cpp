/*
 * Pins down how a linear colour turns into sRGB hex text, comes from Oklab, and passes through a
 * four-float lane form that can be averaged. Conversions that involve rounding are compared with a
 * small tolerance, while alpha is expected back exactly. Spans too short for four lanes must end
 * the process.
 */
#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "vorn/src/core/color/color.h"

using vorn::color::Color;
using vorn::color::Oklab;

TEST(ColorHex, EncodesSrgbBytesAndClamps) {
  struct Case {
    Color color;
    const char* hex;
  };
  // Alpha skips the sRGB curve: 0.5 gives 80 as alpha but bc as green. NaN encodes as 00 in either
  // place.
  const Case cases[] = {
      {{1, 1, 1, 1}, "#ffffffff"},
      {{0, 0, 0, 0}, "#00000000"},
      {{0.0031308f, 0, 0, 1}, "#0a0000ff"},  // linear branch: 12.92 * 0.0031308 * 255 = 10.3
      {{1.5f, -0.2f, 0.5f, 0.5f}, "#ff00bc80"},
      {{NAN, 1, 1, NAN}, "#00ffff00"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.color.hex(), c.hex);
}

TEST(ColorOklab, ConvertsAndClipsPerChannel) {
  const Color white = Color::from_oklab({1, 0, 0, 1});
  EXPECT_NEAR(white.r, 1, 1e-4);
  EXPECT_NEAR(white.g, 1, 1e-4);
  EXPECT_NEAR(white.b, 1, 1e-4);
  EXPECT_EQ(Color::from_oklab({0, 0, 0, 0.5f}), (Color{0, 0, 0, 0.5f}));
  // These a and b values lie far outside sRGB, so the bounds below hold only if each channel is
  // clipped.
  const Color vivid = Color::from_oklab({0.7f, 0.4f, -0.4f, 1});
  for (float c : {vivid.r, vivid.g, vivid.b}) {
    EXPECT_GE(c, 0);
    EXPECT_LE(c, 1);
  }
}

TEST(ColorLanes, RoundTripFadeAndTransparency) {
  std::array<float, 4> lanes{};
  const Color teal{0.1f, 0.5f, 0.4f, 0.8f};
  teal.write_lanes(lanes);
  const Color back = Color::read_lanes(lanes);
  EXPECT_NEAR(back.r, teal.r, 1e-4);
  EXPECT_NEAR(back.g, teal.g, 1e-4);
  EXPECT_NEAR(back.b, teal.b, 1e-4);
  EXPECT_EQ(back.a, teal.a);

  // With alpha this close to zero the colour lanes are dropped and the default colour comes back.
  EXPECT_EQ(Color::read_lanes(std::array<float, 4>{0.3f, 0.1f, 0.1f, 0.0000005f}), Color{});

  // Halfway between opaque red and transparent red is still red, at half alpha.
  std::array<float, 4> red{}, clear{}, mid{};
  Color{1, 0, 0, 1}.write_lanes(red);
  Color{1, 0, 0, 0}.write_lanes(clear);
  for (int i = 0; i < 4; ++i) mid[i] = (red[i] + clear[i]) / 2;
  const Color half = Color::read_lanes(mid);
  EXPECT_NEAR(half.r, 1, 1e-4);
  EXPECT_NEAR(half.g, 0, 1e-4);
  EXPECT_NEAR(half.a, 0.5f, 1e-6);
}

TEST(ColorLanesDeathTest, ShortSliceStops) {
  std::array<float, 3> lanes{};
  EXPECT_DEATH(Color{}.write_lanes(lanes), "index out of bounds");
  EXPECT_DEATH(Color::read_lanes(lanes), "index out of bounds");
}
