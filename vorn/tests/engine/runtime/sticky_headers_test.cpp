// Sticky headers: where a pinned header shows (its shift in `anchored_target`), the keep that
// overrides its spec, how far stuck headers cover a viewport's top, the fade a stuck header takes
// over, and reveals and anchors that step around stuck headers.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "vorn/src/view/el/sticky.h"
#include "vorn/src/engine/runtime/action.h"
#include "vorn/src/engine/runtime/scroll/sticky_headers.h"
#include "vorn/src/engine/runtime/scroll/sticky/anchored.h"
#include "vorn/tests/engine/runtime/dispatch_fixture.h"

namespace vorn::runtime {
namespace {

using el::sticky::Sticky;
using test::DispatchWindow;

// A vertical viewport `list` (200 x 200 at the origin) over content 2,000 high.
struct StickyWindow : DispatchWindow {
  size_t list;
  StickyWindow() {
    list = add("list", std::nullopt, {0, 0, 200, 200});
    rt->tree.nodes[list].cold.deref_mut().scroll = 0;
    rt->scrolling.states[rt->tree.nodes[list].id];
  }
  size_t pin(size_t node, Sticky s) {
    rt->tree.nodes[node].cold.deref_mut().sticky = el::sticky::pinned(s);
    return node;
  }
  types::ScrollState& state() { return rt->scrolling.states[rt->tree.nodes[list].id]; }
  // The node's box as shown at scroll offset `y` (left, top, right, bottom).
  anchor::Box shown(size_t node, double y, double x = 0) {
    state().offset_y = y;
    state().offset_x = x;
    return sticky::anchored_target(rt->tree.nodes, rt->scrolling.states, node, 400, 300);
  }
};

TEST(StickyHeaders, ATopHeaderPinsInsideItsSectionUntilTheSectionPushesItOut) {
  StickyWindow w;
  const size_t section = w.add("list/section", w.list, {0, 100, 200, 300});
  const size_t head = w.pin(w.add("list/section/head", section, {0, 100, 200, 30}), {.inset = 8});
  struct Case {
    double offset;
    float top;
  };
  // In place, pinned 8 below the visible top, held until the section's bottom reaches the
  // header's, then pushed up with the section.
  const Case cases[] = {{0, 100}, {92, 8}, {150, 8}, {362, 8}, {380, -10}, {400, -30}, {1000, -630}};
  for (const Case& c : cases) {
    const anchor::Box b = w.shown(head, c.offset);
    EXPECT_FLOAT_EQ(b[1], c.top) << c.offset;
    EXPECT_FLOAT_EQ(b[3] - b[1], 30) << c.offset;
  }
  // The section's bottom padding is where the push starts.
  w.rt->tree.nodes[section].layout_result[11] = 12;
  EXPECT_FLOAT_EQ(w.shown(head, 362)[1], -4);
  // A descendant of the header moves with it.
  const size_t label = w.add("list/section/head/label", head, {10, 105, 50, 20});
  EXPECT_FLOAT_EQ(w.shown(label, 150)[1], 13);
}

TEST(StickyHeaders, EdgesFarEdgesNestingAndSwitchedOffSpecs) {
  StickyWindow w;
  // Straight under the viewport there is no section to push it out: it never leaves.
  const size_t bar = w.pin(w.add("list/bar", w.list, {0, 600, 200, 20}), {.inset = 0, .far_edge = true});
  EXPECT_FLOAT_EQ(w.shown(bar, 700)[1], -20) << "the far edge held at the visible top";
  EXPECT_FLOAT_EQ(w.shown(bar, 1900)[1], -20);
  EXPECT_FLOAT_EQ(w.shown(bar, 0)[1], 600) << "a top sticky only moves down";
  // A bottom sticky only moves up: its bottom at the visible bottom while it lies below it.
  const size_t foot = w.pin(w.add("list/foot", w.list, {0, 1000, 200, 30}), {.edge = el::sticky::kBottom});
  EXPECT_FLOAT_EQ(w.shown(foot, 0)[3], 200);
  EXPECT_FLOAT_EQ(w.shown(foot, 900)[1], 100);
  // Two nested top stickies add their shifts.
  const size_t outer = w.pin(w.add("list/outer", w.list, {0, 1200, 200, 400}), {.inset = 0});
  const size_t inner = w.pin(w.add("list/outer/inner", outer, {0, 1300, 200, 20}), {.inset = 10});
  EXPECT_FLOAT_EQ(w.shown(outer, 1250)[1], 0);
  EXPECT_FLOAT_EQ(w.shown(inner, 1250)[1], 100) << "carried along by the pinned outer header";
  // Scrolled past the inner one's own place, it still rides 100 below the pinned outer header:
  // its own pin is judged where the outer one has carried it, so it is not moved twice.
  EXPECT_FLOAT_EQ(w.shown(outer, 1350)[1], 0);
  EXPECT_FLOAT_EQ(w.shown(inner, 1350)[1], 100);
  // Switched off: not sticky for anything.
  w.pin(bar, {.inset = 0, .edge = el::sticky::kOff});
  EXPECT_FLOAT_EQ(w.shown(bar, 700)[1], -100);
  EXPECT_FALSE(scroll::sticky_of(*w.rt, bar));
  // Across, in a viewport scrolling sideways, a leading sticky only moves right.
  const size_t strip = w.add("strip", std::nullopt, {0, 0, 200, 50});
  w.rt->tree.nodes[strip].cold.deref_mut().scroll = 0;
  w.rt->tree.nodes[strip].cold.deref_mut().scroll_x = 1;
  w.rt->scrolling.states[w.rt->tree.nodes[strip].id].offset_x = 350;
  const size_t tab = w.pin(w.add("strip/tab", strip, {300, 0, 40, 50}), {.edge = el::sticky::kLeading});
  EXPECT_FLOAT_EQ(sticky::anchored_target(w.rt->tree.nodes, w.rt->scrolling.states, tab, 400, 300)[0], 0);
  w.rt->scrolling.states[w.rt->tree.nodes[strip].id].offset_x = 100;
  EXPECT_FLOAT_EQ(sticky::anchored_target(w.rt->tree.nodes, w.rt->scrolling.states, tab, 400, 300)[0], 200);
}

TEST(StickyHeaders, AKeepHoldsAHeaderAtItsCapturedDistance) {
  StickyWindow w;
  const size_t head = w.pin(w.add("list/head", w.list, {0, 100, 200, 30}), {.inset = 8, .edge = el::sticky::kBottom, .far_edge = true});
  const auto spec = scroll::sticky_of(*w.rt, head);
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->edge, el::sticky::kBottom);
  w.rt->flights.keeps.push_back({.node_path = "list/head/x", .viewport_path = "list", .held_offset = 40, .sticky_path = "list/head", .sticky_offset = 24});
  const auto kept = scroll::sticky_of(*w.rt, head);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->inset, 24);
  EXPECT_EQ(kept->edge, el::sticky::kTop);
  EXPECT_FALSE(kept->far_edge);
}

