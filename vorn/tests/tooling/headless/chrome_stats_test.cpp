/*
 * Pins the numbers the headless tooling produces for window buttons and for timed runs. The button
 * cases go from geometry in points, through placement by a fresh runtime, to pixels painted into
 * an RGBA frame at scale 2. The statistics cases feed short lists of frame times and compare exact
 * results, and the last test builds a timeline from launch arguments and asks whether it has too
 * many frames. No test depends on another.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "vorn/src/app/builder/app.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/src/tooling/headless/chrome.h"
#include "vorn/src/tooling/headless/stats.h"
#include "vorn/src/tooling/script/timeline.h"

namespace {

using vorn::tooling::Chrome;
using vorn::tooling::LightRect;

// Buttons are 14 points wide and start 23 apart, so the inset is the first x plus 2 * 23 + 14: 7
// gives 67 and 16 gives 76. A spot is enough to yield rectangles even when the flag is false; with
// neither there are none and the inset is 0.
TEST(Chrome, TrafficLightsSitWhereTheWindowPutsThem) {
  struct Case {
    Chrome chrome;
    float inset;
    std::optional<float> first_x, y;
  } cases[] = {
      {Chrome{}, 0, std::nullopt, std::nullopt},
      {Chrome{std::nullopt, true}, 67, 7, 6},
      {Chrome{std::array<float, 2>{16, 10}, false}, 76, 16, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.chrome.titlebar_inset(), c.inset);
    auto rects = c.chrome.traffic_light_rects();
    ASSERT_EQ(rects.has_value(), c.first_x.has_value());
    if (!rects) continue;
    for (int i = 0; i < 3; ++i) EXPECT_EQ((*rects)[i], (LightRect{*c.first_x + 23.0f * i, *c.y, 14, 14}));
  }
  // At least one decimal is printed and at most two, without an exponent; the exact tie 10.125
  // goes up to 10.13.
  EXPECT_EQ(vorn::tooling::rect_text(18, 19, 14, 14), "[18.0, 19.0, 14.0, 14.0]");
  EXPECT_EQ(vorn::tooling::rect_text(10.125f, -0.5f, 1e7f, 0.004f), "[10.13, -0.5, 10000000.0, 0.0]");
}

// A run without a window asks the runtime where the buttons go: the builder's spot holds under
// the standard title bar, a title bar of the window's own places them in its band, and the runtime
// keeps the insets they leave.
TEST(Chrome, ARunWithoutAWindowPlacesTheButtonsThroughTheRuntime) {
  struct Case {
    vorn::app::Chrome chrome;
    std::optional<vorn::app::TitleBar> bar;
    Chrome want;
    std::array<float, 3> insets;
  } cases[] = {
      {{1, {18, 19}, true, true}, std::nullopt, Chrome{std::array<float, 2>{18, 19}, false}, {78, 0, 0}},
      {{0, {}, true, false}, std::nullopt, Chrome{std::nullopt, true}, {67, 0, 0}},
      {{0, {}, false, false}, std::nullopt, Chrome{}, {0, 0, 0}},
      {{0, {}, true, false}, vorn::app::TitleBar{0, {}, 52}, Chrome{std::array<float, 2>{16, 19}, false}, {76, 0, 52}},
  };
  for (const Case& c : cases) {
    // A new runtime for each case keeps insets from carrying over. In the last case the 52-point
    // band centres the buttons at (52 - 14) / 2 = 19, and the insets hold 16 + 46 + 14 = 76 on the
    // left and the band's 52.
    vorn::runtime::Runtime rt(false, vorn::runtime::inter_text_system(), 400, 300, 1);
    const Chrome got = vorn::tooling::headless_lights(rt, c.chrome, c.bar);
    EXPECT_EQ(got.spot, c.want.spot);
    EXPECT_EQ(got.shown, c.want.shown);
    EXPECT_EQ(rt.window.titlebar.insets.values, c.insets);
  }
}

TEST(Chrome, PaintingDrawsCirclesAndATintedOutline) {
  const auto rects = *Chrome{std::nullopt, true}.traffic_light_rects();
  const std::uint32_t w = 150, h = 60;
  std::vector<std::uint8_t> frame(w * h * 4, 0);
  // Colour starts at zero and alpha at 77, so the expected pixels also show that painting leaves
  // alpha alone.
  for (std::size_t i = 3; i < frame.size(); i += 4) frame[i] = 77;
  vorn::tooling::headless::paint_traffic_lights(frame, w, h, rects, 2);
  auto px = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = frame.data() + (y * w + x) * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  struct Case {
    std::uint32_t x, y;
    std::array<int, 4> want;
  } cases[] = {
      {28, 26, {255, 95, 87, 77}},   // close, centre
      {74, 26, {254, 188, 46, 77}},  // minimise
      {120, 26, {40, 200, 64, 77}},  // zoom
      {50, 4, {0, 160, 204, 77}},    // outline, top row
      {6, 4, {0, 192, 245, 77}},     // a corner is tinted twice
      {142, 48, {0, 192, 245, 77}},
      {143, 30, {0, 0, 0, 77}},      // outside the outline
  };
  // The first button's centre, (14, 13) in points, is pixel (28, 26). The outline lies 4 points
  // out from the buttons, so its right column is (67 + 4) * 2 = 142. Each tint keeps a fifth of
  // what is beneath: green goes 0, 160, then 192 at a corner.
  for (const Case& c : cases) EXPECT_EQ(px(c.x, c.y), c.want) << c.x << "," << c.y;
  // A frame narrower than the outline only loses what falls outside it.
  std::vector<std::uint8_t> narrow(20 * 10 * 4, 0);
  vorn::tooling::headless::paint_traffic_lights(narrow, 20, 10, rects, 2);
  EXPECT_EQ(narrow[(4 * 20 + 6) * 4 + 1], 192);
}

TEST(FrameStats, MeanSkipsTheFirstFramePercentilesDoNot) {
  struct Case {
    std::vector<double> times;
    double mean, p50, p95, max;
  } cases[] = {
      {{1, 2, 3, 4}, 3, 3, 4, 4},
      {{5}, 5, 5, 5, 5},
      {{9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1, 1, 1, 9},
  };
  // In the last case the leading 9 is left out of the mean but still sets the maximum. A single
  // sample has to serve as its own mean.
  for (const Case& c : cases) {
    auto s = vorn::tooling::headless::frame_stats(c.times);
    EXPECT_EQ(std::tie(s.mean, s.p50, s.p95, s.max), std::tie(c.mean, c.p50, c.p95, c.max)) << c.times.size();
  }
  EXPECT_EQ(vorn::tooling::headless::percentile({}, 0.95), 0);
}

TEST(FrameStats, RunsPastTenMillionFramesAreRefused) {
  using vorn::tooling::headless::Timeline;
  vorn::tooling::args::Args args;
  // Edits a copy, so one case's settings never reach the next.
  auto over = [&](auto edit) {
    vorn::tooling::args::Args a = args;
    edit(a);
    return vorn::tooling::headless::too_many_frames(*Timeline::of(a, {}));
  };
  EXPECT_EQ(over([](auto& a) { a.frames = 10'000'000; }), std::nullopt);
  EXPECT_EQ(over([](auto& a) { a.frames = 10'000'001; }), "the run would be 10000001 frames; at most 10000000");
  // Adding the start to the largest count must saturate; a wrapped sum would look like a tiny run
  // and pass.
  EXPECT_EQ(over([](auto& a) { a.frames = UINT64_MAX, a.start = 1; }),
            "the run would be 18446744073709551615 frames; at most 10000000");
  EXPECT_EQ(over([](auto& a) { a.at = 1e30; }), "the run would be 18446744073709551615 frames; at most 10000000");
  EXPECT_NE(over([](auto& a) { a.fps = 1.0 / 0.0, a.video = "v.mp4"; }), std::nullopt);
}

}  // namespace
