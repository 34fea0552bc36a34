// Runs memo reuse carried with every box as it was, and that the last apply found clean, are taken
// as clean again without a visit to each node: what can change for such a node between commits
// without a rebuild must still be seen. Two windows take the same commits; one is told the runs
// kept their boxes, the other checks every node. Both must find the same clean spans and visit
// the same nodes.
#include <gtest/gtest.h>

#include <functional>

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
  commit::Measured m = rt.measure_pass(tx, true);
  for (memo_reuse::MovedSpan& s : m.moved_spans) {
    bool same = s.old_start + s.len <= rt.tree.nodes.size() && s.new_start + s.len <= m.nodes.size();
    for (uint32_t k = 0; same && k < s.len; ++k)
      for (size_t e = 4; e < 8; ++e)
        same = same && m.nodes[s.new_start + k].layout_result[e] == rt.tree.nodes[s.old_start + k].layout_result[e];
    s.boxes_kept = same;
  }
  rt.apply(std::move(m), tx);
  rt.tree.memo.keep_since(rt.commits.generation);
}

TEST(KeptCleanRuns, WhatChangesBetweenCommitsInsideAKeptRunIsStillSeen) {
  struct Case {
    const char* name;
    // Done to both windows before the commit, to the node `column/card2/middle`.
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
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
      const size_t at = listed_index(*w->rt, "column/card2/middle");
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
    const size_t at = listed_index(*told.rt, "column/card2/middle");
    EXPECT_EQ(memo_reuse::is_in_clean_spans(a, at), c.target_clean);
  }
}

}  // namespace
}  // namespace vorn::runtime
