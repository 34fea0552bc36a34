// Caret and selection geometry and decorations over real layouts of Geist.
#include <gtest/gtest.h>


#include "vorn/src/text/engine/cursor.h"
#include "vorn/src/text/engine/decorations.h"
#include "vorn/src/text/engine/font_metrics.h"
#include "vorn/src/text/engine/testing/geist.h"
#include "vorn/src/text/engine/text_system.h"

using namespace vorn::text;
using cursor::Affinity;
using cursor::Cursor;

namespace {

// Built on first use and shared by the tests in this program, so the fonts are set up once. Tests
// must not rely on its state being fresh.
TextSystem& system() {
  static TextSystem ts = geist::text_system(/*with_mono=*/true);
  return ts;
}

// Lays out at 16 px with 20 px lines, so y = 5 in the tests below falls on the first line. Without
// a width only hard breaks end a line. Offsets are bytes of the text.
SharedLayout lay(std::string_view text, std::optional<float> width = std::nullopt, std::span<const Span> spans = {}) {
  LayoutRequest r;
  r.text = text;
  r.width = width;
  r.spans = spans;
  r.font.size = 16;
  r.font.line_height = 20;
  // Asks for a layout outside the cache: one caret test breaks its lines again in place, which
  // would change a layout that others share.
  r.cached = false;
  return system().layout_keyed(r);
}

// The caret box's middle lies within the line box.
bool on_line(const cursor::Box& b, const sys::paragraph::Line& line) {
  // The middle is compared rather than the edges, so a caret box taller or shorter than its line
  // still counts as being on it.
  double mid = (b.y0 + b.y1) / 2;
  return line.top <= mid && mid <= line.bottom;
}

}  // namespace

// At 60 px the text wraps after "hello ". Offset 6 is then both the end of the first line and the
// start of the second, and only the affinity tells which place is meant.
TEST(Caret, AffinityAtASoftWrap) {
  SharedLayout l = lay("hello world", 60);
  ASSERT_EQ(l->lines().size(), 2u);
  const auto& second = l->lines()[1];
  // The last argument is the caret's width, which the final check reads back as x1 - x0.
  cursor::Box down = cursor::cursor_geometry({6, Affinity::Downstream}, *l, 1);
  EXPECT_FLOAT_EQ(float(down.x0), second.x);
  EXPECT_TRUE(on_line(down, second));
  cursor::Box up = cursor::cursor_geometry({6, Affinity::Upstream}, *l, 1);
  EXPECT_TRUE(on_line(up, l->lines()[0]));
  EXPECT_GT(up.x0, 20);  // after "hello " on the first line
  EXPECT_DOUBLE_EQ(up.x1 - up.x0, 1);
}

TEST(Caret, AfterAHardBreakAlwaysOnTheNextLine) {
  SharedLayout l = lay("ab\ncd");
  ASSERT_EQ(l->lines().size(), 2u);
  // Offset 3 follows the break at byte 2. A hard break belongs to the line it ends, so the
  // position after it is not ambiguous and both affinities give the same place.
  for (Affinity a : {Affinity::Upstream, Affinity::Downstream}) {
    cursor::Box b = cursor::cursor_geometry({3, a}, *l, 0);
    EXPECT_EQ(b.x0, 0);
    EXPECT_TRUE(on_line(b, l->lines()[1]));
  }
  // A text ending in a break puts the caret on the empty last line.
  SharedLayout t = lay("ab\n");
  ASSERT_EQ(t->lines().size(), 2u);
  EXPECT_TRUE(on_line(cursor::cursor_geometry({3, Affinity::Downstream}, *t, 0), t->lines()[1]));
}

