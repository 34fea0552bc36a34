// Growth stacks in apply: row order, row tracks, settling after width changes, ride-up and keeps.
#include <gtest/gtest.h>

#include <limits>

#include "vorn-motion/src/scene/scene.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/engine/runtime/commit/apply_growth.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::apply_growth {
namespace {

using types::Node;

// A scroll viewport (id 1) 300 points tall holding a growth stack (id 2) 200 wide whose rows
// have ids 10, 11, ... and the given heights, stacked from the top.
std::vector<Node> column(const std::vector<float>& heights, float width = 200) {
  std::vector<Node> nodes;
  auto add = [&](uint64_t id, std::optional<size_t> parent, std::array<float, 4> box, std::string path) {
    Node n;
    n.id = NodeId{id};
    n.parent = parent;
    n.path = std::move(path);
    for (size_t i = 0; i < 4; ++i) n.layout_result[i] = box[i];
    n.layout_result[6] = box[2] - box[0];
    n.layout_result[7] = box[3] - box[1];
    nodes.push_back(std::move(n));
  };
  add(1, std::nullopt, {0, 0, width, 300}, "port");
  nodes.back().cold.deref_mut().scroll = 0;
  float y = 0;
  for (float h : heights) y += h;
  add(2, 0, {0, 0, width, y}, "port/stack");
  nodes.back().cold.deref_mut().growth = el::Owned<el::GrowthSpec>::make();
  y = 0;
  for (size_t i = 0; i < heights.size(); ++i) {
    add(10 + i, 1, {0, y, width, y + heights[i]}, "port/stack/" + std::to_string(i));
    y += heights[i];
  }
  return nodes;
}

struct Runner {
  FxHashMap<NodeId, types::Stack> stacks;
  FxHashMap<NodeId, growth::GrowTrack> tracks;
  FxHashMap<NodeId, types::ScrollState> scrolls;
  std::vector<sticky::Keep> keeps;
  std::vector<sticky::Reveal> reveals;
  vorn_motion::scene::Scene scene;
  el::tx::Tx tx;
  std::vector<size_t> children;
  std::vector<NodeId> child_ids, order;
  FxHashSet<NodeId> seen;
  std::vector<Node> applied;
  std::vector<std::array<float, 4>> drawn;
  std::vector<float> scales;
  std::vector<float> sticky;  // the last paint's sticky shifts, when it had stuck nodes
  FxHashMap<std::string, el::virtual_list::VirtualList> lists;
  FxHashMap<std::string, NodeId> path_ids;
  FxHashMap<NodeId, std::string> folds;
  double now = 0;
  bool reduced = false;

