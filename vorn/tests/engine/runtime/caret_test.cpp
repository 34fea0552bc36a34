// The focused input's caret: its rectangle, whether it moved, and the viewports that follow it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/engine/runtime/turn/caret.h"
#include "vorn/src/engine/runtime/selection/caret.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace {

using testing::Window;

size_t index_of(const std::vector<types::Node>& nodes, std::string_view key) {
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].key && *nodes[i].key == key) return i;
  throw std::runtime_error("no node keyed " + std::string(key));
}

std::vector<el::El> one(el::El e) {
  std::vector<el::El> v;
  v.push_back(std::move(e));
  return v;
}

el::El field(std::string_view text, bool focused, bool single_line = true) {
  edit::TextEdit doc{std::string(text)};
  doc.focused = focused;
  el::El e = el::text_input(doc, testing::font()).key("field").w(200).h(30).padding(5);
  return single_line ? std::move(e).single_line() : e;
}

TEST(CaretHeight, FallsBackOnTheLineThenTheFont) {
  struct Case {
    const char* name;
    double top, bottom;
    float scale, line_height, font_size, want;
  };
  for (const Case& c : std::vector<Case>{
           {"the line's own extent, in points", 4, 44, 2, 20, 16, 20},
           {"no extent: the line height", 10, 10, 1, 18, 16, 18},
           {"bottom above top: the line height", 10, 4, 1, 18, 16, 18},
           {"no line height either: 1.25 x the font size", 10, 10, 1, 0, 16, 20},
           {"NaN extent falls back", std::numeric_limits<double>::quiet_NaN(), 10, 1, 0, 12, 15}}) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(selection::caret_height(c.top, c.bottom, c.scale, c.line_height, c.font_size), c.want);
  }
}

TEST(CaretRect, FollowsTheTextAndIsAHairline) {
  Window w(400, 300, 2);
  auto rect_for = [&](std::string text, bool focused) {
    w.apply(w.measure([=](cx::Cx&) {
      return el::group().key("root").children({el::group().w(30).h(40), field(text, focused)});
    }));
    return w.rt->caret_rect(w.rt->tree.nodes, index_of(w.rt->tree.nodes, "field"));
  };
  EXPECT_FALSE(rect_for("Ada", false)) << "an input without focus has no caret";
  const auto empty = rect_for("", true), typed = rect_for("Ada", true);
  ASSERT_TRUE(empty && typed);
  EXPECT_EQ((*typed)[2], 1.5f) << "the width does not follow the pixel scale";
  EXPECT_GT((*typed)[0], (*empty)[0] + 10) << "the caret moves along with what was typed";
  EXPECT_EQ((*typed)[1], (*empty)[1]);
  EXPECT_GT((*empty)[3], 0);
  // Inside the padding of a box placed at the measured position.
  const auto& box = testing::by_key(w.rt->tree.nodes, "field").layout_result;
  EXPECT_GE((*empty)[0], box[0] + 5);
  EXPECT_GE((*empty)[1], box[1]);
}

// While composing, the caret stands where the input method's caret is inside the marked text
// (its end when the method names none): the candidate window is placed by it.
TEST(CaretRect, StandsAtTheMethodsCaretInTheComposition) {
  Window w(400, 300, 2);
  const auto rect_for = [&](std::string text, uint64_t caret, std::optional<edit::Preedit> composing, bool single) {
    edit::TextEdit doc{std::move(text)};
    doc.focused = true;
    doc.set_selection(caret, caret);
    doc.preedit = std::move(composing);
    w.apply(w.measure([&](cx::Cx&) {
      el::El e = el::text_input(doc, testing::font()).key("field").w(200).h(30).padding(5);
      return el::group().key("root").children(one(single ? std::move(e).single_line() : std::move(e)));
    }));
    return w.rt->caret_rect(w.rt->tree.nodes, index_of(w.rt->tree.nodes, "field"));
  };
  struct Case {
    const char* name;
    std::optional<std::pair<uint64_t, uint64_t>> cursor;
    uint64_t typed;  // where the caret stands in "Hi nihao!" typed plainly
  };
  for (const bool single : {true, false}) {
    for (const Case& c : std::vector<Case>{{"no caret named: the composition's end", std::nullopt, 8},
                                           {"the method's caret at the end", std::pair<uint64_t, uint64_t>{5, 5}, 8},
                                           {"inside the composition", std::pair<uint64_t, uint64_t>{2, 2}, 5},
                                           {"at its start", std::pair<uint64_t, uint64_t>{0, 0}, 3}}) {
      SCOPED_TRACE(std::string(c.name) + (single ? ", one line" : ", wrapping"));
      const auto composing = rect_for("Hi !", 3, edit::Preedit{SecretBuffer("nihao"), c.cursor}, single);
      const auto typed = rect_for("Hi nihao!", c.typed, std::nullopt, single);
      ASSERT_TRUE(composing && typed);
      EXPECT_FLOAT_EQ((*composing)[0], (*typed)[0]);
      EXPECT_FLOAT_EQ((*composing)[1], (*typed)[1]);
    }
  }
}

