// A virtual list between commits: when scrolling asks for a new window, which visible rows are
// reported, and which rows count as drawn.
#include <gtest/gtest.h>

#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace {

using el::virtual_list::VirtualList;
using vorn_motion::props::NodeId;

// An applied tree: root, viewport "root/view", list "root/view/list" and its mounted rows. The
// list has 1,000 rows of 40 pt under a 600 pt viewport, windowed at offset 0.
struct Applied {
  testing::Window w{400, 600};
  Runtime& rt = *w.rt;
  VirtualList* list = nullptr;

  explicit Applied(bool incremental, std::vector<std::string> mounted = {}) {
    add("root", std::nullopt);
    add("root/view", 0);
    add("root/view/list", 1);
    for (const std::string& row : mounted) add("root/view/list/" + row, 2, row);
    VirtualList& l = rt.tree.virtual_lists["root/view/list"];
    l.viewport = 600;
    l.incremental = incremental;
    l.viewport_path = "root/view";
    l.set_estimate(40);
    std::vector<std::string> keys;
    for (int i = 0; i < 1000; ++i) keys.push_back("r" + std::to_string(i));
    l.set_keys(std::move(keys), 0, false, 0);
    l.select(false, nullptr, 0);
    list = &l;
  }
  void add(std::string path, std::optional<size_t> parent, std::optional<std::string> key = std::nullopt) {
    types::Node n;
    n.parent = parent;
    n.path = path;
    n.key = std::move(key);
    n.id = NodeId{rt.tree.nodes.size() + 1};
    rt.tree.node_ids[path] = n.id;
    rt.tree.node_index[n.id] = rt.tree.nodes.size();
    rt.tree.nodes.push_back(std::move(n));
  }
  void scroll(double y, bool stuck = false) {
    types::ScrollState& s = rt.scrolling.states[rt.tree.node_ids.at("root/view")];
    s.offset_y = y;
    s.stuck = stuck;
  }
};

TEST(VirtualWindow, ScrollingWithinTheOverscanMarginAsksNoWindow) {
  // The window [0, 45) ends at 1,800 pt. A children list re-windows within half a viewport
  // (300 pt) of its end, a row-source list within 1.75 viewports (1,050 pt).
  struct Case {
    bool incremental;
    double offset;
    bool stuck;
    bool wants;
  };
  for (const Case& c : {Case{false, 900, false, false}, Case{false, 901, false, true}, Case{true, 150, false, false},
                        Case{true, 151, false, true}, Case{false, 0, true, true}}) {
    Applied a(c.incremental);
    a.scroll(c.offset, c.stuck);
    EXPECT_EQ(a.rt.wants_window("root/view/list", *a.list), c.wants) << c.incremental << " " << c.offset;
  }
  Applied a(false);
  EXPECT_FALSE(a.rt.wants_window("root/view/list", *a.list)) << "no scroll state yet";
  a.scroll(5000);
  EXPECT_FALSE(a.rt.wants_window("root/view/other", *a.list)) << "a list not in the applied tree";
}

TEST(VirtualWindow, OneQueuedReportPerListWithTheNewestRange) {
  Applied a(false);
  a.rt.tree.nodes[2].handlers.deref_mut().visible_rows =
      el::make_callback<bool(states::States&, uint32_t, uint32_t)>([](auto&, uint32_t, uint32_t) { return true; });
  a.rt.frame_input.actions.push(action::LayoutTx{"root/view", {}});

  EXPECT_TRUE(a.rt.report_visible_rows()) << "the first report always queues";
  EXPECT_FALSE(a.rt.report_visible_rows()) << "an unchanged range queues nothing";
  a.scroll(400);
  EXPECT_TRUE(a.rt.report_visible_rows());

  ASSERT_EQ(a.rt.frame_input.actions.entries.size(), 2u);
  EXPECT_EQ(a.rt.frame_input.actions.entries[0].action, action::Action(action::LayoutTx{"root/view", {}}));
  EXPECT_EQ(a.rt.frame_input.actions.entries[1].action, action::Action(action::VisibleRows{"root/view/list", {10, 25}}));
}

TEST(VirtualWindow, DrawnRowsAreThoseInsideTheViewportsDrawnBox) {
  Applied a(false, {"r0", "r1", "r2", "r3", "r4"});
  a.add("root/view/list/r4/label", 7, "label");  // inside a row, not a row
  // Viewport drawn at y 100 to 700.
  a.rt.drawn.boxes = {{0, 0, 400, 800}, {0, 100, 400, 600}, {0, 100, 400, 2000},
                      {0, 60, 400, 40},     // r0: ends exactly at the viewport's top
                      {0, 100, 400, 0},     // r1: no height
                      {0, 690, 400, 40},    // r2: crosses the bottom
                      {0, 700, 400, 40},    // r3: starts exactly at the bottom
                      {0, 99, 400, 2},      // r4
                      {0, 99, 400, 2}};     // r4's label
  a.rt.drawn.current = true;
  a.rt.note_drawn_rows();
  EXPECT_EQ(a.list->kept_keys, (std::vector<std::string>{"r2", "r4"}));

  a.rt.drawn.boxes.pop_back();
  a.rt.note_drawn_rows();
  EXPECT_TRUE(a.list->kept_keys.empty()) << "boxes that do not match the nodes count nothing";
}

}  // namespace
}  // namespace vorn::runtime
