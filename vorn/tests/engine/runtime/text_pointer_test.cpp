// Presses and drags in a text input over a real layout: the caret at the hit, a word by double
// click and a drag extending by words, and a horizontally scrolled single-line input.
#include <gtest/gtest.h>

#include "vorn/src/text/engine/cursor.h"
#include "vorn/src/text/engine/testing/geist.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/tests/engine/runtime/dispatch_fixture.h"

namespace vorn::runtime {
namespace {

using input_click::Step;

// Lays the string out at size 16 with 20-point lines. The text system is static, so the tests
// share one set of fonts.
text::SharedLayout lay(std::string_view s) {
  static text::TextSystem ts = text::geist::text_system(false);
  text::LayoutRequest r;
  r.text = s;
  r.font.size = 16;
  r.font.line_height = 20;
  r.cached = false;
  return ts.layout_keyed(r);
}

// One input of 300 by 30 whose node layout and document hold the same string. They must match,
// because hits in the layout become byte offsets in the document.
struct Field : test::DispatchWindow {
  size_t field;
  text::SharedLayout layout = lay("hello world");
  explicit Field(bool single_line = false) {
    field = add("field", std::nullopt, {0, 0, 300, 30});
    input(field).flags[1] = single_line ? 1 : 0;
    rt->tree.nodes[field].text_layout = layout;
    model().doc = edit::TextEdit("hello world");
  }
  // The expected caret comes from the same layout the node holds, at the same height of 5 that
  // step() sends, so both look at the first line.
  uint32_t at(float x) const { return text::cursor::cursor_from_point(*layout, x, 5).index; }
  // The click step is queued before the action runs, since the action itself carries just the path
  // and the point.
  bool step(Step s, float x) {
    rt->input_click.steps.push_back({"field", s});
    return run(action::InputPointer{"field", {x, 5}});
  }
  // Anchor first, caret second, so a backward selection reads as a larger number before a smaller
  // one.
  std::pair<uint64_t, uint64_t> selection() const { return {rt->model.doc.anchor, rt->model.doc.caret}; }
};

TEST(TextPointer, AClickPutsTheCaretAtTheHitAndFocusesTheInput) {
  Field w;
  const float x = 30;
  EXPECT_TRUE(w.step({Step::Press, 1}, x));
  EXPECT_EQ(w.rt->focus.path, "field");
  EXPECT_EQ(w.selection(), (std::pair<uint64_t, uint64_t>{w.at(x), w.at(x)}));
}

TEST(TextPointer, ADoubleClickSelectsAWordAndADragExtendsByWords) {
  Field w;
  const float in_world = w.layout->width() - 5;  // inside "world"
  EXPECT_TRUE(w.step({Step::Press, 2}, in_world));
  EXPECT_EQ(w.selection(), (std::pair<uint64_t, uint64_t>{6, 11}));
  EXPECT_TRUE(w.step({Step::Drag, 1}, 3));  // back into "hello"
  // The anchor moves from 6 to 11, the far end of "world", so the word first selected stays
  // covered while the caret goes back to 0.
  EXPECT_EQ(w.selection(), (std::pair<uint64_t, uint64_t>{11, 0}));
  EXPECT_FALSE(w.step({Step::Drag, 1}, 4)) << "the same selection again reports nothing";
  EXPECT_TRUE(w.step({Step::Press, 3}, 3));
  EXPECT_EQ(w.selection(), (std::pair<uint64_t, uint64_t>{0, 11})) << "a triple click selects the line";
}

TEST(TextPointer, AShiftPressExtendsFromTheOldAnchor) {
  Field w;
  w.model().doc.set_selection(2, 2);
  const float x = w.layout->width() - 1;
  EXPECT_TRUE(w.step({Step::Extend, 1}, x));
  EXPECT_EQ(w.selection(), (std::pair<uint64_t, uint64_t>{2, w.at(x)}));
}

TEST(TextPointer, AScrolledSingleLineInputHitsBeyondItsScroll) {
  Field w(true);
  // The scroll is added to the pointer position: 10 + 40 is a hit at 50 in the layout.
  w.rt->measure.single_line_scrolls["field"] = 40;
  EXPECT_TRUE(w.step({Step::Press, 1}, 10));
  EXPECT_EQ(w.model().doc.caret, w.at(50));
}

TEST(TextPointer, APressDuringACompositionLeavesTheCaretAndClearsTheClicks) {
  Field w;
  w.model().doc.set_selection(3, 3);
  w.model().doc.preedit = edit::Preedit{SecretBuffer("ka"), std::nullopt};
  // A click already on record shows that the press clears it, even though the selection stays at
  // 3.
  w.rt->input_click.last_click = input_click::LastClick{"field", 0, 1, 1, 2};
  EXPECT_TRUE(w.step({Step::Press, 1}, 50));
  EXPECT_EQ(w.selection(), (std::pair<uint64_t, uint64_t>{3, 3}));
  EXPECT_FALSE(w.rt->input_click.last_click);
}

}  // namespace
}  // namespace vorn::runtime
