// The measure pass and solve: real elements and fonts laid out, fitted, anchored and placed.
#include <gtest/gtest.h>

#include "vorn/src/engine/runtime/anchor.h"
#include "vorn/src/view/memo/declare.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace {

using testing::box_of;
using testing::by_key;
using testing::Window;
using MeasuredBox = std::array<float, 4>;

TEST(MeasurePass, PlacesBoxesWithPaddingAndGapInOneIteration) {
  Window w(400, 300);
  auto m = w.measure([](cx::Cx&) {
    return el::group().padding(10).gap(5).children(std::vector<el::El>{
        el::group().key("a").w(50).h(20),
        el::group().key("b").w(60).h(30).padding(4).child(el::group().key("c").w_full().h(10))});
  });
  EXPECT_EQ(m.iterations, 1u);
  EXPECT_EQ(box_of(m.nodes[0]), (MeasuredBox{0, 0, 400, 300}));
  EXPECT_EQ(box_of(by_key(m.nodes, "a")), (MeasuredBox{10, 10, 60, 30}));  // a row: children side by side
  EXPECT_EQ(box_of(by_key(m.nodes, "b")), (MeasuredBox{65, 10, 125, 40}));
  EXPECT_EQ(box_of(by_key(m.nodes, "c")), (MeasuredBox{69, 14, 121, 24}));  // follows its parent's window box
  const auto& b = by_key(m.nodes, "b");
  EXPECT_EQ((std::array<float, 4>{b.layout_result[8], b.layout_result[9], b.layout_result[10], b.layout_result[11]}),
            (MeasuredBox{4, 4, 4, 4}));

  // Every node got an id from the counter, and the index finds it.
  for (size_t i = 0; i < m.nodes.size(); ++i) {
    EXPECT_NE(m.nodes[i].id.value, 0u);
    EXPECT_EQ(w.rt->tree.node_index.at(m.nodes[i].id), i);
  }
  const auto first_ids = w.rt->tree.next_node_id;
  w.apply(std::move(m));
  auto again = w.measure(*w.view);
  EXPECT_EQ(w.rt->tree.next_node_id, first_ids);  // the same paths keep their ids
}

// Placing updates the index the last list left rather than starting afresh: ids no longer
// listed must leave it, and a list holding an id twice indexes its last place.
TEST(MeasurePass, PlacingLeavesTheIndexExactlyThePlacedList) {
  Window w;
  auto keyed = [](std::vector<std::string> keys) {
    return [keys](cx::Cx&) {
      std::vector<el::El> children;
      for (const std::string& k : keys) children.push_back(el::group().key(k));
      return el::group().children(std::move(children));
    };
  };
  auto index_is = [&](const std::vector<types::Node>& nodes) {
    FxHashMap<vorn_motion::props::NodeId, size_t> fresh;
    for (size_t i = 0; i < nodes.size(); ++i) fresh[nodes[i].id] = i;
    EXPECT_EQ(w.rt->tree.node_index, fresh);
  };
  w.apply(w.measure(keyed({"a", "b", "c", "d"})));
  index_is(w.rt->tree.nodes);
  auto fewer = w.measure(keyed({"d", "a"}));  // b and c leave, the others move
  index_is(fewer.nodes);
  w.apply(std::move(fewer));

  auto m = w.measure(keyed({"a", "b", "d"}));
  m.nodes[3].id = m.nodes[1].id;
  w.rt->measurement(false).place(m.layout, m.nodes);
  EXPECT_EQ(w.rt->tree.node_index.at(m.nodes[1].id), 3u);
  index_is(m.nodes);

  // Memos carried to the places they held keep their entries unlooked-at, with others coming,
  // going or taking a carried node's id around them. Each memo is a box holding one child.
  auto memos = [](std::vector<std::string> keys) {
    return [keys](cx::Cx&) {
      std::vector<el::El> children;
      for (const std::string& k : keys) {
        auto box = [k] { return el::group().key(k).child(el::group().key("in")); };
        children.push_back(k.starts_with("plain") ? box() : memo::declare(k, 0, box));
      }
      return el::group().children(std::move(children));
    };
  };
  *w.view = memos({"a", "b", "c"});
  w.rt->commit(w.rt->transaction());
  const auto measure_again = [&](std::vector<std::string> keys) {
    *w.view = memos(std::move(keys));
    return w.rt->measure_pass(w.rt->transaction(), true);
  };
  commit::Measured same = measure_again({"a", "b", "c"});
  ASSERT_EQ(same.moved_spans.size(), 3u);
  index_is(same.nodes);
  w.rt->discard_measured(std::move(same));
  commit::Measured other = measure_again({"a", "plain", "c", "d"});  // b leaves, d comes
  index_is(other.nodes);
  w.rt->discard_measured(std::move(other));
  w.rt->commit(w.rt->transaction());
  w.rt->motion.scene.set_time(10);  // b's exit ends and its records leave the list
  w.rt->motion.scene.frame();
  w.rt->prune_exited();

  // An uncarried node ahead of a carried one takes its id: the list is indexed afresh.
  commit::Measured taken = measure_again({"a", "plain", "c", "d"});
  ASSERT_EQ(taken.nodes.size(), w.rt->tree.nodes.size());
  const size_t plain = 3, c = 5;
  ASSERT_EQ(*taken.nodes[plain].key, "plain");
  ASSERT_EQ(*taken.nodes[c].key, "c");
  taken.nodes[plain].id = taken.nodes[c].id;
  commit::Measurement again = w.rt->measurement(false);
  again.kept_in_place = taken.moved_spans;
  again.place(taken.layout, taken.nodes);
  EXPECT_EQ(w.rt->tree.node_index.at(taken.nodes[c].id), c);
  index_is(taken.nodes);
  w.rt->discard_measured(std::move(taken));
}