// The viewport painted at the window's top with a stuck header `list/head` (0 to 30 on screen)
// over rows `list/rN` of 40 points painted at `offset`.
struct CoveredWindow : StickyWindow {
  size_t head;
  explicit CoveredWindow(double offset, float stuck = 70) {
    head = pin(add("list/head", list, {0, 0, 200, 30}), {.inset = 0});
    for (int r = 0; r < 40; ++r) add(fmt::format("list/r{}", r), list, {0, 30 + 40.0f * r, 200, 40});
    rt->step_scroll(0);
    state().offset_y = offset;
    rt->drawn.current = true;
    rt->paint.sticky_present = true;
    rt->drawn.boxes.clear();
    rt->paint.sticky_offsets.assign(rt->tree.nodes.size(), 0.0f);
    for (size_t i = 0; i < rt->tree.nodes.size(); ++i) {
      const auto& b = rt->tree.nodes[i].layout_result;
      const float shift = i == list ? 0 : float(offset);
      rt->drawn.boxes.push_back({b[0], b[1] - shift, b[2] - b[0], b[3] - b[1]});
    }
    rt->drawn.boxes[head][1] = 0;
    rt->paint.sticky_offsets[head] = stuck;
    rt->drawn.scales.assign(rt->tree.nodes.size(), 1.0f);
  }
};

TEST(StickyHeaders, StuckHeadersCoverTheViewportsTopForReveals) {
  CoveredWindow w(70);
  EXPECT_EQ(scroll::stuck_cover(*w.rt, "list", "r5"), 30.0f);
  EXPECT_EQ(scroll::stuck_cover(*w.rt, "nowhere", "r5"), 0.0f);
  w.add("list/head/title", w.head, {0, 0, 100, 20});
  w.rt->drawn.boxes.push_back({0, 0, 100, 20});
  w.rt->paint.sticky_offsets.push_back(0);
  EXPECT_FALSE(scroll::stuck_cover(*w.rt, "list", "title")) << "inside a stuck header that shows whole";
  w.rt->paint.sticky_offsets.pop_back();
  EXPECT_EQ(scroll::stuck_cover(*w.rt, "list", "r5"), 0.0f) << "tables of the wrong length cover nothing";

  // Revealing a row above the view lands it below the header, not under it.
  CoveredWindow up(1000);
  up.rt->reveal_row({"r10", std::nullopt, 0, 0}, false);
  EXPECT_EQ(up.state().offset_y, 30 + 400 - 30);
  // A header that is not stuck covers nothing.
  CoveredWindow loose(1000, 0);
  loose.rt->reveal_row({"r10", std::nullopt, 0, 0}, false);
  EXPECT_EQ(loose.state().offset_y, 30 + 400);
}

