// The commit's fast roads against the full pass: remounting virtual rows after a scroll and
// laying the applied nodes out again after a resize must give the nodes, ids and rectangles a
// full measure of the same state gives, and must leave the applied list as it was whenever they
// give up.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <set>

#include "vorn/src/text/edit/text_edit.h"
#include "vorn/src/view/el/growth.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/el/virtual_rows.h"
#include "vorn/src/view/memo/declare.h"
#include "vorn/src/engine/runtime/commit/commit.h"
#include "vorn/src/engine/runtime/commit/fast_roads.h"
#include "vorn/src/engine/runtime/commit/memo_reuse.h"
#include "vorn/src/engine/runtime/virtual/relayout.h"
#include "vorn/src/engine/runtime/virtual/remount.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace {

using el::El;
using el::group;
using el::virtual_rows::RowSource;

El road_column(El el) {
  el.style.modify_cold([](layout_engine::Style& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return el;
}

// Takes the room its parent has left, never its content's height.
El grow(El el) {
  el.style.modify_cold([](layout_engine::Style& s) {
    s.flex_grow = 1;
    s.flex_basis = layout_engine::Dim::points(0);
    s.min_height = layout_engine::Dim::points(0);
  });
  return el;
}

// The rows of one list: keys and heights the tests edit between commits.
struct Rows {
  std::vector<std::string> keys;
  std::vector<float> heights;
  uint64_t next_key = 0;
  size_t builds = 0;
  // Row index of a row that holds a virtual list of its own, and of one holding a focused input.
  std::optional<size_t> nested_at;
  std::optional<size_t> focused_at;
  // When set, each row's inner part is a memo keyed by this prefix and the row key; its body runs
  // are listed by row key in `memo_bodies`.
  std::string memo_prefix;
  std::vector<std::string> memo_bodies;

  void add(size_t at, float h) {
    keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), "k" + std::to_string(next_key++));
    heights.insert(heights.begin() + static_cast<std::ptrdiff_t>(at), h);
  }
};

Rc<RowSource> source_of(std::shared_ptr<Rows> rows) {
  RowSource s;
  s.count_rows = el::make_callback<size_t()>([rows] { return rows->keys.size(); });
  s.key_of = el::make_callback<std::string(size_t)>([rows](size_t i) { return rows->keys[i]; });
  s.build_with = el::make_callback<El(const states::States&, size_t)>([rows](const states::States&, size_t i) {
    ++rows->builds;
    const float h = rows->heights[i];
    El row = road_column(group().h(h));
    if (rows->nested_at == i) {
      El inner = road_column(group().virtualize(20).virtual_rows(source_of(std::make_shared<Rows>())).key("inner"));
      inner.rare.deref_mut().growth = el::Owned<el::GrowthSpec>::make();
      El view = road_column(group().key("inner-view").h(h));
      view.rare.deref_mut().scroll = false;
      return std::move(row).child(std::move(view).child(std::move(inner)));
    }
    if (rows->focused_at == i) {
      edit::TextEdit doc("draft");
      doc.focused = true;
      return std::move(row).child(el::text_input(doc, testing::font()).key("field"));
    }
    if (!rows->memo_prefix.empty()) {
      return std::move(row).child(memo::declare(rows->memo_prefix + rows->keys[i], std::bit_cast<uint32_t>(h), [&] {
        rows->memo_bodies.push_back(rows->keys[i]);
        return group().key("half").h(h / 2).child(group().key("dot").h(1));
      }));
    }
    return std::move(row).child(group().key("half").h(h / 2));
  });
  return Rc<RowSource>::make(std::move(s));
}

