// The buttons' placement in a drawn title bar, snapping window frames to device pixels and the
// window-frame spring.
#include <cmath>

#include <gtest/gtest.h>

#include "vorn/src/engine/windowing/chrome.h"
#include "vorn/src/engine/windowing/frame_anim.h"

namespace vorn::window {
namespace {

// The buttons' origin comes from layered sources: the view's setting outranks the window's title
// bar, and a bar with a spot of its own outranks the spot in the base placement. With no spot at
// all, they are centred in the bar's height.
TEST(FrameChrome, ButtonsSitAtTheBarsSpotTheWindowsOrCentred) {
  using chrome::Placement;
  using chrome::TitleBar;
  const Placement system{};
  const Placement spot{1, {18, 19}, true, false};
  struct Case {
    const char* name;
    Placement base;
    std::optional<TitleBar> window_bar;
    chrome::TitlebarSetting view;
    std::array<float, 2> want;
  };
  // The centred cases fit (height - 14) / 2, rounded: 28 gives 7, 40 gives 13 and 52 gives 19. A
  // height of 10 would give -2, which is held at 0.
  const Case cases[] = {
      {"28 points high: centred", system, TitleBar{0, {}, 28}, {}, {16, 7}},
      {"29 points: 7.5 rounds up", system, TitleBar{0, {}, 29}, {}, {16, 8}},
      {"10 points: never above the window", system, TitleBar{0, {}, 10}, {}, {16, 0}},
      {"the window's spot", spot, TitleBar{0, {}, 28}, {}, {18, 19}},
      {"the bar's own spot wins", spot, TitleBar{1, {30, 4}, 28}, {}, {30, 4}},
      {"the view's bar replaces the window's", system, TitleBar{1, {30, 4}, 28}, {TitleBar{0, {}, 40}, {}}, {16, 13}},
      {"the view's height", system, TitleBar{0, {}, 28}, {std::nullopt, 52.0f}, {16, 19}},
  };
  for (const Case& c : cases) {
    const Placement got = chrome::frame_chrome(c.base, c.window_bar, c.view);
    EXPECT_EQ(got.kind, 1) << c.name;
    EXPECT_EQ(got.origin, c.want) << c.name;
    EXPECT_TRUE(got.shows_buttons && got.draws_title_bar) << c.name;
  }
  EXPECT_EQ(chrome::frame_chrome(spot, std::nullopt, {}), spot) << "no drawn title bar: the base as it is";
}

TEST(FrameSnap, WholeDevicePixelsHalvesAwayFromZero) {
  // At scale 2, 10.25 is 20.5 device pixels, which goes to 21 and back to 10.5; rounding halves to
  // even would give 10. At scale 1, -0.5 must become -1, not 0.
  EXPECT_EQ(frame::snap({10.25f, 10.75f, -0.5f, 3}, 2), (frame::Rect{10.5f, 11, -0.5f, 3}));
  EXPECT_EQ(frame::snap({10.25f, 10.75f, -0.5f, 0.5f}, 1), (frame::Rect{10, 11, -1, 1}));
}

TEST(FrameAnim, SpringsToItsTargetAndTurnsWithoutAJump) {
  const auto spring = vorn_motion::spring::Spring::smooth(0.4f, 0);
  const frame::Rect from{0, 0, 400, 300}, to{100, 50, 600, 400};
  const frame::FrameAnim a = frame::FrameAnim::retarget(std::nullopt, spring, from, to, 1.0);
  EXPECT_EQ(a.sample(1.0).first, from);
  EXPECT_GT(a.end, 1.0);
  EXPECT_EQ(a.sample(a.end).first, to) << "at its end: the target";
  EXPECT_EQ(a.sample(a.end).second, frame::Rect{}) << "at rest";

  // Half-way a new target: the motion starts where the old one was, at its speed.
  const double mid = (1.0 + a.end) / 2;
  const auto [at, speed] = a.sample(mid);
  // With a running animation passed in, its sampled frame and speed win over the `from` argument.
  const frame::FrameAnim b = frame::FrameAnim::retarget(a, spring, from, {0, 0, 500, 500}, mid);
  EXPECT_EQ(b.from, at);
  EXPECT_EQ(b.velocity, speed);
  EXPECT_EQ(b.sample(mid).first, at);

  // Without a spring the animation ends at the moment it starts, so its first sample is already
  // the target.
  const frame::FrameAnim jump = frame::FrameAnim::retarget(a, std::nullopt, from, to, mid);
  EXPECT_EQ(jump.end, mid);
  EXPECT_EQ(jump.sample(mid).first, to);

  frame::FrameAnim moved = a;
  // Both ends move by the same offset and sizes stay: the target's 100, 50 becomes 105, 45.
  moved.shift(5, -5);
  EXPECT_EQ(moved.target, (frame::Rect{105, 45, 600, 400}));
  EXPECT_EQ(moved.from, (frame::Rect{5, -5, 400, 300}));
}

}  // namespace
}  // namespace vorn::window
