/*
 * Checks that a style packed into a few hot fields, with an optional heap-allocated cold part,
 * behaves like the full engine style it stands for. Styles enter through from_style, the setters
 * or direct field writes, and come back through to_style or read, where they are compared with the
 * expected full style. Many cases also check is_cold, because a value that fits the hot fields
 * must not leave a cold part behind, and one that doesn't fit must get one.
 */
#include <bit>
#include <limits>

#include <gtest/gtest.h>

#include "vorn-layout/src/style/compact_style.h"

namespace vorn_layout::style {
namespace {

using layout_engine::Dim;
using layout_engine::DimKind;
using layout_engine::Display;
using layout_engine::Position;

TEST(CompactStyle, EngineDefaultRoundTripsHot) {
  CompactStyle c = CompactStyle::from_style(FullStyle{});
  EXPECT_FALSE(c.is_cold());
  EXPECT_TRUE(c.hot_equal(CompactStyle::engine_default()));
  EXPECT_EQ(c.to_style(), FullStyle{});
}

TEST(CompactStyle, ElementDefaultDiffersOnlyInShrinkAndPosition) {
  // A default-constructed CompactStyle is the element default, which is not the engine default:
  // shrink is 0 instead of 1 and position is relative. Tests that need the engine's values start
  // from engine_default() or from_style(FullStyle{}).
  CompactStyle element;
  FullStyle full = element.to_style();
  FullStyle expected;
  expected.flex_shrink = 0.0f;
  expected.position = Position::Relative;
  EXPECT_EQ(full, expected);
  CompactStyle back = CompactStyle::from_style(full);
  EXPECT_FALSE(back.is_cold());
  EXPECT_TRUE(back.hot_equal(element));
  // 0x0AAA is 1010 1010 1010 in binary, so six two-bit unit fields each hold code 2. These raw
  // values pin the packing itself, which the round trip above would not notice changing.
  EXPECT_EQ(element.dims, 0x0AAA);
  EXPECT_EQ(element.flags, 0x08);
  EXPECT_EQ(element.align_self, 0xFF);
}

TEST(CompactStyle, HotSetters) {
  CompactStyle s;
  s.set_width(Dim::percent(1.0f));
  EXPECT_EQ(s.width, 1.0f);
  // The lowest two bits of dims carry the unit of width, 1 for a percentage and 0 for points. The
  // number alone is ambiguous: a stored 1.0 is the whole parent under code 1 but a single point
  // under code 0.
  EXPECT_EQ(s.dims & 0x3, 1);
  s.set_width(Dim::points(120.0f));
  EXPECT_EQ(s.width, 120.0f);
  EXPECT_EQ(s.dims & 0x3, 0);
  s.set_gap(6.0f, 6.0f);
  s.set_grow(1.0f);
  EXPECT_FALSE(s.is_cold());
  FullStyle full = s.to_style();
  EXPECT_EQ(full.flex_grow, 1.0f);
  // The element default has shrink 0, so this 1 and the zero basis below show that set_grow writes
  // all three flex factors together.
  EXPECT_EQ(full.flex_shrink, 1.0f);
  EXPECT_EQ(full.flex_basis, Dim::zero());
  EXPECT_EQ(full.column_gap, Dim::points(6.0f));
}

// A points size in range is written straight into the hot fields; anything else (out of range,
// not a number, a percent after a points size, a cold style) must end where the general path
// puts it. Each row: the value written, then the width the engine reads, on a hot and on a cold
// style.
TEST(CompactStyle, PointsSizesReadBackAsWritten) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float max = layout_engine::kMaxLength;
  struct Case {
    Dim written;
    Dim read;
  } cases[] = {
      {Dim::points(120.0f), Dim::points(120.0f)},
      {Dim::points(max), Dim::points(max)},
      {Dim::points(max * 2), Dim::points(max)},
      {Dim::points(-std::numeric_limits<float>::infinity()), Dim::points(-max)},
      {Dim::points(kNaN), Dim::points(0.0f)},
      {Dim::percent(0.5f), Dim::percent(0.5f)},
  };
  for (const Case& c : cases) {
    for (bool cold : {false, true}) {
      CompactStyle s;
      // Starting from a percentage makes the points rows prove that the unit is rewritten too; if
      // only the number changed, 120 would read back as a percentage.
      s.set_width(Dim::percent(0.25f));
      if (cold) s.set_margin_top(8.0f);
      s.set_width(c.written);
      FullStyle scratch;
      EXPECT_EQ(s.read(scratch).width, c.read) << c.written.value << (cold ? " on a cold style" : "");
      // Writing a width must not move the style between forms: an oversized or NaN value is
      // brought into range and stays hot, while a style made cold by its margin stays cold.
      EXPECT_EQ(s.is_cold(), cold) << c.written.value;
    }
  }
}

// Each row: a change, whether the style is cold afterwards.
TEST(CompactStyle, SettersThatNeedTheColdPart) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; a row that needs
    // captured state would not convert to it.
    void (*change)(CompactStyle&);
    bool cold;
  } cases[] = {
      {"margin 0 stays hot", [](CompactStyle& s) { s.set_margin_top(0.0f); }, false},
      {"margin 8 is cold", [](CompactStyle& s) { s.set_margin_top(8.0f); }, true},
      {"gap 0.1 is cold", [](CompactStyle& s) { s.set_gap(0.1f, 0.0f); }, true},
      {"grow 0.3 is cold", [](CompactStyle& s) { s.set_grow(0.3f); }, true},
      {"auto insets stay hot", [](CompactStyle& s) {
         s.set_absolute_inset(Dim::auto_(), Dim::auto_(), Dim::auto_(), Dim::auto_());
       }, false},
      {"left inset is cold", [](CompactStyle& s) {
         s.set_absolute_inset(Dim::points(10.0f), Dim::auto_(), Dim::auto_(), Dim::auto_());
       }, true},
      {"aspect ratio is cold", [](CompactStyle& s) { s.set_aspect_ratio(2.0f); }, true},
      {"min-content width is cold", [](CompactStyle& s) { s.set_width({DimKind::MinContent, 0.0f}); }, true},
      {"max-content width stays hot", [](CompactStyle& s) { s.set_width(Dim::max_content()); }, false},
      {"fit-content maximum width is cold", [](CompactStyle& s) { s.set_max_width(Dim::fit_content_available()); }, true},
  };
  for (const Case& c : cases) {
    // A new style for each row keeps a cold part made by one change from deciding the result of
    // the next.
    CompactStyle s;
    c.change(s);
    EXPECT_EQ(s.is_cold(), c.cold) << c.name;
  }
}