// A header over one or two scroll viewports side by side, each holding a list, growing with the
// window.
El screen(const std::vector<std::shared_ptr<Rows>>& lists) {
  El panes = grow(group().key("panes"));
  for (size_t l = 0; l < lists.size(); ++l) {
    const std::string n = std::to_string(l);
    El list = road_column(group().virtualize(40).virtual_rows(source_of(lists[l])).key("list" + n));
    list.rare.deref_mut().growth = el::Owned<el::GrowthSpec>::make();
    El view = road_column(grow(group().key("view" + n)));
    view.rare.deref_mut().scroll = false;
    panes = std::move(panes).child(std::move(view).child(std::move(list)));
  }
  return road_column(group().key("root").child(group().key("header").h(30)).child(std::move(panes)));
}

struct App {
  std::vector<std::shared_ptr<Rows>> lists;
  testing::Window w;
  Runtime& rt = *w.rt;

  App(std::vector<std::shared_ptr<Rows>> l, float width, float height) : lists(std::move(l)), w(width, height) {
    *w.view = [this](cx::Cx&) { return screen(lists); };
  }
  types::ScrollState& scroll(size_t l) { return rt.scrolling.states[rt.tree.node_ids.at("root/panes/view" + std::to_string(l))]; }
  // A commit that may take a fast road (nothing but layout changed) or must run the view.
  void commit(bool fast) {
    rt.commits.relayout_ok = fast;
    rt.commits.reads_moved = !fast && rt.commits.reads_moved;
    rt.commit(rt.transaction());
  }
  void full_commit() {
    rt.commits.reads_moved = true;  // forces the full pass
    rt.commit(rt.transaction());
  }
  void resize(float width, float height) {
    rt.window.viewport = {width, height};
    rt.commits.viewport_changed = true;
  }
};

// Rows around the 40 pt estimate, and runs of rows far shorter than it.
std::shared_ptr<Rows> rows_of(size_t n, std::mt19937& rng) {
  auto rows = std::make_shared<Rows>();
  std::uniform_real_distribution<float> h(8, 90);
  for (size_t i = 0; i < n; ++i) rows->add(i, (i / 50) % 3 == 2 ? 3 : std::round(h(rng)));
  return rows;
}

// Every mounted memo row has a recorded span, and each span covers its memo's nodes where they
// now stand: the next pass can carry them over.
void expect_memo_spans_follow_nodes(const App& app, const std::string& step) {
  size_t memo_rows = 0;  // rows of the memo lists' windows (rows removed may still be leaving)
  for (size_t l = 0; l < app.lists.size(); ++l) {
    if (app.lists[l]->memo_prefix.empty()) continue;
    const std::string n = std::to_string(l);
    const auto& list = app.rt.tree.virtual_lists.at("root/panes/view" + n + "/list" + n);
    memo_rows += list.window_end - list.window_start;
  }
  EXPECT_EQ(app.rt.tree.memo.flattened.size(), memo_rows) << step;
  for (const auto& [memo_id, span] : app.rt.tree.memo.flattened) {
    ASSERT_EQ(span.len, 2u) << step;
    ASSERT_LT(span.start + 1, app.rt.tree.nodes.size()) << step;
    const types::Node& root = app.rt.tree.nodes[span.start];
    EXPECT_EQ(root.key, "half") << step << " " << root.path;
    EXPECT_EQ(root.id, span.first_id) << step << " " << root.path;
    EXPECT_EQ(app.rt.tree.nodes[span.start + 1].id, span.last_id) << step << " " << root.path;
  }
}

