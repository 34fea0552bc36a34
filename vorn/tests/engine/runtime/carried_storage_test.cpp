// Memo rows carried from commit to commit must leave the runtime exactly where a runtime that
// built the same view at once would be: the same nodes in the same places with the same parents,
// boxes and layout slots, and indexes that point at them. The node storage the carried rows travel
// through is reused from commit to commit, so each sequence runs several commits back and forth,
// and the spare list must hold nothing that keeps a released part alive.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vorn-motion/src/transition.h"
#include "vorn/src/engine/runtime/commit/memo_reuse.h"
#include "vorn/src/view/memo/declare.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime::carried_storage {
namespace {

using testing::Window;

// One memo row: its key, what it depends on (a new version rebuilds it), its cell count and the
// column ('a' or 'b') that holds it.
struct Row {
  std::string key;
  uint64_t version = 0;
  int cells = 3;
  char column = 'a';
  float height = 8;
};
using Scene = std::vector<Row>;

el::El row_el(const Row& row) {
  std::vector<el::El> cells;
  for (int c = 0; c < row.cells; ++c) {
    el::El cell = el::group().key("c" + std::to_string(c)).w(4 + float(c)).h(4);
    if (c == 0) cell = std::move(cell).fill(color::Color{float(row.version % 7) / 7, 0, 0, 1});
    if (c == 1) cell = std::move(cell).focusable(true);
    cells.push_back(std::move(cell));
  }
  return el::group().key(row.key).h(row.height).children(std::move(cells));
}

el::El column_el(const Scene& scene, char column, bool exits) {
  std::vector<el::El> rows;
  for (const Row& row : scene) {
    if (row.column != column) continue;
    rows.push_back(memo::declare(row.key, row.version * 64 + uint64_t(row.cells), [row] { return row_el(row); }));
  }
  el::El out = el::group().key(std::string(1, column)).children(std::move(rows));
  out.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  if (!exits) return out;
  vorn_motion::transition::Transition leave;  // rows that leave the column exit over 0.4 s
  leave.exit_spring = vorn_motion::spring::Spring{0.4f, 0};
  return std::move(out).child_transition(leave);
}

el::El scene_el(const Scene& scene, bool exits) {
  el::El root = el::group().key("root").child(column_el(scene, 'a', exits)).child(column_el(scene, 'b', false));
  root.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return root;
}

void commit_scene(Window& w, const Scene& scene, bool exits, double time) {
  *w.view = [scene, exits](cx::Cx&) { return scene_el(scene, exits); };
  w.rt->commit(w.rt->transaction());
  w.rt->motion.scene.set_time(time);
  w.rt->motion.scene.frame();
}

// The carried runtime against one that committed `scene` once. The carried one may list nodes
// still leaving behind its live ones, and those only.
void expect_as_built_at_once(const Runtime& carried, const Runtime& fresh) {
  const auto& a = carried.tree.nodes;
  const auto& b = fresh.tree.nodes;
  ASSERT_GE(a.size(), b.size());
  for (size_t i = 0; i < b.size(); ++i) {
    SCOPED_TRACE(b[i].path);
    EXPECT_EQ(a[i].path, b[i].path);
    EXPECT_EQ(a[i].key, b[i].key);
    EXPECT_EQ(a[i].parent, b[i].parent);
    EXPECT_FALSE(a[i].vacated);
    EXPECT_EQ(a[i].layout_result, b[i].layout_result);
    EXPECT_TRUE(memo_reuse::same_visual(a[i].visual, b[i].visual));
    EXPECT_EQ(static_cast<bool>(a[i].focus), static_cast<bool>(b[i].focus));
    const double* la = carried.tree.layout.slots[a[i].slot].layout;
    const double* lb = fresh.tree.layout.slots[b[i].slot].layout;
    EXPECT_TRUE(std::equal(la, la + 8, lb));
  }
  // What follows the live nodes is what left: listed for its exit, laid out no more.
  FxHashSet<std::string> live;
  for (const types::Node& n : b) live.insert(n.path);
  for (size_t i = b.size(); i < a.size(); ++i) EXPECT_FALSE(live.contains(a[i].path)) << a[i].path << " is live";
  // Indexes over the applied list point at its nodes.
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(a[i].path);
    ASSERT_TRUE(carried.tree.node_index.contains(a[i].id));
    EXPECT_EQ(carried.tree.node_index.at(a[i].id), i);
    ASSERT_TRUE(carried.tree.node_ids.contains(a[i].path));
    EXPECT_EQ(carried.tree.node_ids.at(a[i].path), a[i].id);
    if (i < b.size()) { EXPECT_EQ(carried.tree.layout.node_of_slot[a[i].slot], i); }
  }
  // Memo spans name runs of the list that start at their row.
  for (const auto& [id, span] : carried.tree.memo.flattened) {
    ASSERT_LE(uint64_t{span.start} + span.len, a.size());
    EXPECT_EQ(a[span.start].id, span.first_id);
    EXPECT_EQ(a[span.start + span.len - 1].id, span.last_id);
  }
  // The spare list holds only emptied entries: none keeps a part of an element alive.
  for (const types::Node& spare : carried.tree.measured) {
    EXPECT_TRUE(spare.path.empty() && !spare.key && !spare.text && !spare.focus && !spare.cold.present() &&
                !spare.handlers.present() && !spare.hover_anims && !spare.text_layout && !spare.visual.cold.present());
  }
}