TEST(CaretMoved, ReportsEachChangeOnceAndTheLossOfFocus) {
  Window w;
  auto show = [&](std::string text, bool focused) {
    w.apply(w.measure([=](cx::Cx&) { return el::group().key("root").children(one(field(text, focused))); }));
  };
  struct Step {
    const char* name;
    std::string text;
    bool focused, moved;
  };
  for (const Step& s : std::vector<Step>{{"first seen", "A", true, true},
                                         {"unchanged", "A", true, false},
                                         {"typed", "Ad", true, true},
                                         {"focus lost", "Ad", false, true},
                                         {"still no caret", "Ad", false, false}}) {
    SCOPED_TRACE(s.name);
    show(s.text, s.focused);
    EXPECT_EQ(w.rt->caret_moved(), s.moved);
  }
  // A measured list is compared without becoming the runtime's own.
  const commit::Measured measured = w.measure([](cx::Cx&) { return el::group().key("root").children(one(field("Ad", true))); });
  EXPECT_TRUE(w.rt->caret_moved(measured.nodes));
  EXPECT_FALSE(w.rt->caret_moved(measured.nodes));
}

// A stack of two rows 40 points tall, the focused input in the second; the first row's growth
// track is at 10 points while the rows above grow, so the input is drawn higher than laid out.
TEST(CaretRect, SitsWhereAGrowingStackDrawsItsRow) {
  Window w;
  auto view = [](cx::Cx&) {
    std::vector<el::El> rows;
    rows.push_back(el::group().key("row0").h(40));
    rows.push_back(el::group().key("row1").h(40).children(one(field("Ada", true))));
    return el::group().key("root").children(one(el::group().key("stack").gap(6).children(std::move(rows))));
  };
  w.apply(w.measure(view));
  const auto& nodes = w.rt->tree.nodes;
  const size_t field_at = index_of(nodes, "field");
  const auto laid = w.rt->caret_rect(nodes, field_at);
  ASSERT_TRUE(laid);
  const auto row0 = nodes[index_of(nodes, "row0")].id, row1 = nodes[index_of(nodes, "row1")].id;
  // The same rows in a list the stack does not know; measuring takes the text layouts over from
  // the runtime's list, so it is made after the cases on that list.
  std::optional<commit::Measured> measured;

  struct Case {
    const char* name;
    bool own_list, growing;
    float want;  // the caret's move from where layout put it
  };
  for (const Case& c : std::vector<Case>{
           // lead 4 + one tracked row (10) + one gap (6) - the row's recorded offset 46
           {"known row: drawn as growth places it", true, false, 4 + 10 + 6 - 46.0f},
           {"a fresh list while rows grow: earlier tracks replace laid heights", false, true, 10 - 40.0f},
           {"a fresh list once rows have settled: no correction", false, false, 0}}) {
    SCOPED_TRACE(c.name);
    types::Stack stack;
    stack.rows = {row0, row1};
    stack.lead = 4, stack.gap = 6;
    stack.offsets[row1] = 46;
    stack.growing = c.growing;
    w.rt->motion.stacks[nodes[index_of(nodes, "stack")].id] = stack;
    w.rt->motion.grow_tracks[row0].current = 10;
    if (!c.own_list && !measured) measured = w.measure(view);
    const auto rect = c.own_list ? w.rt->caret_rect(nodes, field_at) : w.rt->caret_rect(measured->nodes, field_at);
    ASSERT_TRUE(rect);
    EXPECT_FLOAT_EQ((*rect)[1] - (*laid)[1], c.want);
    EXPECT_FLOAT_EQ((*rect)[0], (*laid)[0]);
  }
}

// A view that reads layout may place things by the caret, so a commit whose caret moved measures
// it once more; a view that reads none is measured once.
TEST(CaretMoved, ALayoutReadingViewIsMeasuredAgainWhenTheCaretMoved) {
  Window w;
  std::string text;
  bool reads = false;
  int views = 0;
  std::optional<cx::CaretRecord> seen;  // what the last view read of the caret
  *w.view = [&](cx::Cx& cx) {
    ++views;
    seen = cx.caret;
    cx.read_layout = reads;
    return el::group().key("root").children(one(field(text, true)));
  };
  struct Step {
    const char* name;
    std::string text;
    bool reads;
    int views;
  };
  text = "A", reads = true;
  w.rt->commit(el::tx::Tx{});  // the input takes focus and its caret is first seen
  for (const Step& s : std::vector<Step>{{"nothing moved", "A", true, 1},
                                         {"typed: the caret moved", "Ad", true, 2},
                                         {"moved, but the view reads no layout", "Ada", false, 1}}) {
    SCOPED_TRACE(s.name);
    text = s.text, reads = s.reads, views = 0;
    w.rt->commit(el::tx::Tx{});
    EXPECT_EQ(views, s.views);
    if (s.reads) {
      // The measurement after the move reads the caret where it now is.
      ASSERT_TRUE(seen && w.rt->app.caret);
      EXPECT_EQ(seen->path, w.rt->app.caret->path);
      EXPECT_EQ(seen->rect, w.rt->app.caret->rect);
      EXPECT_EQ(seen->rect, w.rt->caret_rect(w.rt->tree.nodes, index_of(w.rt->tree.nodes, "field")));
    }
  }
}