// Two runtimes over the same rows must hold the same nodes at the same places.
void expect_same(const App& fast, const App& full, const std::string& step) {
  expect_memo_spans_follow_nodes(fast, step + " (fast)");
  expect_memo_spans_follow_nodes(full, step + " (full)");
  const auto& a = fast.rt.tree.nodes;
  const auto& b = full.rt.tree.nodes;
  ASSERT_EQ(a.size(), b.size()) << step;
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].path, b[i].path) << step << " node " << i;
    EXPECT_EQ(a[i].id, b[i].id) << step << " " << a[i].path;
    EXPECT_EQ(a[i].parent, b[i].parent) << step << " " << a[i].path;
    for (size_t k = 0; k < 8; ++k)
      ASSERT_NEAR(a[i].layout_result[k], b[i].layout_result[k], 1e-4) << step << " " << a[i].path << " [" << k << "]";
  }
  for (const auto& [path, list] : fast.rt.tree.virtual_lists) {
    const auto& other = full.rt.tree.virtual_lists.at(path);
    EXPECT_EQ(list.window_start, other.window_start) << step << " " << path;
    EXPECT_EQ(list.window_end, other.window_end) << step << " " << path;
  }
  for (const auto& [id, state] : fast.rt.scrolling.states)
    EXPECT_NEAR(state.offset_y, full.rt.scrolling.states.at(id).offset_y, 1e-3) << step;
}

TEST(FastRoads, RandomEditsGiveWhatAFullPassGives) {
  fast_roads::RoadCounts all;
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    const size_t list_count = 1 + seed % 2;
    auto make = [&](uint32_t s) {
      std::mt19937 r(s);
      std::vector<std::shared_ptr<Rows>> l;
      for (size_t i = 0; i < list_count; ++i) {
        l.push_back(rows_of(300 + 50 * i, r));
        // One list of every runtime holds memo rows; with two lists, the other holds none.
        if ((seed + i) % 2 == 0) l.back()->memo_prefix = "row" + std::to_string(i) + "/";
      }
      return l;
    };
    App fast(make(seed * 7), 500, 700), full(make(seed * 7), 500, 700);
    fast.full_commit();
    full.full_commit();
    expect_same(fast, full, "first");
    fast_roads::COUNTS = {};
    std::uniform_int_distribution<int> pick(0, 10);
    for (int step = 0; step < 40; ++step) {
      const size_t l = rng() % list_count;
      const int what = pick(rng);
      std::string name;
      bool fast_road = false;
      if (what <= 3) {  // scroll: to the top, by a little, anywhere
        const double to = what == 0 ? 0 : std::uniform_real_distribution<double>(0, 12000)(rng);
        const double by = what == 1 ? std::uniform_real_distribution<double>(-300, 300)(rng) : 0;
        for (App* app : {&fast, &full}) {
          types::ScrollState& s = app->scroll(l);
          s.offset_y = by != 0 ? std::max(0.0, s.offset_y + by) : to;
        }
        name = "scroll";
        fast_road = true;
      } else if (what <= 5) {  // resize the window
        const float w = std::uniform_real_distribution<float>(300, 700)(rng);
        const float h = std::uniform_real_distribution<float>(300, 900)(rng);
        fast.resize(w, h);
        full.resize(w, h);
        name = "resize";
        fast_road = true;
      } else {  // edit the rows, the same way in both
        const uint32_t s = uint32_t(rng());
        for (App* app : {&fast, &full}) {
          std::mt19937 r(s);
          Rows& rows = *app->lists[l];
          const size_t n = rows.keys.size();
          const size_t at = r() % n;
          if (what == 6) {
            rows.add(at, float(10 + r() % 60));
          } else if (what == 7 && n > 10) {  // remove one
            rows.keys.erase(rows.keys.begin() + static_cast<std::ptrdiff_t>(at));
            rows.heights.erase(rows.heights.begin() + static_cast<std::ptrdiff_t>(at));
          } else if (what == 8) {  // move a slice of rows elsewhere
            const size_t len = std::min<size_t>(1 + r() % 20, n - at);
            const size_t to = r() % (n - len + 1);
            std::vector<std::string> k(rows.keys.begin() + at, rows.keys.begin() + at + len);
            std::vector<float> h(rows.heights.begin() + at, rows.heights.begin() + at + len);
            rows.keys.erase(rows.keys.begin() + at, rows.keys.begin() + at + len);
            rows.heights.erase(rows.heights.begin() + at, rows.heights.begin() + at + len);
            rows.keys.insert(rows.keys.begin() + to, k.begin(), k.end());
            rows.heights.insert(rows.heights.begin() + to, h.begin(), h.end());
          } else {
            rows.heights[at] = float(5 + r() % 120);
          }
        }
        name = "edit";
      }
      fast.commit(fast_road);
      full.full_commit();
      expect_same(fast, full, "seed " + std::to_string(seed) + " step " + std::to_string(step) + " " + name);
      if (::testing::Test::HasFatalFailure()) return;
    }
    const fast_roads::RoadCounts& c = fast_roads::COUNTS;
    EXPECT_GT(c.remounted, 0u) << "seed " << seed;
    EXPECT_GT(c.relaid + c.declined, 0u) << "seed " << seed;
    all.remounted += c.remounted;
    all.rewindowed += c.rewindowed;
    all.relaid += c.relaid;
  }
  // Every outcome came up somewhere.
  EXPECT_GT(all.rewindowed, 0u);
  EXPECT_GT(all.relaid, 0u);
}