TEST(CompactStyle, ColdStyleBecomesHotWhenTheRarePropertyIsReset) {
  CompactStyle s;
  s.set_margin_top(8.0f);
  // The assertion stops the test here on failure, since the next line dereferences the cold part.
  ASSERT_TRUE(s.is_cold());
  EXPECT_EQ(s.cold->margin.top, Dim::points(8.0f));
  s.set_margin_top(0.0f);
  EXPECT_FALSE(s.is_cold());
  // Equality with a new element style shows that going back to hot restores the hot fields as well
  // as dropping the cold part.
  EXPECT_TRUE(s.hot_equal(CompactStyle{}));
}

TEST(CompactStyle, InsetsKeepAbsolutePosition) {
  CompactStyle s;
  // With four auto insets the call still makes the style absolute, and that fits the hot fields.
  // The second call adds a left inset of 10, which moves the style to the cold form, where
  // position() must still answer absolute.
  s.set_absolute_inset(Dim::auto_(), Dim::auto_(), Dim::auto_(), Dim::auto_());
  EXPECT_EQ(s.position_code(), kPositionAbsolute);
  s.set_absolute_inset(Dim::points(10.0f), Dim::auto_(), Dim::auto_(), Dim::auto_());
  EXPECT_EQ(s.position(), Position::Absolute);
  EXPECT_EQ(s.cold->inset.left, Dim::points(10.0f));
}

TEST(CompactStyle, GridAndFractionalFactorsCompactCold) {
  FullStyle grid;
  grid.display = Display::Grid;
  CompactStyle g = CompactStyle::from_style(grid);
  EXPECT_TRUE(g.is_cold());
  // Grid keeps a display code of its own even though the style is cold, so the display can be told
  // without opening the cold part. Fixed position below differs: its code only says that the
  // answer is in the cold part, and position() has to look there.
  EXPECT_EQ(g.display_code(), kDisplayGrid);

  FullStyle fractional;
  fractional.flex_grow = 0.3f;
  CompactStyle f = CompactStyle::from_style(fractional);
  ASSERT_TRUE(f.is_cold());
  // Comparing bit patterns shows that 0.3 comes back as exactly the same float, with no rounding
  // to a compact step.
  EXPECT_EQ(std::bit_cast<uint32_t>(f.to_style().flex_grow), std::bit_cast<uint32_t>(0.3f));

  FullStyle fixed;
  fixed.position = Position::Fixed;
  CompactStyle x = CompactStyle::from_style(fixed);
  EXPECT_TRUE(x.is_cold());
  EXPECT_EQ(x.position_code(), kPositionCold);
  EXPECT_EQ(x.position(), Position::Fixed);
}

