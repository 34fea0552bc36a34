// Virtual lists through the measure pass: a 10,000-row list under a 600 pt viewport mounts only
// the rows near its viewport, keeps its visible rows still while rows change above them, and
// settles within nine iterations whatever its rows do.
#include <gtest/gtest.h>

#include "vorn/src/view/el/growth.h"
#include "vorn-motion/src/value.h"
#include "vorn/src/view/el/virtual_rows.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace {

using el::El;
using el::group;
using el::virtual_list::VirtualList;
using el::virtual_rows::RowSource;

constexpr const char* kList = "root/view/list";

El virtual_column(El el) {
  el.style.modify_cold([](layout_engine::Style& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return el;
}

// Rows keyed "r{i}" (after `inserted` rows keyed "new{i}"), each `height(i)` tall.
Rc<RowSource> rows(size_t n, std::function<float(size_t)> height, size_t inserted = 0) {
  RowSource s;
  s.count_rows = el::make_callback<size_t()>([=] { return n + inserted; });
  s.key_of = el::make_callback<std::string(size_t)>(
      [=](size_t i) { return i < inserted ? "new" + std::to_string(i) : "r" + std::to_string(i - inserted); });
  s.build_with = el::make_callback<El(const states::States&, size_t)>(
      [=](const states::States&, size_t i) { return group().h(height(i)); });
  return Rc<RowSource>::make(std::move(s));
}

El list_screen(Rc<RowSource> source, bool stick = false) {
  El list = virtual_column(group().virtualize(40).virtual_rows(std::move(source)).key("list"));
  list.rare.deref_mut().growth = el::Owned<el::GrowthSpec>::make();
  El view = virtual_column(group().key("view").h(600));
  view.rare.deref_mut().scroll = stick;
  return virtual_column(group().key("root").child(std::move(view).child(std::move(list))));
}

struct ListWindow {
  testing::Window w{400, 600};
  Runtime& rt = *w.rt;

  // Commits `screen` through the runtime; returns the applied nodes and how often the view ran.
  commit::Measured pass(El screen) {
    auto runs = std::make_shared<uint32_t>(0);
    *w.view = [s = std::make_shared<El>(std::move(screen)), runs](cx::Cx&) {
      ++*runs;
      return *s;
    };
    rt.commit(rt.transaction());
    commit::Measured copy;
    copy.iterations = *runs;
    for (const auto& n : rt.tree.nodes) copy.nodes.push_back(n.clone());
    return copy;
  }
  VirtualList& list() { return rt.tree.virtual_lists.at(std::string(kList)); }
  std::vector<std::string> mounted(const std::vector<types::Node>& nodes) {
    std::vector<std::string> keys;
    for (const auto& n : nodes)
      if (n.parent && nodes[*n.parent].path == kList) keys.push_back(*n.key);
    return keys;
  }
  types::ScrollState& scroll() { return rt.scrolling.states[rt.tree.node_ids.at("root/view")]; }
};

float forty(size_t) { return 40; }

// A list whose keys were all replaced drops its leaving rows at once; one that kept some lets
// them fade. Either way the key-change flags speak of one commit only.
TEST(VirtualPass, ReplacedKeysCountForTheCommitThatReplacedThem) {
  const struct {
    size_t kept;
    bool rows_fade;
  } cases[] = {{15, true}, {0, false}};
  for (const auto& c : cases) {
    ListWindow lw;
    lw.pass(list_screen(rows(20, forty)));  // every row mounted
    EXPECT_FALSE(lw.list().keys_changed);
    lw.pass(list_screen(rows(c.kept, forty, 20 - c.kept)));
    const types::Stack& stack = lw.rt.motion.stacks.at(lw.rt.tree.node_ids.at(kList));
    EXPECT_EQ(!stack.leaving.empty(), c.rows_fade) << c.kept;
    EXPECT_FALSE(lw.list().keys_changed) << "forgotten once apply has read it";
  }
}

TEST(VirtualPass, OnlyTheWindowNearTheViewportIsMounted) {
  ListWindow lw;
  const commit::Measured m = lw.pass(list_screen(rows(10000, forty)));
  const std::vector<std::string> keys = lw.mounted(m.nodes);
  const VirtualList& list = lw.list();
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), "r0");
  EXPECT_EQ(keys.size(), list.window_end - list.window_start);
  EXPECT_LE(keys.size(), 45u) << "at most three viewports below";
  EXPECT_EQ(m.iterations, 1u);
  // The list stands as tall as all its rows: the unmounted ones are its bottom padding.
  EXPECT_FLOAT_EQ(testing::by_key(m.nodes, "list").layout_result[7], 10000 * 40.0f);
}