// What the applied list holds, index by index.
std::vector<std::tuple<std::string, uint64_t, uint32_t, std::optional<size_t>>> applied(const Runtime& rt) {
  std::vector<std::tuple<std::string, uint64_t, uint32_t, std::optional<size_t>>> out;
  for (const auto& n : rt.tree.nodes) out.emplace_back(n.path, n.id.value, n.slot, n.parent);
  return out;
}

TEST(FastRoads, AScrollThatKeepsTheWindowBuildsNoRow) {
  std::mt19937 rng(3);
  App app({rows_of(1000, rng)}, 500, 700);
  app.full_commit();
  // Lent rows widen a window a little at each pass until it covers the whole overscan.
  const auto& list = app.rt.tree.virtual_lists.begin()->second;
  auto window = [&] { return std::pair{list.window_start, list.window_end}; };
  for (int i = 0; i < 10; ++i) {
    const auto before = window();
    app.commit(true);
    if (window() == before) break;
  }
  const auto settled = window();
  const size_t nodes = app.rt.tree.nodes.size();
  app.lists[0]->builds = 0;
  fast_roads::COUNTS = {};
  app.scroll(0).offset_y = 5;
  app.commit(true);
  EXPECT_EQ(fast_roads::COUNTS.remounted, 1u);
  EXPECT_EQ(app.lists[0]->builds, 0u);
  EXPECT_EQ(window(), settled);
  EXPECT_EQ(app.rt.tree.nodes.size(), nodes);
  // Moved nodes that did not move on screen are settled: apply passes them by (all but a
  // handful of the list's nodes).
  EXPECT_LT(app.rt.commits.apply_visited, 3u) << "of " << nodes;
}

TEST(FastRoads, ARemountKeepsTheMemosOfRowsThatStayAndRecordsThoseThatEnter) {
  std::mt19937 rng(11);
  auto rows = rows_of(1000, rng);
  rows->memo_prefix = "row/";
  App app({rows}, 500, 700);
  app.full_commit();
  app.scroll(0).offset_y = 2000;
  app.full_commit();
  const auto& list = app.rt.tree.virtual_lists.begin()->second;
  const std::pair<uint64_t, uint64_t> window{list.window_start, list.window_end};

  // Scrolled by a few rows: most rows stay mounted, some leave and some enter.
  app.scroll(0).offset_y = 2300;
  fast_roads::COUNTS = {};
  rows->builds = 0;
  rows->memo_bodies.clear();
  app.commit(true);
  ASSERT_EQ(fast_roads::COUNTS.remounted, 1u);
  ASSERT_NE(std::pair(list.window_start, list.window_end), window);
  EXPECT_GT(rows->builds, 0u);
  EXPECT_EQ(rows->memo_bodies.size(), rows->builds) << "only entering rows ran their memo bodies";
  // The memos of rows that left are gone; those of the rows in the window remain.
  std::set<std::string> want, have;
  for (uint64_t r = list.window_start; r < list.window_end; ++r) want.insert("row/" + list.keys()[r]);
  for (const auto& [key, entry] : app.rt.tree.memo.entries) have.insert(std::string(key.view()));
  EXPECT_EQ(have, want);
  expect_memo_spans_follow_nodes(app, "after the remount");

  // A full pass over the same state runs the memo body of no row in the window (it may try
  // rows around it) and carries every row's memo over whole.
  rows->memo_bodies.clear();
  commit::Measured m = app.rt.measure_pass(app.rt.transaction(), true);
  for (const std::string& key : rows->memo_bodies) EXPECT_FALSE(want.contains("row/" + key)) << key;
  size_t carried = 0;
  for (const auto& span : m.moved_spans) carried += span.path_kept && span.len == 2;
  EXPECT_EQ(carried, want.size());
  app.rt.discard_measured(std::move(m));
}

