// The small pieces the frame turn is built from: scroll-request arithmetic, exit masks and what
// drew nothing, paint order, loop catch-up and growth steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vorn-motion/src/scene/scene.h"
#include "vorn/src/engine/runtime/turn/caret.h"
#include "vorn/src/engine/runtime/turn/scroll_requests.h"
#include "vorn/src/engine/runtime/motion/growth_step.h"
#include "vorn/src/engine/runtime/motion/tracks.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/tests/engine/runtime/bare_text.h"

namespace vorn::runtime {
namespace {

using vorn_motion::props::NodeId;
constexpr double kNaNInput = std::numeric_limits<double>::quiet_NaN();

struct TurnPiecesModel {};

std::unique_ptr<ModelRuntime<TurnPiecesModel>> pieces_runtime() { return ModelRuntime<TurnPiecesModel>::with_text({}, nullptr, false, test::bare_text(), 400, 300, 1); }

// Nodes by parent index (-1 for a root), ids 1, 2, ... in order.
void set_tree(Runtime& rt, const std::vector<int>& parents) {
  // Clears the list and the index together, since the index maps ids to positions in the list.
  // Node i gets id i + 1, so the cases below name the same node by two different numbers.
  rt.tree.nodes.clear();
  rt.tree.node_index.clear();
  for (size_t i = 0; i < parents.size(); ++i) {
    types::Node node;
    if (parents[i] >= 0) node.parent = size_t(parents[i]);
    node.id = NodeId{i + 1};
    node.path = "n" + std::to_string(i);
    rt.tree.node_index[node.id] = i;
    rt.tree.nodes.push_back(std::move(node));
  }
}

TEST(ScrollRequests, RevealKeysLeaveOutIndexSegments) {
  struct Case {
    const char* list;
    const char* key;
  };
  // A segment that begins with "#" is dropped, so "list/#2/inner" gives "list/inner". In "list#2"
  // the sign is inside a segment and stays, and so does the empty segment of "a//#1".
  for (const Case& c : std::vector<Case>{{"list/#2/inner", "list/inner/row-7"},
                                         {"#0", "row-7"},
                                         {"list#2/inner", "list#2/inner/row-7"},
                                         {"a//#1", "a//row-7"}})
    EXPECT_EQ(frame::reveal_key(c.list, "row-7"), c.key) << c.list;
}

TEST(ScrollRequests, OffsetArithmetic) {
  // A page is nine tenths of the viewport, 600 × 0.9 = 540, and the sign gives the direction.
  EXPECT_DOUBLE_EQ(frame::page_distance(600, 1), 540.0);
  EXPECT_DOUBLE_EQ(frame::page_distance(600, -1), -540.0);
  // A smooth bottom glide starts at most two viewport heights above the bottom.
  EXPECT_DOUBLE_EQ(frame::bottom_glide_start(0, 10000, 500), 9000.0);
  // The limit is 10000 - 2 × 500 = 9000. An offset of 9800 is already closer to the bottom, so the
  // glide starts where it is.
  EXPECT_DOUBLE_EQ(frame::bottom_glide_start(9800, 10000, 500), 9800.0);
  // A NaN viewport gives no usable limit, so the current offset comes back.
  EXPECT_DOUBLE_EQ(frame::bottom_glide_start(9000, 10000, kNaNInput), 9000.0);

  struct Clamp {
    double offset, largest, want;
  };
  // A negative largest offset leaves nothing to scroll and yields 0. NaN on either side also
  // yields 0, so it does not reach the stored offset.
  for (const Clamp& c : std::vector<Clamp>{{50, 100, 50}, {150, 100, 100}, {-5, 100, 0}, {50, -20, 0},
                                           {50, kNaNInput, 0}, {kNaNInput, 100, 0}})
    EXPECT_EQ(frame::clamp_offset(c.offset, c.largest), c.want) << c.offset << " " << c.largest;

  struct Caret {
    const char* name;
    double position, size, extent;
    float margin;
    std::optional<double> delta;
  };
  // A positive delta scrolls down. For the first row the caret ends at 330, and 330 + 8 - 320 =
  // 18. In the fifth row the caret leaves 10 free, so the margin drops from 8 to 5 and 95 + 90 + 5
  // - 100 = 90. No delta means there is nothing to scroll.
  for (const Caret& c : std::vector<Caret>{
           {"10 below the bottom with margin 8", 310, 20, 320, 8, 18},
           {"10 above the top with margin 8", -10, 20, 320, 8, -18},
           {"inside", 100, 20, 320, 8, std::nullopt},
           {"16 tall, 90 below the top of 100 with margin 8", 90, 16, 100, 8, 14},
           {"the margin shrinks to half the room the caret leaves", 95, 90, 100, 8, 90},
           {"taller than the viewport", -20, 400, 320, 8, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frame::caret_delta(c.position, c.size, 0, c.extent, c.margin), c.delta);
  }
}

TEST(ExitMask, CachedMaskAnswersAsTheWalkDoes) {
  auto rt = pieces_runtime();
  // Node 0 has two branches, 1 with child 2 and 3 with child 4, so an exit in one branch must not
  // mark the other.
  set_tree(*rt, {-1, 0, 1, 0, 3});
  vorn_motion::scene::NodeInsert insert;
  for (uint64_t i = 1; i <= 5; ++i) {
    // The scene gets the same tree as the runtime: the parent's id is its index plus one. set_tree
    // must have run first, because the parent is read from there.
    insert.parent = i == 1 ? std::nullopt : std::optional<NodeId>(NodeId{uint64_t(*rt->tree.nodes[i - 1].parent + 1)});
    rt->motion.scene.insert_delayed(NodeId{i}, insert, false, 0);
  }
  rt->motion.scene.set_time(0);
  rt->motion.scene.frame();
  rt->motion.scene.remove(NodeId{2});  // node 1 leaves; its child 2 goes with it
  // Asked before build_exit_mask, so these answers come from the walk and can serve as the
  // reference for the mask.
  std::vector<bool> walk;
  for (size_t i = 0; i < rt->tree.nodes.size(); ++i) walk.push_back(rt->subtree_exiting(i));
  EXPECT_EQ(walk, (std::vector<bool>{false, true, true, false, false}));
  rt->build_exit_mask();
  EXPECT_EQ(rt->turn.exit_mask->exiting, walk);
  // After a commit the stale mask is not read.
  rt->turn.exit_mask->exiting.assign(5, true);
  // The new generation makes the mask stale. It was filled with true, so reading it would wrongly
  // report the root as exiting.
  ++rt->tree.generation;
  EXPECT_FALSE(rt->subtree_exiting(0));
}

TEST(ExitMask, DrewNothingFollowsDrawnDescendantsAndOpacity) {
  auto rt = pieces_runtime();
  set_tree(*rt, {-1, 0, 1, 0});
  rt->drawn.current = true;
  rt->drawn.drew = {0, 0, 1, 0};
  rt->drawn.opacity = {1, 0.001953125f, 1, 1};
  // A parent whose only drawn descendant is a grandchild counts as drawn; opacity 1/512 is not
  // below the threshold.
  EXPECT_EQ(rt->drew_nothing(), (std::vector<bool>{false, false, false, true}));
  // 1/1024 is below the threshold, so node 1 now counts as having drawn nothing although its child
  // drew. The root still counts as drawn through that grandchild.
  rt->drawn.opacity[1] = 0.0009765625f;
  EXPECT_EQ(rt->drew_nothing(), (std::vector<bool>{false, true, false, true}));
  // With three entries for four nodes the record no longer fits the tree, and the answer is empty
  // instead of a guess per node.
  rt->drawn.drew.pop_back();  // a commit since the last paint
  EXPECT_TRUE(rt->drew_nothing().empty());
}

TEST(PaintOrder, LayersPaintAboveTheirSiblings) {
  struct Case {
    const char* name;
    std::vector<int> parents;
    std::vector<uint64_t> launched;
    std::vector<size_t> modal;
    bool sticky_present;
    std::vector<size_t> order;
  };
  // Flights are given by id and modals by index, so flight 2 is node 1. An empty order stands for
  // plain document order, also when the computed order would equal it, as with a flying last leaf.
  // In the nested case nodes 0 and 4 come first, then node 1, then node 2 with its child 3, so a
  // nested flight is listed once, in its own turn.
  const std::vector<Case> cases{
      {"plain tree", {-1, 0, 0, 0}, {}, {}, false, {}},
      {"modal without sticky keeps document order", {-1, 0, 0}, {}, {1}, false, {}},
      {"modal with sticky goes last", {-1, 0, 0, 0}, {}, {1}, true, {0, 2, 3, 1}},
      {"a flying subtree goes after everything", {-1, 0, 1, 0}, {2}, {}, false, {0, 3, 1, 2}},
      {"nested flights paint in turn", {-1, 0, 1, 2, 0}, {2, 3}, {}, false, {0, 4, 1, 2, 3}},
      {"an unknown flight adds nothing", {-1, 0}, {99}, {}, false, {}},
      {"a flying last leaf changes nothing", {-1, 0, 0}, {3}, {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rt = pieces_runtime();
    set_tree(*rt, c.parents);
    for (const uint64_t id : c.launched) rt->flights.travel_rects.push_back({NodeId{id}, {}});
    for (const size_t i : c.modal) rt->tree.nodes[i].handlers.deref_mut().modal = el::ModalSpec{};
    rt->paint.sticky_present = c.sticky_present;
    rt->update_layer_paint_order();
    EXPECT_EQ(rt->paint.order, c.order);
  }
}

TEST(MotionOperations, LoopCatchUpPassesOnlyBeyondAThirtieth) {
  struct Case {
    const char* name;
    double now;
    float scale;
    double caught;
  };
  // The limit itself is still tolerated, so 1/30 catches up nothing. Beyond it the whole lag of
  // 0.05 is passed on, not just the part over the limit.
  for (const Case& c : std::vector<Case>{{"exactly a thirtieth", 1.0 / 30.0, 1, 0},
                                         {"beyond", 0.05, 1, 0.05},
                                         {"frozen time adds no lag", 5, 0, 0}}) {
    SCOPED_TRACE(c.name);
    motion::LoopClock clock;
    // The first measurement sets the starting point that the second one is compared with.
    clock.measure(0, 0, c.scale);
    EXPECT_DOUBLE_EQ(clock.measure(c.now, 0, c.scale), c.caught);
  }
  motion::LoopClock ahead;
  ahead.measure(0, 0, 1);
  // The loop is five seconds ahead here, yet the drift stops at -1/30, so a large lead cannot hide
  // a later lag.
  ahead.measure(0, 5, 1);
  EXPECT_DOUBLE_EQ(ahead.drift, -1.0 / 30.0);
}

TEST(MotionOperations, GrowthRunsWholeStepsAndCarriesTheRest) {
  struct Case {
    const char* name;
    float dt, carry;
    uint32_t run;
    float left;
  };
  // The second row shows 240 steps to a second, so 0.01 holds 2.4 steps: two run and about 0.0017
  // is carried. A pause of 5 is cut to one second of steps. A left of -1 means the exact carry is
  // not checked.
  for (const Case& c : std::vector<Case>{{"a hundredth", 0.01f, 0, 2, 0.01f - 2 * motion::kGrowthStep},
                                         {"a long pause runs one second", 5, 0, 240, -1},
                                         {"a negative step leaves no negative carry", -0.5f, 0.001f, 0, 0},
                                         {"NaN", std::nanf(""), 0, 0, 0}}) {
    SCOPED_TRACE(c.name);
    const motion::GrowthSteps steps = motion::growth_steps(c.dt, c.carry);
    EXPECT_EQ(steps.run, c.run);
    EXPECT_GE(steps.carry, 0.0f);
    if (c.left >= 0) {
      EXPECT_NEAR(steps.carry, c.left, 1e-7);
    }
  }
  // Input is held to the range 0 to 1 before the cubic curve 1 - (1 - t)³, which gives 1 - 0.125 =
  // 0.875 at one half. Without that, -1 would give -7.
  EXPECT_EQ(tracks::ease_out(-1), 0.0f);
  EXPECT_EQ(tracks::ease_out(0.5f), 0.875f);
  EXPECT_EQ(tracks::ease_out(2), 1.0f);
}

}  // namespace
}  // namespace vorn::runtime