  void apply(std::vector<Node> nodes, float viewport_width = 200) {
    GrowthCtx ctx;
    ctx.nodes = nodes;
    ctx.old_nodes = applied;
    ctx.stacks = &stacks, ctx.tracks = &tracks, ctx.scroll_states = &scrolls;
    ctx.keeps = &keeps, ctx.reveals = &reveals, ctx.scene = &scene, ctx.tx = &tx;
    ctx.viewport = {viewport_width, 300};
    ctx.motion_now = now;
    ctx.first_commit = applied.empty();
    ctx.snap_all = ctx.first_commit;
    ctx.reduced_motion = reduced;
    // The last paint drew every previous node where it was laid out.
    drawn.clear(), scales.clear();
    for (const Node& n : applied) {
      drawn.push_back({n.layout_result[0], n.layout_result[1], n.layout_result[6], n.layout_result[7]});
      scales.push_back(1);
    }
    ctx.boxes_current = true;
    ctx.drawn_boxes = drawn;
    ctx.drawn_scales = scales;
    ctx.sticky_shifts = sticky;
    ctx.virtual_lists = &lists, ctx.path_ids = &path_ids, ctx.folds = &folds;
    ctx.children = &children, ctx.child_ids = &child_ids, ctx.order = &order, ctx.seen = &seen;
    apply_growth(ctx);
    for (const Node& n : nodes) {
      if (!scene.contains(n.id)) scene.insert_delayed(n.id, {}, false, 0);
    }
    applied = std::move(nodes);
  }
  const growth::GrowTrack& track(uint64_t id) { return tracks.at(NodeId{id}); }
  std::vector<uint64_t> rows() {
    std::vector<uint64_t> out;
    for (NodeId id : stacks.at(NodeId{2}).rows) out.push_back(id.value);
    return out;
  }
};

TEST(GrowthStack, RowsAppearGrowAndLeave) {
  Runner r;
  r.apply(column({40, 60}));
  EXPECT_EQ(r.track(10).current, 40.0f) << "the first apply shows every row at its height";
  EXPECT_EQ(r.track(11).current, 60.0f);
  EXPECT_FALSE(r.stacks.at(NodeId{2}).moving);

  r.now = 1;
  r.apply(column({40, 60, 30}));
  EXPECT_EQ(r.track(12).current, 0.0f) << "an appended row grows from 0";
  EXPECT_EQ(r.track(12).target, 30.0f);
  EXPECT_TRUE(r.stacks.at(NodeId{2}).growing);
  EXPECT_EQ(r.rows(), (std::vector<uint64_t>{10, 11, 12}));

  r.tracks.at(NodeId{12}).current = 12;  // it has grown part of the way
  r.now = 2;
  r.apply(column({40, 30}));  // the last row leaves (rows take their ids by position)
  auto& leaving_stack = r.stacks.at(NodeId{2});
  ASSERT_TRUE(leaving_stack.leaving.contains(NodeId{12}));
  EXPECT_DOUBLE_EQ(leaving_stack.leaving.at(NodeId{12}), 2.15);
  EXPECT_EQ(r.rows(), (std::vector<uint64_t>{10, 11, 12}));

  // An instant transaction drops the leaving row with its track at once.
  r.tx.instant = true;
  r.apply(column({40, 30}));
  EXPECT_EQ(r.rows(), (std::vector<uint64_t>{10, 11}));
  EXPECT_FALSE(r.tracks.contains(NodeId{12}));
}

TEST(GrowthStack, AWidthChangeHoldsHeightsForAMoment) {
  Runner r;
  r.apply(column({40, 60}));
  r.now = 1;
  r.apply(column({50, 60}, 180), 200);  // narrower: the first row wraps taller
  const types::Stack& s = r.stacks.at(NodeId{2});
  EXPECT_DOUBLE_EQ(s.settle.first, 1.12);
  EXPECT_DOUBLE_EQ(s.settle.second, 1.4);
  EXPECT_EQ(s.pending.at(NodeId{10}), 50.0f);
  EXPECT_EQ(r.track(10).target, 40.0f) << "the track waits";
  EXPECT_TRUE(s.moving);

  r.now = 1.2;
  r.apply(column({50, 60}, 180), 200);
  EXPECT_TRUE(r.stacks.at(NodeId{2}).pending.empty());
  EXPECT_EQ(r.track(10).target, 50.0f);

  // Under reduced motion every track snaps to its row's height.
  r.reduced = true;
  r.now = 2;
  r.apply(column({70, 60}, 160), 200);
  EXPECT_EQ(r.track(10).current, 70.0f);
  EXPECT_TRUE(r.stacks.at(NodeId{2}).pending.empty());
}

TEST(GrowthStack, AGrowingRowRidesUpAtAPinnedEndElseTheNodeBelowIsKept) {
  for (const bool pinned : {true, false}) {
    Runner r;
    r.apply(column({40, 60, 30}));
    r.scrolls[NodeId{1}].stuck = pinned;
    // Keeps of the row above, of the growing row itself and of the row after it.
    for (const char* kept : {"port/stack/0", "port/stack/1", "port/stack/2"}) r.keeps.push_back({kept, "port", 3});
    auto& grower = r.tracks.at(NodeId{11});
    grower.lift_active = true;  // a row with lift: its growth is made up by an offset
    grower.lift_intercept = 5;
    if (!pinned) grower.follow = true, grower.follow_rate = 0.5f;  // away from a pinned end, only a row already riding rides on
    r.now = 1;
    r.apply(column({40, 90, 30}));
    const growth::GrowTrack& t = r.track(11);
    if (pinned) {
      EXPECT_TRUE(t.riding);
      // Ride target: 40 below the viewport's top plus the remaining growth.
      EXPECT_EQ(t.ride_goal, std::min(t.current + 40 + (90 - 60 - 5), t.target));
      // The end takes over the rows at and above the growing one; the row after keeps its hold.
      ASSERT_EQ(r.keeps.size(), 1u);
      EXPECT_EQ(r.keeps[0].node_path, "port/stack/2");
      EXPECT_EQ(r.keeps[0].held_offset, 3.0f);
    } else {
      ASSERT_EQ(r.keeps.size(), 1u);
      EXPECT_EQ(r.keeps[0].node_path, "port/stack/2");
      EXPECT_EQ(r.keeps[0].viewport_path, "port");
      EXPECT_EQ(r.keeps[0].held_offset, 100.0f);
    }
  }
}

// A row shrinking up to a stuck header inside it folds the part above the header away: the
// folded height comes off the viewport's offsets, and where the viewport has too little room left
// for the rest of the shrink, that share rides with the scroll.
TEST(GrowthStack, ARowShrinkingUnderAStuckHeaderFolds) {
  const struct {
    double range;
    std::optional<float> ratio;
  } cases[] = {{100, std::nullopt}, {30, 1 - 5.0f / 35}};
  for (const auto& c : cases) {
    auto row_with_header = [](float height) {
      std::vector<Node> nodes = column({height});
      nodes[2].cold.deref_mut().growth_motion = types::GrowthMotion{0, {0.3f, 0, 0}};
      Node head;
      head.id = NodeId{20};
      head.parent = 2;
      head.path = "port/stack/0/head";
      head.layout_result = {0, 20, 200, 40, 0, 20, 200, 20};
      nodes.push_back(std::move(head));
      return nodes;
    };
    Runner r;
    r.apply(row_with_header(100));
    r.keeps.push_back({"port/stack/0/head", "port", 0, "port/stack/0/head"});
    r.sticky = {0, 0, 0, 25};  // the header was held 25 points down in the last paint
    r.scrolls[NodeId{1}].offset_y = 20;
    r.scrolls[NodeId{1}].max_y = c.range;
    r.now = 1;
    r.apply(row_with_header(40));

    const growth::GrowTrack& t = r.track(10);
    EXPECT_EQ(t.target, 40.0f);
    EXPECT_EQ(t.current, 75.0f) << "25 points fold away at once";
    EXPECT_EQ(r.folds.at(NodeId{10}), "port/stack/0/head");
    EXPECT_EQ(r.scrolls[NodeId{1}].offset_y, 0) << "20 - 25, never below 0";
    EXPECT_EQ(r.scrolls[NodeId{1}].max_y, c.range - 25);
    EXPECT_EQ(t.follow, c.ratio.has_value());
    if (c.ratio) {
      EXPECT_FLOAT_EQ(t.follow_rate, *c.ratio);
    }
  }
}

TEST(GrowthStack, GrowthBoundsAndRideRatios) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float current, drawn_top, drawn_height, bottom, want;
  } bounds[] = {
      {100, 50, 100, 300, 250},  // drawn at its height: the bottom may move down 150
      {100, 50, 50, 300, 500},   // drawn at half its height: twice that
      {0.4f, 0, 10, 300, inf},   // barely started
      {100, 0, 0.5f, 300, inf},  // drawn flat
  };
  for (const auto& b : bounds) EXPECT_EQ(growth_bound(b.current, b.drawn_top, b.drawn_height, b.bottom), b.want);

  const struct {
    float excess, room;
    std::optional<float> want;
  } ratios[] = {{1, 0, std::nullopt}, {35, 75, std::nullopt}, {35, 5, 1 - 5.0f / 35}, {35, -10, 1.0f}};
  for (const auto& q : ratios) EXPECT_EQ(fold_ride_ratio(q.excess, q.room), q.want);
}