TEST(Caret, IndentedLinesShiftCaretAndHitTest) {
  SharedLayout l = lay("hello world");
  auto breaker = l->break_lines();
  // The 24 is where the line starts, as the caret at offset 0 shows; the text still fits on one
  // line.
  breaker.break_next(1000, 24, 1000);
  ASSERT_EQ(l->lines().size(), 1u);
  cursor::Box b = cursor::cursor_geometry({0, Affinity::Downstream}, *l, 0);
  EXPECT_FLOAT_EQ(float(b.x0), 24);
  // A point inside the indent, left of the first glyph, resolves to the text start.
  EXPECT_EQ(cursor::cursor_from_point(*l, 10, 5).index, 0u);
  EXPECT_EQ(cursor::cursor_from_point(*l, 24.5f, 5).index, 0u);
  float h_width = l->clusters()[0].advance;
  // Three quarters into the "h" is its second half, so the hit is the position after it. Hit
  // testing has to take the 24 px indent off first, or this x would fall on a later letter.
  EXPECT_EQ(cursor::cursor_from_point(*l, 24 + h_width * 0.75f, 5), (Cursor{1, Affinity::Upstream}));
}

TEST(HitTest, RightOfALineEndingInABreakLandsBeforeIt) {
  SharedLayout l = lay("ab\ncd");
  // Index 2 is before the break. Index 3 would already put the caret on the next line, away from
  // the click.
  EXPECT_EQ(cursor::cursor_from_point(*l, 500, 5).index, 2u);
  // Below the last line and right of it: the text end, upstream.
  EXPECT_EQ(cursor::cursor_from_point(*l, 500, 500), (Cursor{5, Affinity::Upstream}));
  // Points above and left of the text clamp to its start.
  EXPECT_EQ(cursor::cursor_from_point(*l, -5, -5), (Cursor{0, Affinity::Downstream}));
}

// The nearer edge of a cluster wins. The affinity ties the caret to the cluster that was hit:
// downstream before it, upstream after it.
TEST(HitTest, HalvesOfACluster) {
  SharedLayout l = lay("ab");
  float a = l->clusters()[0].advance;
  EXPECT_EQ(cursor::cursor_from_point(*l, a * 0.25f, 5), (Cursor{0, Affinity::Downstream}));
  EXPECT_EQ(cursor::cursor_from_point(*l, a * 0.75f, 5), (Cursor{1, Affinity::Upstream}));
}

TEST(Selection, EmptyAndReversedRangesHaveNoBoxes) {
  SharedLayout l = lay("hello");
  EXPECT_TRUE(cursor::range_boxes(*l, 2, 2, false).empty());
  // Reversed ends are not swapped, so callers have to order them first.
  EXPECT_TRUE(cursor::range_boxes(*l, 3, 1, false).empty());
}

TEST(Selection, HardBreakMarkAndBreakOnlyLine) {
  SharedLayout l = lay("ab\n\ncd");
  ASSERT_EQ(l->lines().size(), 3u);
  // Cluster 2 is the first break. The mark drawn for a selected break is a quarter of its run's
  // ascent plus descent: 16 and 4, say, would give 5 px.
  const auto& run = l->runs()[l->clusters()[2].run];
  double mark = (double(run.ascent) + run.descent) * 0.25;
  // The range takes in both letters and the break, so its box extends past the line's width by the
  // mark.
  auto first = cursor::range_boxes(*l, 0, 3, false);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NEAR(first[0].box.x1, l->lines()[0].width + mark, 1e-4);
  // Bytes 3 to 4 are the break that makes up the empty line. Its box is the mark alone; without it
  // a selected empty line would show nothing.
  auto empty_line = cursor::range_boxes(*l, 3, 4, false);
  ASSERT_EQ(empty_line.size(), 1u);
  EXPECT_EQ(empty_line[0].line, 1u);
  EXPECT_NEAR(empty_line[0].box.x1 - empty_line[0].box.x0, mark, 1e-4);
}

// One range over a soft wrap splits into a box per line, each carrying its line index, in order
// from top to bottom.
TEST(Selection, WrappedRangeGivesOneBoxPerLine) {
  SharedLayout l = lay("hello world", 60);
  auto boxes = cursor::range_boxes(*l, 0, 11, false);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].line, 0u);
  EXPECT_EQ(boxes[1].line, 1u);
  EXPECT_LT(boxes[0].box.y1, boxes[1].box.y1);
}