TEST(StickyHeaders, AKeepOfANodeInAStuckHeaderRecordsTheHeadersPlace) {
  CoveredWindow w(100.6);
  w.rt->tree.nodes[w.list].cold.deref_mut().anchoring = true;
  const size_t title = w.add("list/head/title", w.head, {0, 0, 100, 20});
  w.rt->drawn.boxes.push_back({0, 4, 100, 20});
  w.rt->drawn.boxes[w.head][1] = 4;
  w.rt->paint.sticky_offsets.push_back(0);
  w.rt->drawn.scales.push_back(1);
  ASSERT_EQ(title + 1, w.rt->tree.nodes.size());
  el::tx::Tx tx = w.rt->transaction();
  tx.keep_keys = {"r5", "title"};
  w.rt->capture_keeps(tx);
  EXPECT_TRUE(tx.keep_keys.empty()) << "the keys are taken";
  // The anchor of the viewport comes first, then each key; the last one of the viewport wins.
  ASSERT_EQ(w.rt->flights.keeps.size(), 1u);
  const sticky::Keep& k = w.rt->flights.keeps[0];
  EXPECT_EQ(k.node_path, "list/head/title");
  EXPECT_EQ(k.sticky_path, "list/head");
  EXPECT_EQ(k.sticky_offset, 4);
  EXPECT_EQ(k.held_offset, 4);
  // Without a key of its own, the anchor is kept, and no stuck header lies around it.
  el::tx::Tx plain = w.rt->transaction();
  w.rt->flights.keeps.clear();
  w.rt->capture_keeps(plain);
  ASSERT_EQ(w.rt->flights.keeps.size(), 1u);
  EXPECT_EQ(w.rt->flights.keeps[0].node_path, "list/r1");
  EXPECT_FALSE(w.rt->flights.keeps[0].sticky_path);
  // Keys from two handlers of one frame reach the commit in order.
  el::tx::Tx first = w.rt->transaction(), second = w.rt->transaction();
  first.keep_keys = {"r5"};
  second.keep_keys = {"r6"};
  action::merge(first, std::move(second));
  EXPECT_EQ(first.keep_keys, (std::vector<std::string>{"r5", "r6"}));
}

TEST(StickyHeaders, AStuckHeaderIsNeverTheAnchor) {
  CoveredWindow w(70.6);
  w.rt->tree.nodes[w.list].cold.deref_mut().anchoring = true;
  EXPECT_EQ(w.rt->anchor_keeps(), std::vector<std::string>{"list/r1"});
}

TEST(StickyHeaders, AStuckHeaderTakesOverTheFadeOfWhatLiesAroundIt) {
  StickyWindow w;
  w.rt->window.pixel_scale = 2;
  const size_t section = w.add("list/section", w.list, {0, 100, 200, 300});
  w.rt->drawn.boxes = {{0, 0, 200, 200}, {0, 50, 200, 300}};
  w.rt->paint.inherited.assign(2, types::Inh{});
  w.rt->paint.inherited[0].screen_fades[1] = 6;
  w.rt->paint.inherited[0].screen_fade_rect[1] = 0;
  // At the viewport itself: what its parent hands down.
  std::array<float, 2> fade = scroll::sticky_fade(*w.rt, w.list, w.list, 1, false);
  EXPECT_EQ(fade[0], 0);
  // A section with a fade of its own, longer than the one handed down, replaces it at its edge.
  w.rt->tree.nodes[section].visual.cold.deref_mut().edge_fade = std::array<float, 4>{0, 10, 0, 0};
  fade = scroll::sticky_fade(*w.rt, section, w.list, 1, false);
  EXPECT_EQ(fade[0], 20);
  EXPECT_EQ(fade[1], 100);
  // The layer's own fade (the outer set) of the section is none: no fade, at the default edge.
  fade = scroll::sticky_fade(*w.rt, section, w.list, 1, true);
  EXPECT_EQ(fade[0], 0);
  EXPECT_EQ(fade[1], types::Inh::kUnbounded[1]);
}

}  // namespace
}  // namespace vorn::runtime