TEST(VirtualPass, RowsInsertedAboveKeepTheFirstVisibleRowInPlace) {
  ListWindow lw;
  lw.pass(list_screen(rows(10000, forty)));
  lw.scroll().offset_y = 4000;  // r100 at the viewport's top
  lw.pass(list_screen(rows(10000, forty)));
  // The rows mounted at the top left the window by scrolling: they unmount quietly.
  EXPECT_TRUE(lw.rt.tree.quiet_rows.contains(std::string("root/view/list/r0")));
  EXPECT_FALSE(lw.rt.tree.quiet_rows.contains(std::string("root/view/list/r100")));
  const commit::Measured m = lw.pass(list_screen(rows(10000, forty, 5)));
  EXPECT_DOUBLE_EQ(lw.scroll().offset_y, 4200);
  const auto first = lw.list().first_visible(float(lw.scroll().offset_y));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->key, "r100");
  EXPECT_FLOAT_EQ(testing::by_key(m.nodes, "r100").layout_result[1] - testing::by_key(m.nodes, "view").layout_result[1], 4200);
}

// The list is painted moved down by the space of its unmounted rows above the window, so its
// rows live in the scene without that space: a row's frame is its laid-out place less it.
TEST(VirtualPass, RowsEnterTheSceneWithoutTheSpaceAboveTheWindow) {
  ListWindow lw;
  lw.pass(list_screen(rows(10000, forty)));
  lw.scroll().offset_y = 4000;
  const commit::Measured m = lw.pass(list_screen(rows(10000, forty)));
  const float above = lw.list().space_above;
  ASSERT_GT(above, 0.0f) << "the window starts past the first row";
  const types::Node& row = testing::by_key(m.nodes, "r" + std::to_string(lw.list().window_start));
  const auto& b = row.layout_result;
  const auto edges = lw.rt.motion.scene.frame_edges(row.id);
  ASSERT_TRUE(edges);
  EXPECT_TRUE(vorn_motion::value::edges_match(*edges, {b[4], b[5] - above, b[6], b[7]}));
  EXPECT_FALSE(vorn_motion::value::edges_match(*edges, {b[4], b[5], b[6], b[7]}));
}

TEST(VirtualPass, AStuckListKeepsItsLastRowsMounted) {
  ListWindow lw;
  const commit::Measured m = lw.pass(list_screen(rows(10000, forty), true));
  const std::vector<std::string> keys = lw.mounted(m.nodes);
  ASSERT_GE(keys.size(), 32u);
  EXPECT_EQ(keys.back(), "r9999");
  EXPECT_EQ(lw.list().window_end, 10000u);
}

TEST(VirtualPass, MovingHeightsSettleByPassNineWithTheAnchorRowStill) {
  // Rows far shorter than estimated, with another height at every build: the window is chosen
  // again several times, the pass still ends by iteration 9 (when every row mounts) and the row
  // at the top stays at the top throughout.
  ListWindow lw;
  auto builds = std::make_shared<size_t>(0);
  auto moving = [builds](size_t i) { return 2.0f + float((++*builds + i) % 3); };
  lw.pass(list_screen(rows(10000, forty)));
  lw.scroll().offset_y = 4000;
  const commit::Measured m = lw.pass(list_screen(rows(10000, moving)));
  EXPECT_LE(m.iterations, 9u);
  EXPECT_GT(m.iterations, 1u) << "the measured rows no longer cover the viewport";
  const float offset = float(lw.scroll().offset_y);
  const auto first = lw.list().first_visible(offset);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->key, "r100");
  EXPECT_NEAR(first->top, offset, 1e-2);
}

