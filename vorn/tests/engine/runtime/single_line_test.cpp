// The caret index of text inputs and the horizontal scroll of single-line inputs.
#include <gtest/gtest.h>

#include "vorn/src/text/edit/text_edit.h"
#include "vorn/src/engine/runtime/commit/text_layout/single_line.h"
#include "vorn/src/text/engine/cursor.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime::text_layout {
namespace {

// The caret is a byte offset into the clear text, not into the bullets drawn for it.
edit::TextEdit secret(std::string_view text, uint8_t line_mode, uint64_t caret) {
  edit::TextEdit e(text);
  e.set_secure(true);
  e.line_mode = line_mode;
  e.set_caret(caret);
  return e;
}

edit::Preedit composing(std::string_view text, std::optional<std::pair<uint64_t, uint64_t>> cursor = std::nullopt) {
  edit::Preedit p;
  p.text.assign(text);
  p.cursor = cursor;
  return p;
}

TEST(CaretIndex, FollowsWhatIsDrawn) {
  struct Case {
    const char* what;
    edit::TextEdit edit;
    size_t index;
  };
  std::vector<Case> cases;
  // Bullets take three bytes each, so 36 is twelve of them; the seven characters of the text would
  // give 21, and neither their number nor the caret at 3 shows in the index.
  cases.push_back({"fixed mask, any caret", secret("hunter2", 2, 3), 36});
  cases.push_back({"fixed mask, empty", secret("", 2, 0), 0});
  // Byte 3 lies after two characters, as é takes two bytes, and two bullets make 6.
  cases.push_back({"one bullet per character", secret("h\xC3\xA9llo", 0, 3), 6});  // after "hé"
  edit::TextEdit typing("abcdefgh");
  typing.set_caret(4);
  // Three characters of three bytes each go in at the caret, and without a cursor the index falls
  // at their end: 4 + 9 = 13.
  typing.preedit = composing("\xE3\x81\xAB\xE3\x81\xBB\xE3\x82\x93");  // にほん, no cursor
  cases.push_back({"composition without cursor", typing, 13});
  edit::TextEdit capped = typing;
  // 99 is held to the composition's 9 bytes, which gives 13 again.
  capped.preedit = composing("\xE3\x81\xAB\xE3\x81\xBB\xE3\x82\x93", std::pair<uint64_t, uint64_t>{0, 99});
  cases.push_back({"cursor past the composition", capped, 13});
  // Bullets are drawn while composing into a concealed secret: the composition is not shown.
  edit::TextEdit hidden = secret("h\xC3\xA9llo", 0, 3);
  hidden.preedit = composing("wxyz12");  // by clear-text offsets: 3 + 6
  cases.push_back({"concealed secret ignores the composition", hidden, 6});
  for (const Case& c : cases) {
    // Longer than the largest expected index, 36, so the cap tested at the end cannot hide a wrong
    // result.
    const std::string roomy(64, ' ');  // only the length of the shown text bounds the index
    EXPECT_EQ(caret_index(c.edit, roomy), c.index) << c.what;
  }
  edit::TextEdit plain("abc");
  plain.set_caret(3);
  EXPECT_EQ(caret_index(plain, "ab"), 2u) << "never past the displayed text";
}

// The steps share `scrolls`, which carries the offset from one call to the next, so their order
// matters.
TEST(SingleLineScroll, MovesOnlyAsFarAsTheCaretNeeds) {
  auto text = testing::geist_text();
  const std::string content = "a single line of text much wider than its little box";
  text::LayoutRequest r;
  r.text = content;
  r.font = testing::font();
  r.no_wrap = true;
  const auto layout = text->layout_keyed(r);
  auto x_at = [&](uint32_t i) { return float(text::cursor::cursor_geometry({i}, *layout, 1.5f).x0); };
  edit::TextEdit e(content);
  e.focused = true;
  FxHashMap<std::string, float> scrolls;
  const float width = 100, caret = 2;  // 1.5 points at scale 1, rounded

  e.set_caret(30);
  // With nothing stored yet the view starts at 0 and moves right just until the two-pixel caret
  // fits.
  const float far = single_line_scroll(scrolls, "in", e, content, *layout, 1, width);
  EXPECT_EQ(far, x_at(30) - width + caret);  // its right edge touches the box's right edge
  e.set_caret(28);
  EXPECT_EQ(single_line_scroll(scrolls, "in", e, content, *layout, 1, width), far) << "still visible: no move";
  // Now the caret lies left of the view, so its left edge becomes the new offset.
  e.set_caret(2);
  EXPECT_EQ(single_line_scroll(scrolls, "in", e, content, *layout, 1, width), x_at(2));
  EXPECT_EQ(scrolls.at("in"), x_at(2));

  // At the end of the text the scrollable width includes the caret, which would otherwise be cut
  // off.
  e.set_caret(uint64_t(content.size()));
  EXPECT_EQ(single_line_scroll(scrolls, "in", e, content, *layout, 1, width), layout->full_width() + caret - width);
  // Even from an earlier offset of 500, a box exactly as wide as text plus caret gives 0.
  EXPECT_EQ(single_line_offset(e, content, *layout, 500, 1, layout->full_width() + caret), 0) << "fits: never scrolls";

  // Losing focus shows the start of the text again and drops the stored entry, so no old offset is
  // left for the next focus.
  e.focused = false;
  EXPECT_EQ(single_line_scroll(scrolls, "in", e, content, *layout, 1, width), 0);
  EXPECT_FALSE(scrolls.contains("in"));
}

}  // namespace
}  // namespace vorn::runtime::text_layout