TEST(FastRoads, GivingUpLeavesTheAppliedListAsItWas) {
  std::mt19937 rng(5);
  struct Case {
    const char* name;
    std::function<void(App&)> setup;  // after the first commit
    bool remount;                     // else relayout
    fast_roads::RoadCounts expect;
  };
  const Case cases[] = {
      // Rows far shorter than their estimate enter: the laid-out window no longer covers.
      {"rewindow",
       [](App& a) {
         for (float& h : a.lists[0]->heights) h = 2;
         a.scroll(0).offset_y = 6000;
       },
       true, {.rewindowed = 1}},
      {"nested list",
       [](App& a) {
         a.lists[0]->nested_at = 200;
         a.scroll(0).offset_y = 200 * 40;
       },
       true, {.nested = 1}},
      {"window too tall for its rows", [](App& a) { a.rt.window.viewport = {500, 4000}; }, false, {.declined = 1}},
  };
  for (const Case& c : cases) {
    App app({rows_of(1000, rng)}, 500, 700);
    app.full_commit();
    c.setup(app);
    const auto before = applied(app.rt);
    const size_t slots = app.rt.tree.layout.map.size();
    fast_roads::COUNTS = {};
    if (c.remount) {
      const auto [outcome, measured] = fast_roads::remount_virtuals(app.rt);
      EXPECT_FALSE(measured) << c.name;
    } else {
      EXPECT_FALSE(fast_roads::relayout(app.rt)) << c.name;
    }
    EXPECT_EQ(applied(app.rt), before) << c.name;
    EXPECT_EQ(fast_roads::COUNTS.rewindowed, c.expect.rewindowed) << c.name;
    EXPECT_EQ(fast_roads::COUNTS.nested, c.expect.nested) << c.name;
    EXPECT_EQ(fast_roads::COUNTS.declined, c.expect.declined) << c.name;
    for (const auto& n : app.rt.tree.nodes) EXPECT_FALSE(n.vacated) << c.name << " " << n.path;
    if (c.expect.nested) {
      EXPECT_EQ(app.rt.tree.layout.map.size(), slots) << "the store is untouched";
    }
  }
}

TEST(FastRoads, RelayoutWithNoNodesGivesUp) {
  testing::Window w(400, 300);
  EXPECT_FALSE(w.rt->measurement(true).relayout());
  EXPECT_TRUE(w.rt->tree.nodes.empty());
}

