/*
 * Drives the titlebar logic without a window: presses come in as times and positions, and the
 * button placement is computed from a style and a request. A press is remembered, so the next one
 * can become a double press if it is close enough in time and space. Each case starts with a fresh
 * Titlebar, because that memory and the last insets live in the object.
 */
#include "vorn/src/core/titlebar/titlebar.h"

#include <gtest/gtest.h>

namespace vorn::titlebar {
namespace {

TEST(Titlebar, RegionPressesDragThenDoubleOnlyWithinFourPoints) {
  struct Case {
    float second_x;
    bool first_answer, second_answer;
    PressOutcome second;
  };
  const Case cases[] = {
      {3, true, false, PressOutcome::TitlebarAction},  // 0.3 s and 3 points apart: a double press
      {5, true, true, PressOutcome::Drag},             // 5 points apart: two drags
  };
  for (const Case& c : cases) {
    Titlebar t;
    // The arguments are time, x, y and the double-press interval; the result says whether a drag
    // starts.
    EXPECT_EQ(t.press_region(1.0, 10, 10, 0.5), c.first_answer);
    EXPECT_EQ(t.outcome, PressOutcome::Drag);
    EXPECT_EQ(t.press_region(1.3, 10 + c.second_x, 10, 0.5), c.second_answer);
    EXPECT_EQ(t.outcome, c.second);
  }
}

TEST(Titlebar, EmptyPressesCountOnlyInsideTheBandAndNeverDrag) {
  Titlebar t;
  t.press_empty(1.0, 5, 5, 0.5);
  // Had this press been remembered, the one at the same time and place below would count as a
  // double.
  EXPECT_FALSE(t.pending) << "with no band nothing happens";
  t.empty_height = 20;
  t.press_empty(1.0, 5, 5, 0.5);
  EXPECT_TRUE(t.pending);
  EXPECT_EQ(t.outcome, PressOutcome::Nothing);
  t.press_empty(1.2, 6, 6, 0.5);
  EXPECT_EQ(t.outcome, PressOutcome::TitlebarAction);
}

TEST(Titlebar, HeadlessChromePlacesTheButtonsAndRecordsTheInsets) {
  const TitlebarStyle system52{0, 0, 0, 52};
  struct Case {
    const char* name;
    TitlebarStyle style;
    TitlebarSet set;
    LightsPlacement requested;
    bool hidden;
    // With no spot given, the buttons sit at x 16 and are centred for a height of 14: (52 - 14) /
    // 2 = 19, and (38 - 14) / 2 = 12 with the override. The leading inset is x + 60, so 16 gives
    // 76 and 30 gives 90.
    LightsPlacement answer;
    ChromeInsets insets;
  };
  const Case cases[] = {
      {"system lights in a 52-point band", system52, {}, {}, false, {1, 16, 19, {1, 1}}, {{76, 0, 52}}},
      {"a view override of 38", system52, {38, std::nullopt}, {}, false, {1, 16, 12, {1, 1}}, {{76, 0, 38}}},
      {"the requested spot", system52, {}, {1, 20, 8, {1, 0}}, false, {1, 20, 8, {1, 1}}, {{80, 0, 52}}},
      {"the style's own spot", {1, 30, 5, 40}, {}, {1, 20, 8, {}}, false, {1, 30, 5, {1, 1}}, {{90, 0, 40}}},
      {"hidden", system52, {}, {1, 20, 8, {}}, true, {1, 20, 8, {}}, {{0, 0, 0}}},
      {"no style", {2, 0, 0, 0}, {}, {0, 0, 0, {1, 0}}, false, {0, 0, 0, {1, 0}}, {{67, 0, 0}}},
  };
  for (const Case& c : cases) {
    Titlebar t;
    t.set = c.set;
    float leading = 0;
    const auto out = t.headless_chrome(c.requested, c.style, c.hidden, leading);
    EXPECT_EQ(out.placement, c.answer) << c.name;
    EXPECT_EQ(t.insets, c.insets) << c.name;
    EXPECT_EQ(leading, c.insets.values[0]) << c.name;
    // The object is new, so a change is reported exactly when the insets differ from the default
    // ones.
    EXPECT_EQ(out.changed, c.insets != ChromeInsets{}) << c.name;
    EXPECT_EQ(t.requested.kind, c.hidden || c.style.lights == 2 ? 2 : c.requested.kind) << c.name;
  }
}

}  // namespace
}  // namespace vorn::titlebar