// Reading a hot style into scratch that last held every rare property must leave none behind.
TEST(CompactStyle, ReadIntoUsedScratchMatchesAFreshExpansion) {
  // A rare property added to the full style should be set here as well. One left at its default
  // would already look reset in the scratch, so a read that forgot to clear it would still pass.
  FullStyle rare;
  rare.display = Display::Grid;
  rare.position = Position::Absolute;
  rare.inset.left = Dim::points(3.0f);
  rare.aspect_ratio = 2.0f;
  rare.margin.top = Dim::auto_();
  rare.border.left = Dim::points(1.0f);
  rare.justify_items.keyword = layout_engine::AlignKeyword::Center;
  rare.justify_self = layout_engine::ItemAlign{layout_engine::AlignKeyword::End};
  rare.align_self = layout_engine::ItemAlign{layout_engine::AlignKeyword::Start};
  rare.scrollbar_width = 4.0f;
  rare.grid_template_rows = {{Dim::fr(1.0f), Dim::fr(1.0f)}};
  rare.grid_template_columns = rare.grid_auto_rows = rare.grid_auto_columns = rare.grid_template_rows;
  rare.grid_template_areas = {"a"};
  rare.grid_row_names = rare.grid_column_names = {{"x"}};
  rare.grid_row.start = {layout_engine::GridLineKind::Line, 2, "x"};
  rare.grid_column.end = {layout_engine::GridLineKind::Span, 1, ""};
  rare.grid_auto_flow = layout_engine::GridAutoFlow::ColumnDense;

  CompactStyle hot;
  hot.set_width(Dim::percent(0.5f));
  hot.set_grow(2.0f);
  ASSERT_FALSE(hot.is_cold());
  FullStyle scratch = rare;
  // to_style provides the reference because it takes no scratch and so cannot inherit anything
  // from one.
  EXPECT_EQ(hot.read(scratch), hot.to_style());
  FullStyle fresh;
  EXPECT_EQ(hot.read(fresh), hot.to_style());
}

TEST(CompactStyle, EqCold) {
  FullStyle a;
  a.margin.left = Dim::points(8.0f);
  FullStyle b = a;
  b.margin.right = Dim::points(1.0f);
  CompactStyle ca = CompactStyle::from_style(a), cb = CompactStyle::from_style(b);
  EXPECT_FALSE(ca.eq_cold(cb));
  // The two sides own separate cold parts, so equality here must come from the values and not from
  // the pointers.
  EXPECT_TRUE(ca.eq_cold(CompactStyle::from_style(a)));
  // Cold with a margin against hot with everything else equal.
  EXPECT_FALSE(ca.eq_cold(CompactStyle::engine_default()));
  // A cold style holding only hot-representable values equals the hot form.
  CompactStyle cold_default = CompactStyle::engine_default();
  // The cold part is attached by hand because from_style would pack these default values into the
  // hot form.
  cold_default.cold = std::make_unique<FullStyle>();
  EXPECT_TRUE(cold_default.eq_cold(CompactStyle::engine_default()));
}

TEST(CompactStyle, AlignSelfUnsetRoundTrips) {
  CompactStyle s;
  FullStyle full = s.to_style();
  EXPECT_FALSE(full.align_self.has_value());
  // The full style marks an unset align_self with an empty optional, the compact one with a
  // reserved code; both directions must map one to the other.
  EXPECT_EQ(CompactStyle::from_style(full).align_self, kAlignSelfUnset);
}

TEST(CompactStyle, OutOfRangeCodesReadAsTheLastValue) {
  CompactStyle s;
  // 0x3F is 11 1111 in binary: the low four bits give keyword 15 and the next two safety 3. 0x0C
  // puts 3 in bits 2 and 3 of flow. Each is read as the last enumerator instead of being cast to a
  // value the enum lacks.
  s.align_items = 0x3F;  // keyword 15, safety 3
  s.flow = 0x0C;         // wrap field 3
  FullStyle full = s.to_style();
  EXPECT_EQ(full.align_items.keyword, layout_engine::AlignKeyword::Stretch);
  EXPECT_EQ(full.align_items.safety, layout_engine::Safety::Safe);
  EXPECT_EQ(full.flex_wrap, layout_engine::FlexWrap::WrapReverse);
}

TEST(CompactStyle, CopyDeepCopiesTheColdPart) {
  CompactStyle s;
  s.set_margin_left(4.0f);
  CompactStyle copy = s.clone_cold();
  ASSERT_TRUE(copy.is_cold());
  // Different pointers with equal contents: if both styles shared one cold part, a setter on
  // either would change the other.
  EXPECT_NE(copy.cold.get(), s.cold.get());
  EXPECT_TRUE(copy.eq_cold(s));
}

}  // namespace
}  // namespace vorn_layout::style
