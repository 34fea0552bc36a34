/*
 * Checks the strings and the one height that the playground's chrome computes from plain values.
 * The status bar joins a story count with the key chord, the hint line is put together from parts
 * chosen by region, and a group path is rewritten with arrows. The list height is what remains of
 * the window after the fixed rows. Each expectation depends on the arguments alone, so the tests
 * need no window and can run in any order.
 */
#include "vorn/src/view/playground/chrome_text.h"

#include <gtest/gtest.h>

#include "vorn/src/view/playground/keycaps.h"

namespace vorn::playground::view {
namespace {

TEST(BarStatus, CountsStoriesAndShowsTheChordOnlyWhereItWorks) {
  const auto toggle = shortcuts::parse::Shortcut::from_str("ctrl+shift+p");
  ASSERT_TRUE(toggle);
  // The expected text goes through the same keycaps call, so the cases hold however the chord is
  // spelled.
  const std::string caps = keycaps(*toggle);
  struct Case {
    size_t stories;
    bool toggle, windowed;
    std::string want;
  };
  // The separator appears only between two parts that are both present; zero stories leave the
  // chord standing alone.
  const std::vector<Case> cases{
      {0, false, false, ""},
      {1, false, false, "1 story"},
      {12, true, false, "12 stories \u00b7 " + caps},
      {0, true, false, caps},
      // On screen the key route leaves the chord alone, so the bar does not offer it.
      {12, true, true, "12 stories"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bar_status(c.stories, c.toggle ? std::optional(*toggle) : std::nullopt, c.windowed), c.want) << c.stories;
  }
}

TEST(Hint, PartsOfEachRegion) {
  using live::Region;
  // Words within a part are tied by non-breaking spaces and an ordinary space follows each dot, so
  // a narrow line breaks between parts. The flag adds the Tab part, and the variant count has no
  // effect in this region.
  EXPECT_EQ(hint(Region::List, true, 0),
            "\u2191\u2193\u00a0stories\u00a0\u00b7 \u2190\u2192\u00a0groups\u00a0\u00b7 /\u00a0filter\u00a0\u00b7 "
            "Tab\u00a0controls\u00a0\u00b7 Esc\u00a0back");
  EXPECT_EQ(hint(Region::List, false, 3), "\u2191\u2193\u00a0stories\u00a0\u00b7 \u2190\u2192\u00a0groups\u00a0\u00b7 "
                                          "/\u00a0filter\u00a0\u00b7 Esc\u00a0back");
  EXPECT_EQ(hint(Region::Stage, true, 3), "Keys go to the story\u00a0\u00b7 Esc\u00a0stories");
  // Twelve variants still read 1–9, one is named in the singular and zero drops the part.
  EXPECT_EQ(hint(Region::Side, true, 12), "\u2191\u2193\u00a0controls\u00a0\u00b7 1\u20139\u00a0variants\u00a0\u00b7 Esc\u00a0stories");
  EXPECT_EQ(hint(Region::Side, true, 1), "\u2191\u2193\u00a0controls\u00a0\u00b7 1\u00a0variant\u00a0\u00b7 Esc\u00a0stories");
  EXPECT_EQ(hint(Region::Side, true, 0), "\u2191\u2193\u00a0controls\u00a0\u00b7 Esc\u00a0stories");
}

TEST(GroupLine, ShowsLevelsWithAnArrow) {
  EXPECT_EQ(group_line("settings/account/keys"), "settings \u203a account \u203a keys");
  EXPECT_EQ(group_line("Scenes"), "Scenes");
}

TEST(ListHeight, WhatTheFixedRowsLeaveNeverBelowZero) {
  // Without an inset the fixed rows take 108, so 800 leaves 692. An inset of 72 lowers that by 28,
  // not by 72, so it must not be treated as a plain subtraction.
  const std::tuple<float, float, float> cases[] = {
      {800, 0, 692}, {800, 72, 664}, {108, 0, 0}, {100, 0, 0}, {120, 12, 0}, {0, 30, 0},
  };
  for (const auto& [height, inset, want] : cases) EXPECT_EQ(list_height(height, inset), want) << height << " " << inset;
}

}  // namespace
}  // namespace vorn::playground::view