TEST(LineMoves, EdgesAndMoves) {
  // Byte offsets: "ab" at 0, a break at 2, "cd" at 3, a break at 5, "ef" at 6, end at 8.
  SharedLayout l = lay("ab\ncd\nef");
  EXPECT_EQ(cursor::line_edge(*l, 4, false), 3u);
  EXPECT_EQ(cursor::line_edge(*l, 4, true), 5u);  // before the break
  EXPECT_EQ(cursor::line_edge(*l, 7, true), 8u);
  // Up on the first line goes to the text start, while Down on the last line returns no position,
  // so callers must handle the empty result.
  EXPECT_EQ(cursor::move_line(*l, 1, false), 0u);
  EXPECT_EQ(cursor::move_line(*l, 7, true), std::nullopt);
  // Moving keeps the horizontal place: one letter into "cd" becomes one letter into "ef" or "ab".
  EXPECT_EQ(cursor::move_line(*l, 4, true), 7u);
  EXPECT_EQ(cursor::move_line(*l, 4, false), 1u);
  SharedLayout one = lay("single");
  EXPECT_EQ(cursor::move_line(*one, 2, true), std::nullopt);
}

using decorations::PaintedDeco;

TEST(Decorations, StrikesFollowEachLineAndKeepAMinimumThickness) {
  SharedLayout l = lay("hello world", 60);
  // A strike without a colour of its own takes the ink passed to the call.
  decorations::Strike strike{0, 11, std::nullopt};
  std::vector<PaintedDeco> out;
  vorn::color::Color ink{0, 0, 0, 1};
  // The 3.4 is the least thickness allowed. It exceeds the font's own stroke here and is snapped
  // to 3 whole pixels, and y is whole as well.
  decorations::strike_decorations(*l, {}, {&strike, 1}, 3.4f, ink, 10, 100, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_LT(out[0].y, out[1].y);
  EXPECT_EQ(out[0].height, 3);  // thicker than the font's own stroke: the minimum, snapped
  EXPECT_EQ(out[0].color, ink);
  EXPECT_EQ(out[0].y, std::round(out[0].y));
  // Emptied so that out[0] below is a strike from the second call.
  out.clear();
  decorations::strike_decorations(*l, {}, {&strike, 1}, 0, ink, 0, 0, out);
  // Even a minimum of 0 leaves a line at least one pixel thick, so it stays visible.
  EXPECT_GE(out[0].height, 1);
}

TEST(Decorations, HighlightsClampMergeAndSkipInvisible) {
  SharedLayout l = lay("hello world");
  std::vector<PaintedDeco> out;
  // Alpha 0 would paint nothing, so no entry is made for this highlight.
  decorations::TextHighlight clear{std::nullopt, std::nullopt, {1, 0, 0, 0}, std::nullopt, 0, 5, 2};
  decorations::highlight_decorations(*l, {&clear, 1}, 11, 0, 0, 2, out);
  EXPECT_TRUE(out.empty());
  // The range runs to 40 but the text has 11 bytes, so it is cut to 6 to 11. The entry's last is
  // inclusive and therefore 10.
  decorations::TextHighlight h{std::nullopt, std::nullopt, {1, 1, 0, 0.5f}, std::nullopt, 6, 40, 2};
  decorations::highlight_decorations(*l, {&h, 1}, 11, 0, 0, 2, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].last, 10u);
  EXPECT_FLOAT_EQ(out[0].radius, 8);
  auto boxes = cursor::range_boxes(*l, 6, 11, false);
  // The highlight reaches 4 px past the selection box on each side, which makes it 8 px wider.
  EXPECT_NEAR(out[0].x, boxes[0].box.x0 - 4, 1e-4);
  EXPECT_NEAR(out[0].width, boxes[0].box.x1 - boxes[0].box.x0 + 8, 1e-4);
}

