/*
 * Checks the names given to property ids and the four float lanes that rectangles and colors are
 * turned into for animation. The lane tests write a value to lanes, do the arithmetic of a blend
 * on them and read the result back, which shows what a blend keeps. Spans too short for four lanes
 * must stop the program.
 */
#include <array>

#include <gtest/gtest.h>

#include "vorn-motion/src/props.h"
#include "vorn-motion/src/value.h"

using namespace vorn_motion::value;
using vorn_motion::props::PropId;

TEST(PropNames, FixedNamesSharedRangesAndCustom) {
  struct Case {
    uint16_t id;
    const char* name;
  };
  // The pairs sit at the edges of ranges: 70 and 71 share one name, while 12, 63 and 96 fall back
  // to "custom".
  const Case cases[] = {{0, "opacity"}, {11, "travel"}, {12, "custom"},      {40, "custom"},
                        {63, "custom"}, {64, "fill-color"}, {70, "shadow-color"}, {71, "shadow-color"},
                        {83, "radial-color"}, {89, "scale"}, {92, "shadow"}, {95, "trim"},
                        {96, "custom"}, {200, "custom"}};
  for (const auto& c : cases) EXPECT_EQ(prop_name(PropId{c.id}), c.name) << c.id;
  EXPECT_EQ(vorn_motion::props::debug_text(vorn_motion::props::NodeId{42}), "NodeId(42)");
}

TEST(RectLanes, AnimatesEdgesSoWidthSurvivesAMove) {
  std::array<float, 4> from{}, to{}, mid{};
  Animatable<Rect>::write_lanes({0, 0, 100, 50}, from);
  Animatable<Rect>::write_lanes({100, 0, 100, 50}, to);
  EXPECT_EQ(to, (std::array<float, 4>{100, 0, 200, 50}));
  for (float t : {0.1f, 0.37f, 0.5f, 0.93f}) {
    // Both side edges move by 100, so at 0.37 they are at 37 and 137 and the width stays 100.
    for (int i = 0; i < 4; ++i) mid[i] = from[i] + (to[i] - from[i]) * t;
    EXPECT_NEAR(Animatable<Rect>::read_lanes(mid).width, 100, 1e-4);
  }
}

TEST(SrgbColorLanes, PremultipliedOklab) {
  std::array<float, 4> lanes{};
  // With alpha 0 the lanes are all zero, so the red is lost and reads back as the default color.
  Animatable<Color>::write_lanes({1, 0, 0, 0}, lanes);
  EXPECT_EQ(lanes, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(Animatable<Color>::read_lanes(lanes), Color{});

  std::array<float, 4> red{};
  Animatable<Color>::write_lanes({1, 0, 0, 1}, red);
  // Scaling all four premultiplied lanes halves just the alpha: reading divides it out again, so
  // the red stays at 1 and does not darken.
  for (float& l : red) l *= 0.5f;  // halfway to transparent
  const Color half = Animatable<Color>::read_lanes(red);
  EXPECT_NEAR(half.r, 1, 1e-4);
  EXPECT_NEAR(half.g, 0, 1e-3);
  EXPECT_NEAR(half.a, 0.5f, 1e-6);

  // Far outside the gamut: clamped channels.
  const Color clipped = Animatable<Color>::read_lanes(std::array<float, 4>{0.9f, 0.5f, 0.5f, 1});
  for (float c : {clipped.r, clipped.g, clipped.b}) {
    EXPECT_GE(c, 0);
    EXPECT_LE(c, 1);
  }
}

TEST(LanesDeathTest, ShortSlicesStop) {
  std::array<float, 3> three{};
  EXPECT_DEATH(Animatable<Rect>::write_lanes({}, three), "index out of bounds");
  EXPECT_DEATH(Animatable<Color>::read_lanes(three), "index out of bounds");
}