TEST(FastRoads, RelayoutCopiesInputsAndSecretTextAndMovesTheRest) {
  testing::Window w(400, 300);
  edit::TextEdit secret("hunter2");
  secret.set_secure(true);
  *w.view = [&](cx::Cx&) {
    return road_column(group().key("root").child(el::text_input(secret, testing::font()).key("pw")).child(group().key("plain").h(10)));
  };
  w.rt->commit(w.rt->transaction());
  const std::vector<types::Node> before = [&] {
    std::vector<types::Node> out;
    for (const auto& n : w.rt->tree.nodes) out.push_back(n.clone());
    return out;
  }();
  w.rt->window.viewport = {300, 300};
  std::optional<commit::Measured> m = w.rt->measurement(true).relayout();
  ASSERT_TRUE(m);
  const auto& last = w.rt->tree.nodes;
  for (size_t i = 0; i < last.size(); ++i) {
    const bool kept = relayout::keeps_its_node(before[i]);
    EXPECT_EQ(last[i].vacated, !kept) << before[i].path;
    EXPECT_EQ(m->nodes[i].path, before[i].path);
    EXPECT_EQ(m->nodes[i].id, before[i].id);
  }
  const types::Node& pw = testing::by_key(m->nodes, "pw");
  ASSERT_TRUE(pw.input);
  EXPECT_EQ(pw.input->edit.text(), "hunter2");
  EXPECT_TRUE(pw.input->edit.secure());
  EXPECT_FLOAT_EQ(m->nodes.front().layout_result[6], 300);
  w.rt->discard_measured(std::move(*m));
  for (const auto& n : w.rt->tree.nodes) EXPECT_FALSE(n.vacated) << n.path;
}

TEST(FastRoads, AFocusedRowOutsideTheWindowKeepsItsInputSpec) {
  auto rows = std::make_shared<Rows>();
  for (size_t i = 0; i < 1000; ++i) rows->add(i, 40);
  rows->focused_at = 3;
  App app({rows}, 500, 700);
  app.full_commit();
  auto& list = app.rt.tree.virtual_lists.at("root/panes/view0/list0");
  list.focus_key = "k3";
  app.rt.focus.path = std::string("root/panes/view0/list0/k3/field");
  const std::string field = "root/panes/view0/list0/k3/field";
  EXPECT_FALSE(app.rt.tree.input_specs.contains(field)) << "a mounted row's input has its node";
  app.scroll(0).offset_y = 20000;
  fast_roads::COUNTS = {};
  app.commit(true);
  EXPECT_EQ(fast_roads::COUNTS.remounted, 1u);
  EXPECT_GT(list.window_start, 3u);
  for (const char* road : {"remount", "full pass"}) {
    const auto spec = app.rt.tree.input_specs.find(field);
    ASSERT_NE(spec, app.rt.tree.input_specs.end()) << road;
    EXPECT_EQ(spec->second->edit.text(), "draft") << road;
    app.full_commit();
  }
}

TEST(FastRoads, RowsThatScrolledOutLeaveTheSceneAndListsHoldTheirWindow) {
  std::mt19937 rng(9);
  App app({rows_of(1000, rng)}, 500, 700);
  app.full_commit();
  const auto& list = app.rt.tree.virtual_lists.begin()->second;
  const std::string first = list.keys()[list.window_start];
  const auto first_id = app.rt.tree.node_ids.at("root/panes/view0/list0/" + first);
  ASSERT_TRUE(app.rt.motion.scene.contains(first_id));
  app.scroll(0).offset_y = 30000;
  app.commit(true);
  EXPECT_FALSE(app.rt.motion.scene.contains(first_id));
  EXPECT_EQ(list.held_keys.size(), list.window_end - list.window_start);
  EXPECT_TRUE(list.held_keys.contains(list.keys()[list.window_start]));
  EXPECT_FALSE(list.held_keys.contains(first));
}