TEST(Decorations, SpanHighlightsMergeAcrossRunsAndUnderlinesReachTheEnd) {
  // Two spans of one highlight colour and different sizes: one merged box, tallest extent.
  Span shape[2];
  // The 24 px first part and the 16 px second part fall into different runs, so merging has to
  // work across a run boundary.
  shape[0].size = 24.0f;
  shape[0].end = 5;
  shape[1].start = 5;
  shape[1].end = 11;
  SharedLayout l = lay("hello world", std::nullopt, shape);
  vorn::color::Color yellow{1, 1, 0, 1}, blue{0, 0, 1, 1};
  // Decorations read the same spans the layout was built from.
  Span spans[2] = {shape[0], shape[1]};
  // The colours are set after the layout was built and still show up: the decoration pass reads
  // them from the spans it is given, not from the layout.
  spans[0].highlight = yellow;
  spans[1].highlight = yellow;
  spans[1].underline = blue;
  std::vector<PaintedDeco> out;
  decorations::decorations_with_rings(*l, spans, {}, 1, 0, 0, out);
  ASSERT_EQ(out.size(), 2u);  // one merged highlight, one underline
  EXPECT_EQ(out[0].color, yellow);
  EXPECT_EQ(out[0].last, 10u);
  EXPECT_LE(out[0].x, 0);
  const auto& line = l->lines()[0];
  auto m = font_metrics::run_metrics(l->runs()[0]);
  // A font that states no cap height counts as having 0.7 of its size, here 16.8 px.
  float cap = m.cap_height ? *m.cap_height : 0.7f * 24;
  // The top is 1.35 cap heights above the baseline, rounded. With 16.8 px that is 22.68 px up; the
  // 16 px run alone would reach less high.
  EXPECT_EQ(out[0].y, std::round(line.baseline - 1.35f * cap)) << "the tallest piece wins";
  EXPECT_EQ(out[1].color, blue);
  // The right end is rounded up to a whole pixel. The 0.001 keeps rounding noise from adding one:
  // 80.0004 becomes 79.9994 and ends at 80, not 81.
  EXPECT_EQ(out[1].x + out[1].width, std::ceil(line.x + line.full_advance - 0.001f));
  EXPECT_EQ(out[1].height, 1);
}

#include "vorn/src/text/engine/pill_chips.h"

namespace {
// Chips and scale take part in the layout too, so a test passes the same ones here and to the
// painting call.
SharedLayout lay_pills(std::string_view text, std::span<const PillChip> pills, std::optional<float> width, float scale) {
  LayoutRequest r;
  r.text = text;
  r.width = width;
  r.pills = pills;
  r.scale = scale;
  r.font.size = 13;
  r.cached = false;
  return system().layout_keyed(r);
}
}  // namespace

TEST(PillChips, BackgroundAndIconAtThirteenPointsScaleTwo) {
  static const icon::Icon tag{"tag", "<circle cx=\"8\" cy=\"8\" r=\"6\"/>", 16};
  // Bytes 8 to 12 are the word "chip". The chip keeps a pointer to the icon, which has to outlive
  // it.
  PillChip chip{8, 12, &tag, std::nullopt};
  SharedLayout l = lay_pills("see the chip here", {&chip, 1}, std::nullopt, 2);
  std::vector<decorations::PaintedDeco> backgrounds;
  std::vector<pill_chips::ChipIcon> icons;
  vorn::color::Color grey{0.5f, 0.5f, 0.5f, 1};
  pill_chips::pill_chips(*l, {&chip, 1}, 0, 0, grey, backgrounds, 13, 2, icons);
  ASSERT_EQ(backgrounds.size(), 1u);
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(backgrounds[0].color, grey);
  EXPECT_LE(backgrounds[0].radius, 10);
  // Sizes come out in device pixels: 24 at scale 2 is 12 points.
  EXPECT_EQ(icons[0].side, 24u);
  // The icon starts 9.36 px inside the background and is then snapped: a background at 50 puts it
  // at round(59.36) = 59.
  EXPECT_EQ(icons[0].x, std::round(backgrounds[0].x + 9.36f));
  EXPECT_EQ(backgrounds[0].x, std::round(backgrounds[0].x));
  // The chip's text lies inside its background.
  auto boxes = cursor::range_boxes(*l, 8, 12, false);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_LE(backgrounds[0].x, boxes[0].box.x0);
  // One pixel of slack allows for the background's edges being snapped while the text box is not.
  EXPECT_GE(backgrounds[0].x + backgrounds[0].width, boxes[0].box.x1 - 1);
}