TEST(VirtualPass, ViewFaultsStopTheProgram) {
  auto no_growth = [] {
    El view = group().key("view").h(600);
    view.rare.deref_mut().scroll = false;
    return group().key("root").child(std::move(view).child(group().virtualize(40).key("list")));
  };
  auto outside_viewport = [] {
    El list = group().virtualize(40).key("list");
    list.rare.deref_mut().growth = el::Owned<el::GrowthSpec>::make();
    return group().key("root").child(std::move(list));
  };
  auto percent_padding = [] {
    El screen = list_screen(rows(3, forty));
    screen.children_[0].children_[0].style.set_padding_all(layout_engine::Dim::percent(0.1f));
    return screen;
  };
  auto source_and_children = [] {
    El screen = list_screen(rows(3, forty));
    screen.children_[0].children_[0].children_.push_back(group());
    return screen;
  };
  auto unkeyed_row = [] {
    El screen = list_screen(rows(3, forty));
    El& list = screen.children_[0].children_[0];
    list.rare.deref_mut().rows.reset();
    list.children_.push_back(group().key("a"));
    list.children_.push_back(group());
    return screen;
  };
  const std::vector<std::pair<std::function<El()>, const char*>> cases = {
      {no_growth, "`.virtualize\\(..\\)` at \"root/view/list\" needs `.growth\\(GrowthSpec\\)` on the same element"},
      {outside_viewport, "virtual stack must be the direct child of a scroll viewport"},
      {percent_padding, "virtual stack padding must be in points"},
      {source_and_children, "`.virtual_rows\\(..\\)` at \"root/view/list\" builds its own rows; it takes no children"},
      {unkeyed_row, "virtual rows require stable keys"},
  };
  for (const auto& [screen, message] : cases) {
    EXPECT_DEATH({
      ListWindow lw;
      lw.pass(screen());
    }, message);
  }
}

TEST(VirtualPass, DuplicateRowKeysAreSuffixedAndQuotedShort) {
  ListWindow lw;
  lw.rt.tree.duplicate_report = std::vector<std::string>{};
  const std::string long_key(40, 'k');
  El screen = list_screen(rows(0, forty));
  El& list = screen.children_[0].children_[0];
  list.rare.deref_mut().rows.reset();
  for (const std::string& key : {std::string("a"), long_key, long_key, std::string("a")}) list.children_.push_back(group().h(40).key(key));
  const commit::Measured m = lw.pass(std::move(screen));
  EXPECT_EQ(lw.mounted(m.nodes).size(), 4u);
  EXPECT_EQ(*lw.rt.tree.duplicate_report,
            (std::vector<std::string>{"duplicate virtual row key \"" + std::string(32, 'k') + "…\" under \"root/view/list\"; give rows unique keys",
                                      "duplicate virtual row key \"a\" under \"root/view/list\"; give rows unique keys"}));
}


TEST(VirtualPass, MountingAllRowsTakesTheAnchorAtTheCorrectedOffset) {
  // Rows inserted above in an iteration that mounts every row: the scroll offset moves by the
  // inserted height once, and the anchor is re-taken there, so the solve that follows has no
  // second correction to add.
  ListWindow lw;
  lw.pass(list_screen(rows(1000, forty)));
  lw.scroll().offset_y = 4000;
  lw.pass(list_screen(rows(1000, forty)));

  El screen = list_screen(rows(1000, forty, 5));
  lw.rt.tree.quiet_rows.clear();
  commit::Measurement m = lw.rt.measurement(false);
  const el::tx::Tx tx = lw.rt.transaction();
  m.window_tree(screen, "", 0, {"", std::nullopt, 600}, 600, tx, true, false, std::nullopt);

  EXPECT_DOUBLE_EQ(lw.scroll().offset_y, 4200);
  VirtualList& list = lw.list();
  EXPECT_EQ(list.window_start, 0u);
  EXPECT_EQ(list.window_end, 1005u);
  EXPECT_EQ(list.space_above + list.space_below, 0.0f);
  ASSERT_TRUE(list.anchor);
  EXPECT_EQ(list.anchor->key, "r100");
  EXPECT_FLOAT_EQ(list.anchor_delta(), 0);
  EXPECT_EQ(screen.children_[0].children_[0].children_.size(), 1005u);
  // Rows mounted before that stay mounted are not quiet-listed; none left the window.
  EXPECT_TRUE(lw.rt.tree.quiet_rows.empty());
}

}  // namespace
}  // namespace vorn::runtime
