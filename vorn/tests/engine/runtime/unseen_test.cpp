// Unseen entries: nodes out of sight before and after a commit.
#include <gtest/gtest.h>

#include <limits>

#include "vorn/src/engine/runtime/commit/stayed_runs.h"
#include "vorn/src/engine/runtime/commit/unseen.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::unseen_presence {
namespace {

using types::Node;
using vorn_motion::props::NodeId;

// A node with window box (x0, y0, x1, y1).
Node node(uint64_t id, std::optional<size_t> parent, std::array<float, 4> box) {
  Node n;
  n.id = NodeId{id};
  n.parent = parent;
  for (size_t i = 0; i < 4; ++i) n.layout_result[i] = box[i];
  n.layout_result[6] = box[2] - box[0];
  n.layout_result[7] = box[3] - box[1];
  return n;
}

struct World {
  std::vector<Node> old_nodes, new_nodes;
  std::vector<uint8_t> drew;
  std::vector<std::array<float, 4>> drawn;
  FxHashMap<NodeId, size_t> index;
  FxHashMap<NodeId, types::ScrollState> scrolls;
  const flatten::StayedRuns* stayed = nullptr;

  UnseenInputs inputs(bool current = true) {
    index.clear();
    for (size_t i = 0; i < new_nodes.size(); ++i) index[new_nodes[i].id] = i;
    UnseenInputs in;
    in.old_nodes = old_nodes;
    in.new_nodes = new_nodes;
    in.boxes_current = current;
    in.drew = drew;
    in.drawn_boxes = drawn;
    in.node_index = &index;
    in.scroll_states = &scrolls;
    in.viewport = {400, 300};
    in.stayed = stayed;
    return in;
  }
  std::vector<bool> run(bool current = true) { return unseen_before_and_after(inputs(current)); }
};

// A root, a clipping scroll viewport of 300 points, and a child row at `row_top` that did not
// draw last time.
World viewport_with_row(float row_top) {
  World w;
  for (auto* list : {&w.old_nodes, &w.new_nodes}) {
    list->push_back(node(1, std::nullopt, {0, 0, 400, 300}));
    list->push_back(node(2, 0, {0, 0, 400, 300}));
    list->back().cold.deref_mut().scroll = 0;
    list->push_back(node(3, 1, {0, 0, 400, 40}));
    list->push_back(node(4, 1, {0, row_top, 400, row_top + 40}));
  }
  w.drew = {true, true, true, false};
  w.scrolls[NodeId{2}] = {};
  return w;
}

TEST(Unseen, ReachIs32PointsBeyondTheClip) {
  const struct {
    float below_bottom;
    bool unseen;
  } cases[] = {{20, false}, {31, false}, {32, false}, {33, true}, {40, true}};
  for (const auto& c : cases) {
    World w = viewport_with_row(300 + c.below_bottom);
    const auto flags = w.run();
    ASSERT_EQ(flags.size(), 4u) << c.below_bottom;
    EXPECT_EQ(flags[3], c.unseen) << c.below_bottom;
    EXPECT_FALSE(flags[0] || flags[1] || flags[2]);
  }
}

TEST(Unseen, NothingIsUnseenWithoutACurrentPaintOrAnUndrawnNode) {
  World stale = viewport_with_row(600);
  EXPECT_TRUE(stale.run(false).empty());
  World all_drawn = viewport_with_row(600);
  all_drawn.drew = {true, true, true, true};
  EXPECT_TRUE(all_drawn.run().empty());
  World wrong_count = viewport_with_row(600);
  wrong_count.drew = {true, true};
  EXPECT_TRUE(wrong_count.run().empty());
}

TEST(Unseen, NewChildrenFollowTheirParentAndParentsTheirChildren) {
  World w = viewport_with_row(600);
  // A new child of the unseen row far away is unseen; a new child brought into view makes its
  // parent reachable too.
  w.new_nodes.push_back(node(5, 3, {0, 600, 400, 620}));
  EXPECT_EQ(w.run(), (std::vector<bool>{false, false, false, true, true}));
  w.new_nodes.back().layout_result[1] = 100;
  w.new_nodes.back().layout_result[3] = 120;
  EXPECT_EQ(w.run(), (std::vector<bool>{false, false, false, false, false}));
}

TEST(Unseen, TheSweepCoversAnOverscrolledViewport) {
  // Content 600 points tall in a 300-point viewport: the row at 800..840 lies 500 below the top.
  const struct {
    const char* name;
    double offset;
    float inset;
    bool unseen;
  } cases[] = {
      {"at rest at the top", 0, 0, true},
      {"scrolled to the row", 500, 0, false},
      {"overscrolled past the end: settles back over the row", 900, 0, false},
      {"a negative inset keeps the range", 0, -400, true},
      {"a NaN offset counts as 0", std::numeric_limits<double>::quiet_NaN(), 0, true},
  };
  for (const auto& c : cases) {
    World w = viewport_with_row(800);
    w.new_nodes[2].layout_result[3] = 900;  // a tall first row makes the overflow
    w.old_nodes[2].layout_result[3] = 900;
    w.scrolls[NodeId{2}].offset_y = c.offset;
    w.scrolls[NodeId{2}].slack.track.current = c.inset;
    const auto flags = w.run();
    ASSERT_EQ(flags.size(), 4u) << c.name;
    EXPECT_EQ(flags[3], c.unseen) << c.name;
  }
}

TEST(Unseen, SettledOffsetNeverInvertsItsRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float raw, bound;
    bool stuck;
    float settled;
  } cases[] = {{50, 100, false, 50}, {150, 100, false, 100}, {-5, 100, false, 0}, {50, -20, false, 0},
               {50, 100, true, 100},  {nan, 100, false, 0},   {50, nan, false, 0}, {50, -20, true, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(settled_offset(c.raw, c.bound, c.stuck), c.settled) << c.raw << " " << c.bound;
  }
}

// A run carried where it stood leaves its entries after the first unwritten in the old list
// until asked: what the last paint saw is read from the nodes standing in them.
TEST(Unseen, RunsThatStayedAreReadFromTheNodesStandingInThem) {
  World w;
  w.new_nodes.push_back(node(1, std::nullopt, {0, 0, 400, 300}));
  w.new_nodes.push_back(node(2, 0, {0, 0, 400, 20}));  // a row carried where it stood, with two cells
  w.new_nodes.push_back(node(3, 1, {0, 0, 10, 20}));
  w.new_nodes.push_back(node(4, 1, {10, 0, 20, 20}));
  w.old_nodes.push_back(node(1, std::nullopt, {0, 0, 400, 300}));
  w.old_nodes.push_back(Node::vacated_from(w.new_nodes[1]));
  w.old_nodes.push_back(node(99, std::nullopt, {}));  // stale: what the spare list held before
  w.old_nodes.push_back(node(98, std::nullopt, {}));
  flatten::StayedRuns stayed;
  stayed.add(1, std::span<const Node>(w.new_nodes).subspan(1, 3));
  w.stayed = &stayed;
  w.drew = {1, 0, 1, 0};  // the first cell drew, the second did not

  const SeenBefore seen = seen_before(w.inputs());
  EXPECT_EQ(seen.drew, (std::vector<bool>{true, true, true, false}));
  EXPECT_TRUE(seen.needed);  // the undrawn cell is in the new list, in no clean span

  // Once vacated, the entries themselves say the same.
  stayed.vacate_all(w.old_nodes, w.new_nodes);
  w.stayed = nullptr;
  EXPECT_EQ(seen_before(w.inputs()).drew, seen.drew);
}

}  // namespace
}  // namespace vorn::runtime::unseen_presence