// A viewport 100 points tall holding a spacer of `above` points, then the focused input; the
// caret's top sits 5 points (the input's padding) below the spacer, and it is about 21 tall.
struct Follow {
  const char* name;
  float above;
  double offset, range;  // the viewport's scroll before, and the largest offset
  enum Outcome { kDown, kUp, kStill, kClamped } outcome;
};

TEST(CaretFollow, ScrollsTheNearestViewportJustFarEnough) {
  for (const Follow& c : std::vector<Follow>{{"below the bottom", 150, 0, 500, Follow::kDown},
                                             {"above the top", 10, 120, 500, Follow::kUp},
                                             {"already in view", 20, 0, 500, Follow::kStill},
                                             {"never past the largest offset", 150, 0, 40, Follow::kClamped}}) {
    SCOPED_TRACE(c.name);
    Window w;
    w.apply(w.measure([&](cx::Cx&) {
      el::El viewport = el::group().key("viewport").w(300).h(100);
      viewport.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
      viewport.rare.deref_mut().scroll = false;
      viewport = std::move(viewport).child(el::group().w(10).h(c.above)).child(field("Ada", true));
      return el::group().key("root").children(one(std::move(viewport)));
    }));
    const auto& nodes = w.rt->tree.nodes;
    const types::Node& viewport = testing::by_key(nodes, "viewport");
    types::ScrollState& state = w.rt->scrolling.states[viewport.id];
    state.offset_y = c.offset;
    state.max_y = c.range;
    state.glide_velocity_y = 0.0f;
    w.rt->focus.path = testing::by_key(nodes, "field").path;
    const size_t input = index_of(nodes, "field");
    const auto before = w.rt->caret_rect(nodes, input);
    ASSERT_TRUE(before);
    const float top = (*before)[1] - viewport.layout_result[1], bottom = top + (*before)[3];

    EXPECT_EQ(frame::follow_caret(*w.rt), c.outcome != Follow::kStill);
    const auto after = w.rt->caret_rect(nodes, input);
    switch (c.outcome) {
      case Follow::kDown:
        EXPECT_GT(bottom, 100);
        EXPECT_NEAR(state.offset_y, c.offset + bottom - 100, 1e-4) << "the caret's bottom lands on the edge";
        EXPECT_NEAR((*after)[1] + (*after)[3], viewport.layout_result[1] + 100, 1e-3);
        break;
      case Follow::kUp:
        EXPECT_LT(top, 0);
        EXPECT_NEAR(state.offset_y, c.offset + top, 1e-4) << "the caret's top lands on the edge";
        EXPECT_NEAR((*after)[1], viewport.layout_result[1], 1e-3);
        break;
      case Follow::kStill: EXPECT_EQ(state.offset_y, c.offset); break;
      case Follow::kClamped: EXPECT_EQ(state.offset_y, c.range); break;
    }
    if (c.outcome != Follow::kStill) {
      EXPECT_FALSE(state.glide_velocity_y) << "a glide would carry the viewport past the caret";
    }
  }
}

TEST(CaretFollow, AnInputOverAnchoredContentLeavesThePageAlone) {
  Window w;
  w.apply(w.measure([&](cx::Cx&) {
    el::El viewport = el::group().key("viewport").w(300).h(100);
    viewport.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
    viewport.rare.deref_mut().scroll = false;
    el::El popover = el::group().key("popover").w(200).h(40).child(field("Ada", true));
    popover.rare.deref_mut().anchor = el::anchor::Anchor{"spacer", 4, {}};
    viewport = std::move(viewport).child(el::group().key("spacer").w(10).h(150)).child(std::move(popover));
    return el::group().key("root").children(one(std::move(viewport)));
  }));
  const auto& nodes = w.rt->tree.nodes;
  types::ScrollState& state = w.rt->scrolling.states[testing::by_key(nodes, "viewport").id];
  state.max_y = 500;
  w.rt->focus.path = testing::by_key(nodes, "field").path;
  ASSERT_TRUE(w.rt->caret_rect(nodes, index_of(nodes, "field")));
  EXPECT_FALSE(frame::follow_caret(*w.rt));
  EXPECT_EQ(state.offset_y, 0);
}

}  // namespace
}  // namespace vorn::runtime