TEST(PillChips, WrappedChipGetsOneBackgroundPerLineAndOneIcon) {
  static const icon::Icon tag{"tag", "<circle cx=\"8\" cy=\"8\" r=\"6\"/>", 16};
  PillChip chip{0, 40, &tag, std::nullopt};
  std::string text = "a very long chip label that cannot fit on one line at all";
  SharedLayout l = lay_pills(text, {&chip, 1}, 120, 1);
  ASSERT_GE(l->lines().size(), 2u);
  std::vector<decorations::PaintedDeco> backgrounds;
  std::vector<pill_chips::ChipIcon> icons;
  pill_chips::pill_chips(*l, {&chip, 1}, 0, 0, {}, backgrounds, 13, 1, icons);
  size_t spanned = 0;
  // The chip starts at byte 0, so every line that begins before byte 40 holds part of it and needs
  // a background.
  for (const auto& line : l->lines()) spanned += line.start < 40 ? 1 : 0;
  EXPECT_EQ(backgrounds.size(), spanned);
  EXPECT_EQ(icons.size(), 1u);
  EXPECT_LT(backgrounds[0].y, backgrounds[1].y);
}

TEST(PillChips, BareIconsSitOnTheTextMiddle) {
  // A chip with no icon but with a size only reserves room: bare_icons reports where the caller's
  // own drawing goes, 10 points at scale 2 being 20 px.
  PillChip chip{5, 9, nullptr, std::pair{10.0f, 10.0f}};
  SharedLayout l = lay_pills("some text", {&chip, 1}, std::nullopt, 2);
  std::vector<pill_chips::BareIcon> out;
  pill_chips::bare_icons(*l, {&chip, 1}, 0, 0, out, 2);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].side, 20u);
  std::vector<decorations::PaintedDeco> backgrounds;
  std::vector<pill_chips::ChipIcon> icons;
  // The same chip goes through the ordinary chip painter to show that it skips bare icons.
  pill_chips::pill_chips(*l, {&chip, 1}, 0, 0, {}, backgrounds, 13, 2, icons);
  EXPECT_TRUE(backgrounds.empty()) << "bare icons get no background";
}

#include "vorn/src/text/edit/text_edit.h"
#include "vorn/src/text/engine/edit_caret.h"

TEST(EditCaret, UpAndDownFollowSoftWrappedLines) {
  // "hello world" wraps after "hello ": Down from the first line lands on the second visual line.
  SharedLayout l = lay("hello world", 60);
  ASSERT_EQ(l->lines().size(), 2u);
  // The caret helper lets the editor ask about visual lines. Layout and editor must hold the same
  // text, because byte offsets pass between them.
  LayoutCaret caret(*l);
  vorn::edit::TextEdit edit("hello world");
  edit.set_caret(1);
  edit.key(vorn::edit::keys::KeyEvent{vorn::edit::keys::key::Down{}}, &caret);
  EXPECT_GE(edit.range().first, 6u);
  // The key has to land where move_line does, so keyboard and geometry cannot drift apart.
  EXPECT_EQ(edit.range().first, *cursor::move_line(*l, 1, true));
  edit.key(vorn::edit::keys::KeyEvent{vorn::edit::keys::key::Up{}}, &caret);
  EXPECT_LT(edit.range().first, 6u);
  // End stops at the visual line's end, not the paragraph's.
  edit.set_caret(1);
  // The caret is put back on the first line first; End from the second line would go to the text
  // end at 11.
  edit.key(vorn::edit::keys::KeyEvent{vorn::edit::keys::key::End{}}, &caret);
  EXPECT_EQ(edit.range().first, cursor::line_edge(*l, 1, true));
  EXPECT_LT(edit.range().first, 11u);
}
