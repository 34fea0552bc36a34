// Layout reads, text boxes, rectangle reports and the content-height request.
#include <gtest/gtest.h>

#include "vorn/src/core/callback/callback.h"
#include "vorn/src/engine/runtime/commit/text_layout/text_layout.h"
#include "vorn/src/text/engine/cursor.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace {

using layout_read::Answer;
using layout_read::Rect;
using testing::Window;

TEST(LayoutReads, MovedMeansMoreThanHalfAPoint) {
  struct Case {
    Answer a, b;
    bool moved;
  };
  // The limit is strict: a shift of exactly 0.5 has not moved, while 20 against 20.6 has. Gaining
  // or losing a rectangle counts as a move, two absences do not. Comparisons with NaN are false,
  // so a NaN coordinate is expected to read as unmoved.
  const Case cases[] = {
      {Rect{0, 0, 100, 20}, Rect{0.5f, 0, 100, 20}, false},
      {Rect{0, 0, 100, 20}, Rect{0, 0, 100, 20.6f}, true},
      {Rect{0, 0, 100, 20}, std::nullopt, true},
      {std::nullopt, std::nullopt, false},
      {Rect{0, 0, 100, 20}, Rect{NAN, 0, 100, 20}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(layout_read::moved(c.a, c.b), c.moved);
  using layout_read::selection_rects::boxes_moved;
  // A change in the number of boxes is a move even when the boxes both lists share are identical.
  EXPECT_TRUE(boxes_moved({{0, 0, 1, 1}, {0, 0, 1, 1}}, {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}}));
  EXPECT_FALSE(boxes_moved({{0, 0, 10, 10}}, {{0.5f, 0, 10, 10}}));
  EXPECT_FALSE(boxes_moved({}, {}));
}

// A view whose box "me" is placed from what it read of it last time, shifted by `step`.
struct SelfReading {
  Window w{400, 300};
  // Counts calls of the view, which here equals the number of measures.
  int runs = 0;
  // The view captures this, so the object has to stay where it was constructed for as long as the
  // view may run.
  explicit SelfReading(float step) {
    *w.view = [this, step](cx::Cx& cx) {
      ++runs;
      // The read is noted before the lookup, so it is on record even in the first run, when "me"
      // has no rectangle yet.
      layout_read::note_read_at(cx.reads.borrow_mut().reads(), "me", std::nullopt, 0);
      cx.read_layout = true;
      auto seen = cx.rects.rects.find("me");
      // Without an earlier rectangle the box goes to 10. With a step of 5, successive runs place
      // it at 10, 15 and 20; with a step of 0 it stays at 10.
      const float x = seen != cx.rects.rects.end() && seen->second ? (*seen->second)[0] + step : 10;
      return el::group().child(el::group().key("me").absolute(x, 0).size(50, 20));
    };
  }
  // Runs the reading part of a commit without applying the result: refresh the known answers,
  // measure once, then let settling measure again while answers move. Both measures share one
  // transaction.
  commit::Measured commit() {
    w.rt->refresh_layout_seen();
    const auto tx = w.rt->transaction();
    return w.rt->settle_layout_reads(w.rt->measure_pass(tx, true), tx);
  }
};

TEST(LayoutReads, SettlingMeasuresAgainWhileAnswersMoveAtMostTwice) {
  SelfReading still(0);  // reads a box that stays put: one extra measure for the first answers
  // The first measure turns a missing answer into a rectangle, which counts as a move. The second
  // finds the box at 10 again, so settling stops there.
  auto m = still.commit();
  EXPECT_EQ(still.runs, 2);
  EXPECT_EQ(still.w.rt->measure.layout_seen.seen.rects.at("me"), (Rect{10, 0, 50, 20}));

  SelfReading runaway(5);  // moves whatever it reads: three measures, the third answers stored
  // Settling gives up after the third run, and the returned nodes come from that same run, so the
  // stored answer and the layout agree on 20.
  m = runaway.commit();
  EXPECT_EQ(runaway.runs, 3);
  EXPECT_EQ(runaway.w.rt->measure.layout_seen.seen.rects.at("me"), (Rect{20, 0, 50, 20}));
  EXPECT_EQ(testing::by_key(m.nodes, "me").layout_result[0], 20);
}

TEST(LayoutReads, ReportsDriftOnceItAddsUpToMoreThanHalfAPoint) {
  Window w;
  std::vector<types::Node> nodes(1);
  nodes[0].path = "#0";
  nodes[0].id = vorn_motion::props::NodeId{1};
  nodes[0].handlers.deref_mut().layout = el::make_callback<void(states::States&, std::array<float, 4>, el::tx::Tx&)>(
      [](states::States&, std::array<float, 4>, el::tx::Tx&) {});
  w.rt->tree.nodes = std::move(nodes);
  std::vector<bool> reported;
  // Drift is taken from the last reported place, not from the previous call. The first call has
  // nothing to compare with and reports; 0.3 is too close to 0; 0.6 is far enough; 0.9 is just 0.3
  // past the last report. Compared step by step, none of the later calls would report.
  for (float x : {0.0f, 0.3f, 0.6f, 0.9f}) {
    w.rt->tree.nodes[0].layout_result = {x, 0, x + 10, 10, x, 0, 10, 10};
    reported.push_back(w.rt->report_rects(false, false));
  }
  EXPECT_EQ(reported, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(w.rt->frame_input.actions.entries.size(), 2u);

  // Now also told its rectangle shifted by the window origin.
  w.rt->tree.nodes[0].handlers.deref_mut().layout_shifted =
      el::make_callback<void(states::States&, std::array<float, 4>)>([](states::States&, std::array<float, 4>) {});
  // The node has not moved, but its shifted rectangle has, so a new origin alone queues a third
  // action.
  EXPECT_TRUE(w.rt->set_window_origin(5, 5));
  EXPECT_FALSE(w.rt->set_window_origin(5, 5));  // unchanged: nothing queued
  EXPECT_EQ(w.rt->frame_input.actions.entries.size(), 3u);

  // A leaving node reports nothing, however far it moves.
  w.rt->motion.scene.insert_delayed(w.rt->tree.nodes[0].id, vorn_motion::scene::NodeInsert{}, false, 0);
  // A frame takes the inserted node into the scene before it is removed, so the removal has a node
  // to turn into a leaving one.
  w.rt->motion.scene.set_time(0);
  w.rt->motion.scene.frame();
  w.rt->motion.scene.remove(w.rt->tree.nodes[0].id);
  w.rt->tree.nodes[0].layout_result = {40, 0, 50, 10, 40, 0, 10, 10};
  EXPECT_FALSE(w.rt->report_rects(false, false));
  EXPECT_EQ(w.rt->frame_input.actions.entries.size(), 3u);
}

// Node 0 shows `drawn`, laid out from the 30-byte text with [10, 20) elided.
TEST(TextBoxes, ElidedRangesMapOntoTheDrawnText) {
  Window w;
  auto& rt = *w.rt;
  std::vector<types::Node> nodes(1);
  el::text_spec::TextSpec spec;
  spec.content = "abcdefghij0123456789ABCDEFGHIJ";
  spec.font = testing::font();
  nodes[0].text = Rc<el::text_spec::TextSpec>::make(std::move(spec));
  text::LayoutRequest r;
  // The ellipsis takes three bytes, 10 to 13, in place of ten, so offsets from 20 on move back by
  // 7. The literal is split because the hex escape would otherwise swallow the letters A to F
  // after it.
  r.text = "abcdefghij\xE2\x80\xA6" "ABCDEFGHIJ";
  r.font = testing::font();
  r.no_wrap = true;
  nodes[0].text_layout = rt.text->layout_keyed(r);
  nodes[0].elided_range = std::pair<uint64_t, uint64_t>{10, 20};
  nodes[0].layout_result = {0, 0, 400, 20, 0, 0, 400, 20};

  struct Case {
    uint32_t start, end;
    uint32_t drawn_start, drawn_end;
  };
  // An end inside the elided part covers the whole ellipsis: 15..18 becomes 10..13, and 12..25
  // becomes 10..18. An end past the text is cut to its length, so 99 counts as 30 and becomes 23.
  const Case cases[] = {{12, 25, 10, 18}, {0, 10, 0, 10}, {15, 18, 10, 13}, {0, 99, 0, 23}};
  for (const Case& c : cases) {
    std::vector<Rect> got;
    rt.text_boxes(nodes, 0, c.start, c.end, got);
    std::vector<Rect> want;
    for (const auto& b : text::cursor::range_boxes(*nodes[0].text_layout, c.drawn_start, c.drawn_end, true))
      want.push_back({float(b.box.x0), float(b.box.y0), float(b.box.x1 - b.box.x0), float(b.box.y1 - b.box.y0)});
    EXPECT_EQ(got, want) << c.start << ".." << c.end;
  }
  std::vector<Rect> none;
  rt.text_boxes(nodes, 0, 30, 40, none);  // starts at the end of the text
  EXPECT_TRUE(none.empty());
}

TEST(TextBoxes, SitUnderTheGlyphsOfCentredText) {
  // Boxes share the drawing origin, which centres by the full width, not by a rounded width.
  Window w;
  auto m = w.measure([](cx::Cx&) {
    el::El t = el::text("mid").key("t").w(100);
    t.text_mut().align = 1;
    return el::group().padding(10).child(std::move(t));
  });
  w.apply(std::move(m));
  const auto& rt = *w.rt;
  const auto& node = testing::by_key(rt.tree.nodes, "t");
  // The index is found from the node's address, which works because the reference points into this
  // same vector.
  const size_t i = size_t(&node - rt.tree.nodes.data());
  std::vector<Rect> boxes;
  rt.text_boxes(rt.tree.nodes, i, 0, 3, boxes);
  ASSERT_EQ(boxes.size(), 1u);
  const float full = node.text_layout->full_width();
  // With a whole-number width, rounding up would change nothing and the last check could not tell
  // the two origins apart.
  ASSERT_NE(full, std::ceil(full));  // the case the rounded width got wrong
  const auto first = text::cursor::range_boxes(*node.text_layout, 0, 3, true).front().box;
  // Padding, half the spare width, then the glyph's own offset. A full width of 23.4, for
  // instance, starts the text at 48.3, where a width rounded up to 24 would start it at 48.
  EXPECT_EQ(boxes[0][0], 10 + (100 - full) * 0.5f + float(first.x0));
}

TEST(ContentHeight, RoundsUpToTheDevicePixelAndLeavesNoTrace) {
  Window w(300, 50, 2);
  w.apply(w.measure([](cx::Cx&) { return el::group().child(el::group().key("old")); }));
  *w.view = [](cx::Cx&) { return el::group().child(el::group().h(100.2f)); };
  // These values are planted before the call so that a measure leaking into live state would
  // disturb one of them.
  w.rt->window.fit_height = true;
  w.rt->app.keys_settled = true;
  w.rt->tree.quiet_rows.insert("list/row");
  w.rt->scrolling.states[vorn_motion::props::NodeId{42}].offset_y = 37;
  // At scale 2, 100.2 points are 200.4 device pixels, rounded up to 201, which is 100.5 points.
  EXPECT_EQ(w.rt->content_height(), 100.5f);
  EXPECT_EQ(w.rt->scrolling.states.at(vorn_motion::props::NodeId{42}).offset_y, 37);
  EXPECT_TRUE(w.rt->app.keys_settled);
  EXPECT_TRUE(w.rt->tree.quiet_rows.contains("list/row"));
  ASSERT_EQ(w.rt->tree.nodes.size(), 2u);  // nothing applied, and the index still finds the applied nodes
  for (size_t i = 0; i < w.rt->tree.nodes.size(); ++i) EXPECT_EQ(w.rt->tree.node_index.at(w.rt->tree.nodes[i].id), i);
}

}  // namespace
}  // namespace vorn::runtime