// A stack that is a virtual list: in a viewport that neither sticks to its end nor is asked to
// reveal anything, new rows appear at their height; when its keys were all replaced, rows that
// left go at once instead of fading.
TEST(GrowthStack, AVirtualListStackHoldsWhenFreeAndDropsRowsWhenWiped) {
  const struct {
    bool stuck, wiped;
    float appended_current;
    bool leaving_kept;
  } cases[] = {{true, false, 0, true}, {false, false, 30, true}, {true, true, 0, false}};
  for (const auto& c : cases) {
    Runner r;
    auto& list = r.lists["port/stack"];
    list.viewport_path = "port";
    r.path_ids["port"] = NodeId{1};
    r.scrolls[NodeId{1}].stuck = c.stuck;
    r.apply(column({40, 60}));
    r.now = 1;
    r.apply(column({40, 60, 30}));
    EXPECT_EQ(r.track(12).current, c.appended_current) << c.stuck;

    list.keys_changed = c.wiped;  // no key survived
    r.now = 2;
    r.apply(column({40}));
    EXPECT_EQ(r.stacks.at(NodeId{2}).leaving.contains(NodeId{11}), c.leaving_kept);
    EXPECT_EQ(r.tracks.contains(NodeId{11}), c.leaving_kept);
  }
}

TEST(GrowthStack, RowOrderMerge) {
  auto ids = [](std::initializer_list<uint64_t> v) {
    std::vector<NodeId> out;
    for (auto x : v) out.push_back(NodeId{x});
    return out;
  };
  const struct {
    std::vector<NodeId> previous, children, keep, want;
  } cases[] = {
      {ids({1, 2, 3}), ids({1, 2, 3, 4}), {}, ids({1, 2, 3, 4})},
      {ids({1, 2, 3}), ids({1, 3}), ids({2}), ids({1, 2, 3})},
      {ids({1, 2, 3}), ids({1, 3}), {}, ids({1, 3})},
      // Row 3 moved up: every child before it comes ahead of the remaining previous rows.
      {ids({1, 2, 3}), ids({4, 3, 1, 2}), {}, ids({4, 3, 1, 2})},
      {ids({1, 2, 3}), ids({3, 1, 2}), {}, ids({3, 1, 2})},
  };
  for (const auto& c : cases) {
    FxHashSet<NodeId> current(c.children.begin(), c.children.end()), placed;
    std::vector<NodeId> order;
    merge_rows(c.previous, c.children, current,
               [&](NodeId r) { return std::find(c.keep.begin(), c.keep.end(), r) != c.keep.end(); }, order, placed);
    EXPECT_EQ(order, c.want);
  }
}

TEST(GrowthStack, FoldedHeightComesOffTheScrollOffsetDownToZero) {
  types::ScrollState state;
  state.offset_y = 20;
  state.max_y = 100;
  state.glide_target_y = 10;
  take_hidden_above(state, 30);
  EXPECT_EQ(state.offset_y, 0);
  EXPECT_EQ(state.max_y, 70);
  EXPECT_EQ(state.glide_target_y, 0);
}

}  // namespace
}  // namespace vorn::runtime::apply_growth
