// Runs memo reuse carried with every box as it was, and that the last apply found clean, are taken
// as clean again without a visit to each node: what can change for such a node between commits
// without a rebuild must still be seen. Two windows take the same commits; one is told the runs
// kept their boxes, the other checks every node. Both must find the same clean spans and visit
// the same nodes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "vorn/src/view/memo/declare.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace {

using testing::listed_index;
using testing::Window;
using vorn_motion::props::NodeId;

// Four memo cards of three nodes in a column; `version` rebuilds card 0.
el::El cards_view(uint64_t version) {
  std::vector<el::El> cards;
  for (int c = 0; c < 4; ++c) {
    cards.push_back(memo::declare("card" + std::to_string(c), c == 0 ? version : 0, [c] {
      return el::group()
          .key("card" + std::to_string(c))
          .child(el::group().key("top").w(10).h(10))
          .child(el::group().key("middle").w(10).h(10));
    }));
  }
  el::El column = el::group().key("column").children(std::move(cards));
  column.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return column;
}

// A commit whose carried runs are told they kept their boxes, where every box is indeed as it was.
void commit_telling_kept_boxes(Runtime& rt) {
  const el::tx::Tx tx = rt.transaction();
  std::vector<std::array<float, 12>> boxes_before;
  for (const types::Node& n : rt.tree.nodes) boxes_before.push_back(n.layout_result);
  commit::Measured m = rt.measure_pass(tx, true);
  for (memo_reuse::MovedSpan& s : m.moved_spans) {
    bool same = s.old_start + s.len <= boxes_before.size() && s.new_start + s.len <= m.nodes.size();
    for (uint32_t k = 0; same && k < s.len; ++k)
      for (size_t e = 4; e < 8; ++e)
        same = same && m.nodes[s.new_start + k].layout_result[e] == boxes_before[s.old_start + k][e];
    s.boxes_kept = same;
  }
  rt.apply(std::move(m), tx);
  rt.tree.memo.keep_since(rt.commits.generation);
}

TEST(KeptCleanRuns, WhatChangesBetweenCommitsInsideAKeptRunIsStillSeen) {
  struct Case {
    const char* name;
    // Done to both windows before the commit, to the target node.
    std::function<void(Runtime&, NodeId)> stir;
    bool target_clean;
  };
  const Case cases[] = {
      {"nothing", [](Runtime&, NodeId) {}, true},
      {"animating",
       [](Runtime& rt, NodeId id) {
         rt.motion.scene.animate<vorn_motion::value::Vec2>(id, vorn_motion::scene::kOffset, 0,
                                                           vorn_motion::value::Vec2{-100, 0},
                                                           vorn_motion::spring::Spring{1.0f, 0.0f});
       },
       false},
      {"holding its exit", [](Runtime& rt, NodeId id) { rt.paint.exit_holds.push_back(id); }, false},
      {"its image's ratio changed", [](Runtime& rt, NodeId id) { rt.paint.ratio_changed.push_back(id); }, false},
  };
  // A node inside a carried run, and the run's first node (whose scene state the node-by-node
  // questions look up).
  for (const char* target : {"column/card2/middle", "column/card2"})
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + target);
    Window told(400, 300), checked(400, 300);
    uint64_t version = 0;
    for (Window* w : {&told, &checked}) {
      *w->view = [&](cx::Cx&) { return cards_view(version); };
      for (int settle = 0; settle < 2; ++settle) {
        w->rt->commit(w->rt->transaction());
        w->rt->motion.scene.set_time(10 + settle);
        w->rt->motion.scene.frame();
      }
    }
    ++version;  // card 0 rebuilt, the others carried at their places
    for (Window* w : {&told, &checked}) {
      commit_telling_kept_boxes(*w->rt);  // the last apply's clean spans, found node by node
      const size_t at = listed_index(*w->rt, target);
      ASSERT_NE(at, SIZE_MAX);
      c.stir(*w->rt, w->rt->tree.nodes[at].id);
    }
    ++version;
    commit_telling_kept_boxes(*told.rt);
    checked.rt->commit(checked.rt->transaction());

    const auto& a = told.rt->commits.clean_spans;
    const auto& b = checked.rt->commits.clean_spans;
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].start, b[i].start) << i;
      EXPECT_EQ(a[i].other, b[i].other) << i;
      EXPECT_EQ(a[i].len, b[i].len) << i;
    }
    EXPECT_EQ(told.rt->commits.apply_visited, checked.rt->commits.apply_visited);
    const size_t at = listed_index(*told.rt, target);
    EXPECT_EQ(memo_reuse::is_in_clean_spans(a, at), c.target_clean);
  }
}

// What the cards hold at one commit: card 0's version and extra rows, the zoom of card 2's and
// card 3's middle node, and whether card 1 is shown.
struct Cards {
  uint64_t version = 0;
  int extra = 0;
  float zoom2 = 1.25f;
  float zoom3 = 1.0f;
  bool card1 = true;
};