TEST(MeasurePass, FitHeightLetsTheRootGrowPastTheViewport) {
  Window w(200, 50);
  w.rt->window.fit_height = true;
  auto m = w.measure([](cx::Cx&) { return el::group().child(el::group().h(120)); });
  EXPECT_EQ(m.nodes[0].layout_result[7], 120);
}

TEST(MeasurePass, FindsCommittedNodesAndForgetsUnneededPaths) {
  Window w;
  w.apply(w.measure([](cx::Cx&) {
    return el::group().children(std::vector<el::El>{el::group().key("a"), el::group().key("b")});
  }));
  auto& rt = *w.rt;
  {
    const auto m = rt.measurement(false);
    EXPECT_EQ(m.committed_node("#0/b"), (std::pair<bool, size_t>{true, 2}));
    EXPECT_EQ(m.committed_node("#0/zz"), (std::pair<bool, size_t>{false, 0}));
    rt.tree.node_index[rt.tree.nodes[2].id] = 1;  // stale: found by scanning
    EXPECT_EQ(m.committed_node("#0/b"), (std::pair<bool, size_t>{true, 2}));
  }
  rt.tree.node_ids.emplace("#0/gone", vorn_motion::props::NodeId{900});
  rt.tree.node_ids.emplace("#0/scrolled", vorn_motion::props::NodeId{901});
  rt.scrolling.states[vorn_motion::props::NodeId{901}];
  rt.prune_path_ids();
  EXPECT_FALSE(rt.tree.node_ids.contains("#0/gone"));
  EXPECT_TRUE(rt.tree.node_ids.contains("#0/scrolled"));  // its scroll state keeps its identity
  EXPECT_TRUE(rt.tree.node_ids.contains("#0/a"));
}

TEST(MeasurePass, DuplicateKeysAreRepairedAndReportedWhenAsked) {
  Window w;
  w.rt->tree.duplicate_report = std::vector<std::string>{"from an earlier pass"};
  auto m = w.measure([](cx::Cx&) {
    return el::group().children(std::vector<el::El>{el::group().key("k"), el::group().key("k")});
  });
  ASSERT_EQ(w.rt->tree.duplicate_report->size(), 1u);
  EXPECT_NE(m.nodes[1].path, m.nodes[2].path);
}

TEST(Solve, AspectFittedElementsTakeTheirRatioInsideTheRoom) {
  struct Case {
    float room_w, room_h;
    MeasuredBox fitted;
  };
  for (const Case& c : {Case{300, 100, {0, 0, 200, 100}}, Case{150, 100, {0, 0, 150, 75}}}) {
    Window w(c.room_w, c.room_h);
    auto m = w.measure([](cx::Cx&) {
      el::El img = el::group().key("img").w_full().h_full();
      img.rare.deref_mut().fit = 2;
      return el::group().child(std::move(img));
    });
    EXPECT_EQ(box_of(by_key(m.nodes, "img")), c.fitted) << c.room_w << "x" << c.room_h;
  }
}

el::El popover(float height, bool fit_beside) {
  el::El pop = el::group().key("pop").absolute(0, 0).w(80).h(height);
  pop.rare.deref_mut().anchor = el::anchor::Anchor{"target", 4, {uint8_t(fit_beside), 0, anchor::kStart, anchor::kBelow}};
  return pop;
}

TEST(Solve, PopoverFlipsAboveAndShrinksWhenNeitherSideHoldsIt) {
  struct Case {
    float height;
    bool fit;
    MeasuredBox box;
  };
  const Case cases[] = {
      {120, false, {100, 376, 180, 496}},  // below would pass 592; above has room
      {700, true, {100, 9, 180, 496}},     // neither side: max height floor(487.5) = 487, placed above
  };
  for (const Case& c : cases) {
    Window w(800, 600);
    auto m = w.measure([&](cx::Cx&) {
      return el::group().children(
          std::vector<el::El>{el::group().key("target").absolute(100, 500).size(100, 30), popover(c.height, c.fit)});
    });
    EXPECT_EQ(box_of(by_key(m.nodes, "pop")), c.box) << c.height;
  }
}