TEST(SliceMove, MovesKeepSlotsRemapParentsAndLeaveVacatedEntries) {
  // root(0) > a(1) > a1(2), b(3) with no children; the store as the last flatten left it.
  testing::Window w(400, 300);
  *w.view = [](cx::Cx&) {
    return road_column(group().key("root").child(group().key("a").child(group().key("a1").h(5))).child(group().key("b").h(7)));
  };
  w.rt->commit(w.rt->transaction());
  std::vector<types::Node>& last = w.rt->tree.nodes;
  ASSERT_EQ(last.size(), 4u);
  auto& store = w.rt->tree.layout;
  store.begin_flatten();
  std::vector<types::Node> fresh;
  std::vector<uint32_t> map(last.size(), commit::remount::kNotMoved);
  std::vector<memo_reuse::MovedSpan> moved;
  const std::array<float, 12> a_box = last[1].layout_result;
  commit::remount::move_slice(last, 0, 1, fresh, map, store, moved, commit::remount::kQuietNone);
  const size_t b_children = store.children.size();
  commit::remount::move_slice(last, 3, 4, fresh, map, store, moved, commit::remount::kQuietNone);  // b before a
  commit::remount::move_slice(last, 1, 3, fresh, map, store, moved, commit::remount::kQuietYes);
  commit::remount::move_slice(last, 2, 2, fresh, map, store, moved, commit::remount::kQuietYes);  // empty: nothing

  ASSERT_EQ(fresh.size(), 4u);
  const struct {
    size_t at;
    const char* key;
    std::optional<size_t> parent;
    uint8_t quiet;
  } want[] = {{0, "root", std::nullopt, 0}, {1, "b", 0, 0}, {2, "a", 0, 1}, {3, "a1", 2, 0}};
  for (const auto& c : want) {
    EXPECT_EQ(fresh[c.at].key, std::optional<std::string>(c.key));
    EXPECT_EQ(fresh[c.at].parent, c.parent) << c.key;
    EXPECT_EQ(fresh[c.at].quiet_mount, c.quiet) << c.key;
    EXPECT_EQ(store.node_of_slot[fresh[c.at].slot], c.at) << c.key;
  }
  EXPECT_EQ(store.visited, 4u);
  EXPECT_EQ(store.slot(fresh[1].slot).child_start, b_children) << "a leaf's child start is still set";
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_EQ(moved[2].new_start, 2u);
  EXPECT_EQ(moved[2].old_start, 1u);
  EXPECT_EQ(moved[2].len, 2u);
  EXPECT_TRUE(last[1].vacated);
  EXPECT_EQ(last[1].id, fresh[2].id);
  EXPECT_EQ(last[1].slot, fresh[2].slot);
  EXPECT_EQ(last[1].layout_result, a_box);
  EXPECT_TRUE(last[1].path.empty());
  EXPECT_FALSE(last[1].key);

  // Undoing puts every node back where it was.
  memo_reuse::restore_moved_nodes(last, fresh, moved, {});
  const char* keys[] = {"root", "a", "a1", "b"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(last[i].key, std::optional<std::string>(keys[i]));
    EXPECT_FALSE(last[i].vacated);
  }
  EXPECT_EQ(last[1].layout_result, a_box);
}

}  // namespace
}  // namespace vorn::runtime

namespace vorn::runtime {
namespace {

TEST(FastRoads, NodesThatFittingSizedKeepTheFastRoadsAway) {
  auto node = [](auto change) {
    types::Node n;
    change(n.cold.deref_mut());
    return n;
  };
  const struct {
    const char* name;
    types::Node node;
    bool plain;
  } cases[] = {
      {"no cold part", types::Node{}, true},
      {"aspect fit", node([](types::NodeCold& c) { c.fit = el::Owned<types::Fit>::make(); }), false},
      {"image ratio", node([](types::NodeCold& c) { c.image_ratio = 1.5f; }), false},
      {"anchored, fitted beside its target",
       node([](types::NodeCold& c) { c.anchor = el::anchor::Anchor{"t", 4, {1, 0, 0, 1}}; }), false},
      {"anchored only", node([](types::NodeCold& c) { c.anchor = el::anchor::Anchor{"t", 4, {0, 0, 0, 1}}; }), true},
  };
  for (const auto& c : cases) EXPECT_EQ(commit::plain(c.node), c.plain) << c.name;
}

}  // namespace
}  // namespace vorn::runtime