struct Case {
  const char* name;
  Scene before, after;
  bool exits = false;
  std::optional<std::string> focus;  // focused before the commits, expected to stay
};

std::vector<Case> cases() {
  const Scene three{{"r0"}, {"r1"}, {"r2"}};
  auto with = [&](auto change) {
    Scene s = three;
    change(s);
    return s;
  };
  return {
      {"a row rebuilt with the same count", three, with([](Scene& s) { s[1].version = 1; })},
      {"a row rebuilt with more nodes", three, with([](Scene& s) { s[0].version = 1, s[0].cells = 7; })},
      {"a row rebuilt with fewer nodes", three, with([](Scene& s) { s[0].version = 1, s[0].cells = 1; })},
      // The rows after it stand where they were in the list, but lower on the screen.
      {"a row rebuilt taller", three, with([](Scene& s) { s[0].version = 1, s[0].height = 12; })},
      {"rows reordered", three, Scene{{"r2"}, {"r0"}, {"r1"}}},
      {"rows reordered, one rebuilt longer", three, Scene{{"r2"}, {"r0", 1, 6}, {"r1"}}},
      {"a memo moved to a new parent", three, with([](Scene& s) { s[1].column = 'b'; })},
      {"a row removed", three, Scene{{"r0"}, {"r2"}}},
      {"a row added", three, Scene{{"r0"}, {"r3", 0, 5}, {"r1"}, {"r2"}}},
      // Far more nodes than the list before had room for: its storage moves while being written.
      {"a long row added ahead", three, Scene{{"r3", 0, 300}, {"r0"}, {"r1"}, {"r2"}}},
      {"focus inside a carried row behind a grown one", three,
       with([](Scene& s) { s[0].version = 1, s[0].cells = 6; }), false, "root/a/r1/c1"},
      {"a row leaving", three, Scene{{"r0"}, {"r2"}}, true},
  };
}

// Every row carried once, and the focus taken, before the change.
void settle_before(Window& w, const Case& c) {
  commit_scene(w, c.before, c.exits, 1);
  commit_scene(w, c.before, c.exits, 2);
  if (!c.focus) return;
  w.rt->set_focus(*c.focus, true);
  commit_scene(w, c.before, c.exits, 3);
  ASSERT_EQ(w.rt->focus.path, c.focus);
}

TEST(CarriedStorage, ACarriedRuntimeMatchesOneBuiltAtOnce) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Window carried(400, 300);
    settle_before(carried, c);
    // Back and forth: each commit flattens into the storage the one before it left.
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      const double t = 4 + round * 2;
      commit_scene(carried, c.after, c.exits, t);
      Window fresh(400, 300);
      commit_scene(fresh, c.after, c.exits, 1);
      // A leaving row stays listed behind the live ones while it exits.
      if (c.exits && round == 0) { EXPECT_GT(carried.rt->tree.nodes.size(), fresh.rt->tree.nodes.size()); }
      expect_as_built_at_once(*carried.rt, *fresh.rt);
      if (c.focus) { EXPECT_EQ(carried.rt->focus.path, c.focus); }
      commit_scene(carried, c.before, c.exits, t + 1);
      Window fresh_before(400, 300);
      commit_scene(fresh_before, c.before, c.exits, 1);
      expect_as_built_at_once(*carried.rt, *fresh_before.rt);
    }
  }
}