TEST(Anchor, PositionFlipsClampsAndAlignsAsTheTableSays) {
  using el::anchor::Anchor;
  struct Case {
    const char* what;
    uint8_t side, align;
    MeasuredBox target;
    float w, h;
    std::array<float, 2> at;
  };
  const Case cases[] = {
      {"below, no room, flips above", anchor::kBelow, anchor::kStart, {100, 500, 200, 530}, 80, 120, {100, 376}},
      {"above at the top stays at 8", anchor::kAbove, anchor::kStart, {100, 0, 200, 30}, 80, 590, {100, 8}},
      {"start too wide turns end-aligned", anchor::kBelow, anchor::kStart, {300, 10, 700, 40}, 500, 20, {200, 44}},
      {"center wider than room sits at 8", anchor::kBelow, anchor::kCenter, {40, 10, 60, 40}, 300, 20, {8, 44}},
      {"right side", anchor::kRight, anchor::kEnd, {100, 100, 200, 200}, 50, 40, {204, 160}},
  };
  for (const Case& c : cases) {
    const Anchor a{"t", 4, {0, 0, c.align, c.side}};
    EXPECT_EQ(anchor::anchor_position(a, c.target, c.w, c.h, 800, 600), c.at) << c.what;
  }
}

// target inside "inner" (zoom 2) inside "outer" (zoom 1.5); the anchored node hangs on it.
std::vector<types::Node> zoom_tree(float own_zoom, bool no_zoom) {
  std::vector<types::Node> nodes(5);
  nodes[1].parent = 0;
  nodes[1].zoom = 1.5f;
  nodes[2].parent = 1;
  nodes[2].zoom = 2;
  nodes[2].layout_result = {50, 50, 150, 150};
  nodes[3].parent = 2;
  nodes[3].key = "t";
  nodes[4].parent = 0;
  nodes[4].zoom = own_zoom;
  nodes[4].cold.deref_mut().anchor = el::anchor::Anchor{"t", 4, {0, uint8_t(no_zoom), 0, 1}};
  return nodes;
}

TEST(Anchor, InheritedZoomMultipliesTheTargetsAncestors) {
  EXPECT_EQ(anchor::inherited_zoom_declared(zoom_tree(1, false), 4), 3.0f);
  EXPECT_EQ(anchor::inherited_zoom_declared(zoom_tree(1, true), 4), 1.0f);
  EXPECT_EQ(anchor::inherited_zoom_declared(zoom_tree(0.5f, false), 4), 1.0f);

  // Only "inner" zooms (2, about its centre (100, 100)).
  auto nodes = zoom_tree(1, false);
  nodes[1].zoom = 1.000005f;  // counts as no zoom
  EXPECT_EQ(anchor::zoomed_rect(nodes, 3, {}, {90, 90, 110, 110}, 800, 600), (MeasuredBox{80, 80, 120, 120}));
  // About its transform origin when it names one: its top-left corner (50, 50).
  nodes[2].visual.cold.deref_mut().origin = std::array<float, 2>{0, 0};
  EXPECT_EQ(anchor::zoomed_rect(nodes, 3, {}, {90, 90, 110, 110}, 800, 600), (MeasuredBox{130, 130, 170, 170}));
}

// The painted reading: an ancestor whose zoom is animating counts with its animated value (scale,
// property 89), as long as the scene holds it; any other ancestor with its declared zoom.
TEST(Anchor, PaintTakesTheAnimatedZoomOfAnimatingAncestors) {
  Window w;
  Runtime& rt = *w.rt;
  rt.tree.nodes = zoom_tree(1, false);
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    rt.tree.nodes[i].id = vorn_motion::props::NodeId{i + 1};
    vorn_motion::scene::NodeInsert insert;
    insert.rest = {0, 0, 10, 10};
    rt.motion.scene.insert_delayed(rt.tree.nodes[i].id, insert, false, 0);
  }
  rt.motion.scene.set<float>(rt.tree.nodes[2].id, vorn_motion::props::PaintProp::Zoom, 3, 1.25f);
  EXPECT_EQ(rt.anchored_inh(4), 3.0f) << "a value in the store but no running zoom: declared";
  rt.tree.nodes[2].layout_flags.zoom_running = true;
  EXPECT_EQ(rt.anchored_inh(4), 1.5f * 1.25f);
  rt.motion.scene.unmount(rt.tree.nodes[2].id);
  EXPECT_EQ(rt.anchored_inh(4), 3.0f) << "not in the scene: declared";
  EXPECT_EQ(rt.anchored_inh(99), 1.0f);
}

}  // namespace
}  // namespace vorn::runtime
