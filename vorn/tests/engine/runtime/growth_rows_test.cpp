// Growth-row placement: rows drawn at their tracks' current heights, lifted rows, labels and
// the offset of a virtual window.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "vorn/src/engine/runtime/motion/growth_rows.h"

namespace vorn::runtime::growth_rows {
namespace {

using vorn_motion::props::NodeId;

// A growth stack (node 0) and its rows, each with a growth track.
struct Scene {
  std::vector<types::Node> nodes;
  FxHashMap<NodeId, types::Stack> stacks;
  FxHashMap<NodeId, growth::GrowTrack> tracks;
  FxHashMap<NodeId, size_t> index;
  FxHashMap<std::string, NodeId> ids;
  FxHashMap<std::string, el::virtual_list::VirtualList> lists;
  FxHashMap<NodeId, std::string> labels;
  std::vector<float> shift, height, reveal;
  std::vector<std::pair<uint64_t, float>> lifted;
  float scale = 1;

  Scene() { add(std::nullopt, "stack", 0).cold.deref_mut().growth = el::Owned<el::GrowthSpec>::make(); }

  types::Node& add(std::optional<size_t> parent, const std::string& path, float laid_height) {
    types::Node& n = nodes.emplace_back();
    n.parent = parent;
    n.path = path;
    n.id = NodeId{nodes.size()};
    n.layout_result[7] = laid_height;
    index[n.id] = nodes.size() - 1;
    ids[path] = n.id;
    return n;
  }
  // A row under the stack, placed in its stack's rows; with a track unless `current` is NaN.
  NodeId row(const std::string& key, float current, float target, float laid_top) {
    const NodeId id = add(0, "stack/" + key, target).id;
    types::Stack& s = stacks[NodeId{1}];
    s.rows.push_back(id);
    s.offsets[id] = laid_top;
    if (!std::isnan(current)) {
      growth::GrowTrack& t = tracks[id];
      t.current = current;
      t.target = target;
    }
    return id;
  }
  types::Stack& stack() { return stacks[NodeId{1}]; }
  el::GrowthSpec& spec() { return *nodes[0].cold.deref_mut().growth; }
  void run() {
    place(Inputs{nodes, stacks, tracks, index, ids, lists, scale}, Outputs{shift, height, reveal, lifted}, labels);
  }
};

TEST(GrowthRows, RowsFollowTheCurrentHeightsOfTheRowsAbove) {
  // Rows A (20 of 20) and B (30) at top 4, gap 8, bottom 6, laid out at 0 and 0.
  Scene s;
  s.stack().lead = 4, s.stack().gap = 8, s.stack().tail = 6;
  s.row("a", 20, 20, 0);
  s.row("b", 30, 30, 0);
  s.run();
  EXPECT_EQ(s.shift, (std::vector<float>{0, 4, 32}));
  EXPECT_EQ(s.height, (std::vector<float>{68, 20, 30}));
  EXPECT_EQ(s.reveal, (std::vector<float>{-1, -1, -1}));

  // Laid out at 8, 60 and 102 with gap 12; b grows toward 30 and is at 10 now.
  Scene g;
  g.stack().lead = 8, g.stack().gap = 12;
  g.row("a", 40, 40, 8);
  g.row("b", 10, 30, 60);
  g.row("c", 20, 20, 102);
  g.run();
  EXPECT_EQ(g.shift, (std::vector<float>{0, 0, 0, -20}));
  EXPECT_EQ(g.height[2], 10);
  EXPECT_EQ(g.height[0], 8 + 40 + 12 + 10 + 12 + 20);
}

TEST(GrowthRows, RowsWithoutTrackOrNodeAndTheVirtualWindow) {
  Scene s;
  s.stack().gap = 8;
  s.row("a", 20, 20, 0);
  s.row("untracked", NAN, 50, 0);
  s.row("b", 30, 30, 0);
  // A row the node list no longer holds still takes its gap and height.
  const NodeId gone{99};
  s.stack().rows.push_back(gone);
  s.tracks[gone].current = 5;
  s.row("c", 1, 1, 0);
  s.scale = 2;
  s.lists["stack"].space_above = 10.3f;
  s.run();
  // The untracked row takes no gap and no height; the window offset moves only the stack.
  EXPECT_EQ(s.shift[0], 10.296875f);
  const float rows[] = {0, 0, 28, 79};  // a, the untracked row, b, c
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(s.shift[i + 1], rows[i], 1e-4) << i;
  EXPECT_NEAR(s.height[0], 20 + 8 + 30 + 8 + 5 + 8 + 1 - 10.3f, 1e-4);
}

TEST(GrowthRows, RevealOnlyWhileARowStillChanges) {
  struct Case {
    const char* name;
    bool reveal_switch, kind_exclusion, kind;
    float current, target, edge, laid;
    float expect;
  } cases[] = {
      {"switch off", false, false, false, 10, 30, 0, 30, -1},
      {"growing, nothing to add", true, false, false, 10, 30, 0, 30, 0},
      {"settled", true, false, false, 30, 30, 0, 30, -1},
      {"edge left", true, false, false, 30, 30, 4, 30, 4},
      {"kind overflow capped by the extent", true, false, true, 20, 20, 0, 50, 12},
      {"kind excluded", true, true, true, 20, 20, 0, 50, -1},
  };
  for (const Case& c : cases) {
    Scene s;
    s.spec().flag_a = c.reveal_switch;
    s.spec().flag_b = c.kind_exclusion;
    s.spec().further = 12;
    const NodeId row = s.row("a", c.current, c.target, 0);
    s.nodes[1].layout_result[7] = c.laid;
    growth::GrowTrack& t = s.tracks[row];
    t.edge = c.edge;
    t.kind = c.kind;
    s.run();
    EXPECT_EQ(s.reveal[1], c.expect) << c.name;
  }
}

TEST(GrowthRows, ALiftedRowLiftsItsChildrenButNotItsLabel) {
  Scene s;
  const NodeId a = s.row("a", 20, 20, 0);
  s.add(1, "stack/a/body", 10);                      // 2: child
  s.add(2, "stack/a/body/label", 5);                 // 3: grandchild, the label
  s.add(1, "stack/a/side", 10);                      // 4: child
  s.row("b", 20, 20, 20);                            // 5: next row
  growth::GrowTrack& t = s.tracks[a];
  t.lift_active = true, t.lift_intercept = 12;
  s.labels[a] = "stack/a/body/label";
  s.labels[NodeId{77}] = "stack/b";  // a row no longer lifted
  s.run();
  EXPECT_EQ(s.lifted, (std::vector<std::pair<uint64_t, float>>{{1, 12.0f}}));
  EXPECT_EQ(s.shift, (std::vector<float>{0, 0, -12, 12, -12, 0}));
  EXPECT_EQ(s.labels.size(), 1u);
  EXPECT_TRUE(s.labels.contains(a));

  // A label outside the row's subtree is not moved.
  s.labels[a] = "stack/b";
  s.run();
  EXPECT_EQ(s.shift[5], 0);
}

}  // namespace
}  // namespace vorn::runtime::growth_rows