// A measured pass leaves the applied list as the rest of the commit reads it: the runs it carried
// vacated (keeping their ids, parents and boxes), every other node as it was; the runs that stayed
// where they stood are vacated only when asked, and until then their nodes in the new list hold
// the boxes they had. Thrown away, the pass gives the list back whole.
TEST(CarriedStorage, AMeasuredPassLeavesTheOldListReadableAndGivesItBackWhole) {
  struct Kept {
    std::string path;
    vorn_motion::props::NodeId id;
    std::optional<size_t> parent;
    std::array<float, 12> box;
  };
  const auto snapshot = [](const Runtime& rt) {
    std::vector<Kept> out;
    for (const types::Node& n : rt.tree.nodes) out.push_back({n.path, n.id, n.parent, n.layout_result});
    return out;
  };
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Window w(400, 300);
    settle_before(w, c);
    const std::vector<Kept> before = snapshot(*w.rt);
    *w.view = [scene = c.after, exits = c.exits](cx::Cx&) { return scene_el(scene, exits); };
    commit::Measured m = w.rt->measure_pass(w.rt->transaction(), true);
    for (const flatten::StayedRun& run : m.stayed.runs()) {
      if (run.vacated) continue;
      for (uint32_t k = 0; k < run.len; ++k) {
        EXPECT_EQ(m.nodes[run.start + k].id, before[run.start + k].id);
        EXPECT_EQ(m.nodes[run.start + k].layout_result, before[run.start + k].box);
      }
    }
    m.stayed.vacate_all(w.rt->tree.nodes, m.nodes);

    const auto& old = w.rt->tree.nodes;
    ASSERT_EQ(old.size(), before.size());
    std::vector<bool> carried(old.size(), false);
    for (const memo_reuse::MovedSpan& s : m.moved_spans) {
      if (!s.taken) continue;
      for (uint32_t k = 0; k < s.len; ++k) {
        carried[s.old_start + k] = true;
        EXPECT_TRUE(old[s.old_start + k].vacated);
        EXPECT_EQ(m.nodes[s.new_start + k].id, before[s.old_start + k].id);
      }
    }
    for (size_t j = 0; j < old.size(); ++j) {
      SCOPED_TRACE(before[j].path);
      EXPECT_EQ(old[j].id, before[j].id);
      EXPECT_EQ(old[j].parent, before[j].parent);
      EXPECT_EQ(old[j].layout_result, before[j].box);
      if (!carried[j]) { EXPECT_FALSE(old[j].vacated); }
      // A path string the new list took over leaves the old node's path empty.
      if (!carried[j] && !old[j].path.empty()) { EXPECT_EQ(old[j].path, before[j].path); }
    }

    w.rt->discard_measured(std::move(m));
    ASSERT_EQ(w.rt->tree.nodes.size(), before.size());
    for (size_t j = 0; j < before.size(); ++j) {
      const types::Node& n = w.rt->tree.nodes[j];
      EXPECT_FALSE(n.vacated) << before[j].path;
      EXPECT_EQ(n.path, before[j].path);
      EXPECT_EQ(n.id, before[j].id);
      EXPECT_EQ(n.parent, before[j].parent);
    }
    // The list given back commits as one built at once.
    commit_scene(w, c.after, c.exits, 10);
    Window fresh(400, 300);
    commit_scene(fresh, c.after, c.exits, 1);
    expect_as_built_at_once(*w.rt, *fresh.rt);
  }
}

// A memo carried in place whose own box comes out as it was can still hold nodes that take a new
// layout: the card below is 100 high from its tall cell either way, but its half-height cell
// resolves its percentage only while the card's height is definite, which the column around the
// card decides. The carried runtime must place the half cell anew, as one built at once does.
TEST(CarriedStorage, ACarriedCardWhoseBoxStaysButWhoseCellsMoveIsPlacedAnew) {
  // The column's height; absent, it follows its content.
  const auto scene = [](std::optional<float> column_height) {
    return [column_height](cx::Cx&) {
      el::El card = memo::declare("card", 0, [] {
        el::El half = el::group().key("half").w(10);
        half.style.modify_cold([](auto& s) { s.height = layout_engine::Dim::percent(0.5f); });
        return el::group().key("card").child(el::group().key("tall").w(10).h(100)).child(std::move(half));
      });
      el::El column = el::group().key("column").child(std::move(card)).child(el::group().key("after").w(10).h(10));
      column.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
      if (column_height) column = std::move(column).h(*column_height);
      // Not stretched to the window's height, the column's own height decides.
      el::El root = el::group().key("root").child(std::move(column));
      root.style.modify_cold([](auto& s) { s.align_items = {layout_engine::AlignKeyword::FlexStart}; });
      return root;
    };
  };
  const auto commit = [](Window& w, const Window::ViewFn& view, double time) {
    *w.view = view;
    w.rt->commit(w.rt->transaction());
    w.rt->motion.scene.set_time(time);
    w.rt->motion.scene.frame();
  };
  Window carried(400, 300);
  commit(carried, scene(std::nullopt), 1);
  commit(carried, scene(std::nullopt), 2);
  const std::array<float, 12> card_box = testing::by_key(carried.rt->tree.nodes, "card").layout_result;
  // Back and forth: each change is carried from the commit before.
  const std::optional<float> heights[] = {100.0f, std::nullopt, 100.0f, std::nullopt};
  double time = 3;
  for (const std::optional<float>& height : heights) {
    SCOPED_TRACE(height ? "the column 100 high" : "the column following its content");
    commit(carried, scene(height), time++);
    Window fresh(400, 300);
    commit(fresh, scene(height), 1);
    EXPECT_EQ(testing::by_key(carried.rt->tree.nodes, "card").layout_result, card_box);
    expect_as_built_at_once(*carried.rt, *fresh.rt);
  }
}

}  // namespace
}  // namespace vorn::runtime::carried_storage