el::El zoomed_cards_view(const Cards& at) {
  std::vector<el::El> cards;
  for (int c = 0; c < 4; ++c) {
    if (c == 1 && !at.card1) continue;
    const float zoom = c == 2 ? at.zoom2 : c == 3 ? at.zoom3 : 1.0f;
    const uint64_t deps = c == 0 ? at.version * 16 + uint64_t(at.extra) : uint64_t(zoom * 100);
    cards.push_back(memo::declare("card" + std::to_string(c), deps, [c, zoom, extra = c == 0 ? at.extra : 0] {
      el::El middle = el::group().key("middle").w(10).h(10);
      middle.rare.deref_mut().zoom = zoom;
      el::El card = el::group().key("card" + std::to_string(c)).child(el::group().key("top").w(10).h(10)).child(std::move(middle));
      for (int e = 0; e < extra; ++e) card = std::move(card).child(el::group().key("extra" + std::to_string(e)).w(4).h(4));
      return card;
    }));
  }
  el::El column = el::group().key("column").children(std::move(cards));
  column.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return column;
}

// A clean run takes its layout flags from the few previous nodes the last apply left flagged,
// not from every node of the run. Two windows take the same commits; one copies every node's
// flags (its list of flagged nodes is never current), and both must end with the same flags on
// every node, while the other's list names exactly the flagged nodes.
TEST(KeptCleanRuns, LayoutFlagsOfACleanRunComeFromTheFlaggedNodesAlone) {
  struct Case {
    const char* name;
    std::vector<Cards> steps;  // after the first, which is shown and settled
  };
  const Cards start;
  auto with = [&](auto change) {
    Cards c = start;
    change(c);
    return c;
  };
  const Case cases[] = {
      {"nothing changes", {start, start}},
      {"card 0 rebuilt", {with([](Cards& c) { c.version = 1; }), with([](Cards& c) { c.version = 2; })}},
      {"card 0 grows: the carried cards move down the list",
       {with([](Cards& c) { c.extra = 2; }), with([](Cards& c) { c.extra = 3; })}},
      {"card 0 shrinks: they move up", {with([](Cards& c) { c.extra = 3; }), start}},
      {"card 1 leaves: its records exit at the end", {with([](Cards& c) { c.card1 = false; }),
                                                      with([](Cards& c) { c.card1 = false; c.version = 1; })}},
      {"card 1 comes back", {with([](Cards& c) { c.card1 = false; }), start}},
      {"the zoomed card is rebuilt unzoomed, then carried",
       {with([](Cards& c) { c.zoom2 = 1.0f; }), with([](Cards& c) { c.zoom2 = 1.0f; c.version = 1; })}},
      {"another card zooms while the zoomed one is carried",
       {with([](Cards& c) { c.zoom3 = 1.5f; }), with([](Cards& c) { c.zoom3 = 1.5f; c.extra = 1; })}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window kept(400, 300), checked(400, 300);
    Cards at = start;
    double time = 10;
    auto commit_both = [&] {
      for (Window* w : {&kept, &checked}) {
        if (w == &checked) w->rt->tree.traits_buffer = nullptr;  // nothing kept: every node copied
        w->rt->commit(w->rt->transaction());
        w->rt->motion.scene.set_time(time);
        w->rt->motion.scene.frame();
      }
      time += 10;  // every motion landed
    };
    for (Window* w : {&kept, &checked}) *w->view = [&](cx::Cx&) { return zoomed_cards_view(at); };
    commit_both();
    commit_both();
    for (const Cards& step : c.steps) {
      at = step;
      commit_both();
      ASSERT_EQ(kept.rt->tree.nodes.size(), checked.rt->tree.nodes.size());
      std::vector<uint32_t> flagged;
      for (size_t i = 0; i < kept.rt->tree.nodes.size(); ++i) {
        const types::Node& a = kept.rt->tree.nodes[i];
        const types::Node& b = checked.rt->tree.nodes[i];
        ASSERT_EQ(a.path, b.path) << i;
        EXPECT_EQ(a.layout_flags.zoom_running, b.layout_flags.zoom_running) << a.path;
        EXPECT_EQ(a.layout_flags.group_rest, b.layout_flags.group_rest) << a.path;
        if (!(a.layout_flags == types::LayoutFlags{})) flagged.push_back(uint32_t(i));
      }
      EXPECT_EQ(kept.rt->tree.flagged, flagged);
    }
    const size_t zoomed = listed_index(*kept.rt, "column/card2/middle");
    ASSERT_NE(zoomed, SIZE_MAX);
    if (c.steps.back().zoom2 != 1.0f) {
      EXPECT_TRUE(kept.rt->tree.nodes[zoomed].layout_flags.zoom_running);
    }
    EXPECT_TRUE(memo_reuse::is_in_clean_spans(kept.rt->commits.clean_spans, zoomed)) << "the flags came by the list";
  }
}

}  // namespace
}  // namespace vorn::runtime
