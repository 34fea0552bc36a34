// The paint pass's walk: scopes, node entry and placement, opacity and isolation, frame geometry,
// turns, the exit mask and on-screen flag, pinned glyph pages, and the pass through a real commit.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "vorn/src/view/el/sticky.h"
#include "vorn/src/engine/runtime/anchor.h"
#include "vorn/src/engine/runtime/paint/fades.h"
#include "vorn/src/engine/runtime/paint/frame_steps.h"
#include "vorn/src/engine/runtime/paint/pin.h"
#include "vorn/src/engine/runtime/paint/steps.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace {

using paint::NodeWork;
using paint::Pass;
using testing::Window;
using turn::Turn;

// Used in the sticky ranges for a side that sets no limit.
constexpr float kUnbounded = std::numeric_limits<float>::infinity();

// A hand-made node list: node i's parent is parents[i] (-1 for the root), ids i + 1.
void make_nodes(Runtime& rt, std::vector<int> parents) {
  // The tests call single steps of the pass without a commit, so the lists those steps index by
  // node are filled here. They must all be as long as the node list. Parents {-1, 0, 1} give a
  // chain of three nodes with ids 1, 2 and 3.
  rt.tree.nodes.clear();
  for (size_t i = 0; i < parents.size(); ++i) {
    types::Node n;
    if (parents[i] >= 0) n.parent = size_t(parents[i]);
    n.id = vorn_motion::props::NodeId{i + 1};
    rt.tree.nodes.push_back(std::move(n));
  }
  const size_t count = parents.size();
  rt.paint.inherited.assign(count, {});
  rt.paint.growth_shifts.assign(count, 0);
  // -1 stands for no override, because 0 is a real height that collapses the node.
  rt.paint.height_overrides.assign(count, -1);
  rt.drawn.boxes.assign(count, {});
  rt.drawn.scales.assign(count, 1);
  rt.drawn.drew.assign(count, 0);
  rt.drawn.opacity.assign(count, 0);
  rt.paint.sticky_offsets.assign(count, 0);
  // These are low and high pairs, the first four numbers for the vertical axis. Infinite ends
  // leave a sticky node where it is until a test narrows them.
  rt.paint.sticky_ranges.assign(count, {-kUnbounded, kUnbounded, -kUnbounded, kUnbounded, -kUnbounded, kUnbounded, -kUnbounded,
                                  kUnbounded});
  rt.paint.layered.assign(count, false);
}

// Stands in for the presented state a scene would supply. The anchor is the middle of the rect, so
// scaling happens about the centre. The result points into the node list, which must not be
// rebuilt while the work is in use.
NodeWork work_for(Runtime& rt, size_t i, vorn_motion::value::Rect rect = {}) {
  NodeWork w;
  w.position = w.index = i;
  w.node = &rt.tree.nodes[i];
  w.presented.rect = rect;
  w.presented.anchor = {rect.x + rect.width / 2, rect.y + rect.height / 2};
  return w;
}

// A drawing record that is neither the start nor the end of a layer; it reads as 0 in the lists
// from `kinds`.
render::Instance plain_record() {
  render::Instance r;
  r.params = {0, render::kind::ROUNDED, 0, 0};
  return r;
}

// Reduces a record list to its kinds in drawing order, so a test can compare structure alone: 8
// begins a layer, 9 ends one.
std::vector<float> kinds(const std::vector<render::Instance>& list) {
  std::vector<float> out;
  for (const auto& r : list) out.push_back(r.kind());
  return out;
}

// --- turns ----------------------------------------------------------------------------------

TEST(Turn, SingleTurnKeepsItsPivotAndNestedTurnsAdd) {
  const float a = 0.5f, b = 0.25f;
  std::vector<Turn> turns;
  const std::array<float, 4> rect{0, 0, 100, 40};
  const std::array<float, 2> pivot{50, 20};
  // The index passed in and the one returned count from 1, so 1 means turns[0] and 0 means no
  // turn.
  const auto [outer, i1] = turn::compose_turn(turns, 0, true, a, rect, pivot, turn::kOpenClip);
  ASSERT_TRUE(outer);
  EXPECT_EQ(i1, 1u);
  EXPECT_FLOAT_EQ(outer->linear[0], std::cos(a));
  EXPECT_FLOAT_EQ(outer->linear[1], -std::sin(a));
  // A box with no size is a single point, so its bounding box shows where that point lands. The
  // pivot has to stay at (50, 20).
  const auto centre = Turn::bbox(*outer, {50, 20, 50, 20});
  EXPECT_NEAR(centre[0], 50, 1e-4);
  EXPECT_NEAR(centre[1], 20, 1e-4);

  // A child turned by b about its own pivot: one more turn, rotation a + b, angle b, and the
  // child's pivot lands where the parent's turn alone puts it.
  const std::array<float, 2> child_pivot{80, 30};
  // Passing the outer index makes the new turn build on the outer one.
  const auto [inner, i2] = turn::compose_turn(turns, i1, true, b, {70, 25, 20, 10}, child_pivot, turn::kOpenClip);
  ASSERT_TRUE(inner);
  EXPECT_EQ(i2, 2u);
  EXPECT_EQ(turns.size(), 2u);
  // The matrix holds the whole rotation, 0.5 + 0.25 = 0.75, while `angle` keeps only the child's
  // own 0.25.
  EXPECT_NEAR(inner->linear[0], std::cos(a + b), 1e-6);
  EXPECT_NEAR(inner->linear[2], std::sin(a + b), 1e-6);
  EXPECT_FLOAT_EQ(inner->angle, b);
  // A turn about a point leaves that point alone, so the child's pivot must land in the same place
  // with or without the child's own turn.
  const auto via_inner = Turn::bbox(*inner, {80, 30, 80, 30});
  const auto via_outer = Turn::bbox(*outer, {80, 30, 80, 30});
  EXPECT_NEAR(via_inner[0], via_outer[0], 1e-4);
  EXPECT_NEAR(via_inner[1], via_outer[1], 1e-4);

  // A child that does not turn inherits the index and appends nothing.
  const auto [same, i3] = turn::compose_turn(turns, i2, false, 0, rect, pivot, turn::kOpenClip);
  EXPECT_EQ(i3, 2u);
  EXPECT_EQ(turns.size(), 2u);
  // The turn handed back is still the inherited one, with its own angle of 0.25.
  EXPECT_EQ(same->angle, b);
}

TEST(Turn, ScreenClipOfAndEmptyClipsStayEmpty) {
  // The states refer to this list by an index that starts at 1, so turn 1 is this single entry and
  // turn 7 lies past the end.
  std::vector<Turn> turns{Turn::about(0.3f, {10, 10})};
  turns[0].clip = {0, 0, 200, 100};
  std::vector<types::Inh> states(3);
  states[0].clip = {1, 2, 3, 4};          // no turn: its own clip
  states[1].turn = 1;                      // open clip inside a turn: the turn's clip
  states[2].turn = 7;                      // stale index: the untransformed clip
  states[2].clip = {5, 6, 7, 8};
  EXPECT_EQ(turn::screen_clip_of(0, states, turns), (turn::Bounds{1, 2, 3, 4}));
  EXPECT_EQ(turn::screen_clip_of(1, states, turns), (turn::Bounds{0, 0, 200, 100}));
  EXPECT_EQ(turn::screen_clip_of(2, states, turns), (turn::Bounds{5, 6, 7, 8}));
  // With no state to look at, either because none is given or because 9 is past the three states,
  // the answer is the open clip, so nothing is cut.
  EXPECT_EQ(turn::screen_clip_of(std::nullopt, states, turns), turn::kOpenClip);
  EXPECT_EQ(turn::screen_clip_of(9, states, turns), turn::kOpenClip);

  Turn empty = Turn::about(0.3f, {0, 0});
  // An empty clip is written with its edges crossed, here 50 to 10. Taking the bounds of its
  // turned corners would sort them into a clip 40 wide and bring hidden content back, so composing
  // must keep them crossed.
  empty.clip = {50, 0, 10, 10};  // x0 > x1
  const Turn after = Turn::after(empty, Turn::about(0.1f, {0, 0}));
  EXPECT_GT(after.clip[0], after.clip[2]);
}

TEST(Turn, RoundedClipOutsideTheClipOpensAPlainClipLayerFirst) {
  const struct {
    const char* name;
    turn::Bounds rounded;
    std::vector<float> kinds;
  } cases[] = {
      {"inside: the turned layer carries the radii", {10, 10, 50, 50}, {8}},
      {"sticking out: a clipping layer, then the turned one", {-10, 10, 50, 50}, {8, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<render::Instance> list;
    std::vector<paint::ScopeEntry> scopes;
    // The rounded clip is tested against the plain clip of 0 to 100. In the second case it starts
    // at -10, outside that clip, so one layer cannot stand for both and two are opened.
    turn::ClipState clip{{0, 0, 100, 100}, {}, turn::kOpenClip, types::Inh::RoundedClip{c.rounded, {4, 4, 4, 4}}};
    turn::open_turned_layer(list, scopes, 3, {0, 0, 100, 100}, 0.5f, {50, 50}, clip, 0);
    EXPECT_EQ(kinds(list), c.kinds);
    EXPECT_EQ(scopes.size(), c.kinds.size());
    // The turned layer comes last in both cases, and it carries the angle and the packed radii
    // whether or not a plain layer precedes it.
    EXPECT_EQ(list.back().border[1], 0.5f);
    EXPECT_NE(list.back().fade[3], 0u);  // rounded corners packed
    // The opened layers now do the clipping, so the state handed on is open again and the content
    // is not clipped a second time.
    EXPECT_EQ(clip.clip, turn::kOpenClip);
    EXPECT_FALSE(clip.rounded);
  }
}

// --- layer scopes -------------------------------------------------------------------------------

// 0 root; 1 and 4 its children; 2 under 1; 3 under 2.
struct ScopeFixture {
  std::unique_ptr<ModelRuntime<int>> rt = ModelRuntime<int>::make(0, nullptr, false, 400, 300, 2);
  Pass pass;
  // Leaves the scopes of nodes 1 and 2 open, outer first, as if the walk had just drawn inside
  // node 2.
  ScopeFixture() {
    make_nodes(*rt, {-1, 0, 1, 2, 0});
    pass.s = 2;
    // Scopes of 1 and 2, each around two records so that closing appends an end record.
    for (size_t owner : {1u, 2u}) {
      paint::open_scope(*rt, pass, owner, render::Instance::begin_layer({0, 0, 10, 10}, render::UNCLIPPED, {0.5f}));
      rt->output.instances.push_back(plain_record());
      rt->output.instances.push_back(plain_record());
    }
  }
  void enter(size_t i) {
    // Entering a node is what closes scopes: the step compares the new node with the owners of the
    // open ones.
    NodeWork w = work_for(*rt, i);
    paint::close_left_scopes(*rt, pass, w);
  }
};

TEST(LayerScopes, CloseInnermostFirstWhenTheWalkLeavesTheirSubtrees) {
  const struct {
    const char* name;
    size_t node;
    bool travelling, raised;
    size_t open_after;
  } cases[] = {
      {"a descendant stays inside both", 3, false, false, 2},
      {"the sibling of the opener closes both", 4, false, false, 0},
      {"a travelling descendant closes all", 3, true, false, 0},
      {"a raised descendant closes all", 3, false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopeFixture f;
    // Travelling is looked up by node id, while the raised mark below is kept by node index.
    if (c.travelling) f.rt->flights.travel_rects.push_back({f.rt->tree.nodes[c.node].id, {}});
    f.rt->paint.layered[c.node] = c.raised;
    f.enter(c.node);
    EXPECT_EQ(f.pass.scopes.size(), c.open_after);
    const size_t ends = 2 - c.open_after;
    // The fixture's own records come first, then one end record for each scope closed. Entering
    // node 4 closes both, so two 9s follow; entering node 3 plainly adds none.
    std::vector<float> want{8, 0, 0, 8, 0, 0};
    for (size_t k = 0; k < ends; ++k) want.push_back(9);
    EXPECT_EQ(kinds(f.rt->output.instances), want);
  }
}

TEST(LayerScopes, RaisedNodeReopensItsAncestorsTurnAndRoundedClip) {
  ScopeFixture f;
  auto& rt = *f.rt;
  // Closing appends end records, so the list is cleared after it. What remains later is only what
  // the reopening adds.
  paint::close_all(rt, f.pass);
  rt.output.instances.clear();
  // Node 1 is turned (turn 1) and clips its content with radius 6; node 2 draws inside the turn.
  rt.paint.turns.push_back(Turn::about(0.4f, {20, 20}));
  rt.paint.turns[0].rect = {0, 0, 40, 40};
  rt.paint.inherited[1].turn = 1;
  rt.paint.inherited[2].turn = 1;
  rt.paint.inherited[1].scale = 1;
  rt.tree.nodes[1].visual.cold.deref_mut().clip_radius = 6.0f;
  // The list of turned boxes has one entry for each node, so it is sized before node 1's entry is
  // written.
  rt.paint.turned_rects.assign(rt.tree.nodes.size(), {});
  // This box is in points. At two pixels per point it becomes the 0 to 40 clip expected below.
  rt.paint.turned_rects[1].rect = {0, 0, 20, 20};
  // Node 3 is drawn out of its place, so the layers of its ancestors must be opened again around
  // it. Node 2 hands on the same turn as node 1 and adds no layer, which is why node 1 owns both
  // scopes.
  paint::reopen_for_raised(rt, f.pass, 3);
  ASSERT_EQ(kinds(rt.output.instances), (std::vector<float>{8, 8}));
  EXPECT_FLOAT_EQ(rt.output.instances[0].border[1], 0.4f);  // the turned layer, reopened
  EXPECT_EQ(rt.output.instances[1].rect, (render::Vec4{0, 0, 40, 40}));  // the clip, in device pixels
  EXPECT_NE(rt.output.instances[1].fade[3], 0u);
  ASSERT_EQ(f.pass.scopes.size(), 2u);
  EXPECT_EQ(f.pass.scopes[0].owner, 1u);
  EXPECT_EQ(f.pass.scopes[1].owner, 1u);
}

// --- node entry ---------------------------------------------------------------------------------

// 0 a vertical scroll viewport, 1 its content, 2 a sticky node in the content.
struct StickyFixture {
  std::unique_ptr<ModelRuntime<int>> rt = ModelRuntime<int>::make(0, nullptr, false, 400, 300, 2);
  Pass pass;
  // Edge 0 pins to the top of the viewport and edge 1 to the bottom. The inner range is the
  // stretch of content the pinned node may not leave.
  StickyFixture(uint8_t edge, float inner_y0, float inner_y1) {
    make_nodes(*rt, {-1, 0, 1});
    rt->tree.nodes[0].cold.deref_mut().scroll = 0;
    // The entry step is called on its own, so both sticky flags are set by hand, one on the
    // runtime and one on the pass.
    rt->paint.sticky_present = true;
    pass.sticky = true;
    pass.s = 2;
    // The content's ranges: the viewport spans 100 to 400; the content's inner range is given.
    rt->paint.sticky_ranges[1] = {100, 400, inner_y0, inner_y1, -kUnbounded, kUnbounded, -kUnbounded, kUnbounded};
    rt->tree.nodes[2].cold.deref_mut().sticky = el::sticky::pinned({.inset = 0, .edge = edge});
  }
  // Only the vertical place and the height vary; the offset comes from them and the ranges of the
  // content, node 1.
  NodeWork enter(float y, float h) {
    NodeWork w = work_for(*rt, 2, {0, y, 50, h});
    paint::enter_node(*rt, pass, w);
    return w;
  }
};

TEST(NodeEntry, StickyOffsets) {
  // The viewport runs from 100 to 400. A header at 70 needs 100 - 70 = 30, but an inner bottom of
  // 105 leaves only 105 - 90 = 15. A footer ending at 440 needs 400 - 440 = -40. A top edge only
  // pushes down and a bottom edge only lifts, so a node already inside gets 0.
  const struct {
    const char* name;
    uint8_t edge;
    float inner_y1, y, h;
    float offset;
  } cases[] = {
      {"a top header 30 above the viewport's top", 0, 1000, 70, 20, 30},
      {"... held back by the content's inner bottom", 0, 105, 70, 20, 15},
      {"a header inside the viewport", 0, 1000, 150, 20, 0},
      {"a bottom footer inside the viewport is never pushed down", 1, 1000, 200, 20, 0},
      {"a bottom footer below the viewport", 1, 1000, 420, 20, -40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StickyFixture f(c.edge, -kUnbounded, c.inner_y1);
    const NodeWork w = f.enter(c.y, c.h);
    // The same offset is stored for the node and added to both the flight offset and the snap
    // offset.
    EXPECT_FLOAT_EQ(f.rt->paint.sticky_offsets[2], c.offset);
    EXPECT_FLOAT_EQ(w.inh.flight_offset[1], c.offset);
    EXPECT_FLOAT_EQ(w.inh.snap_offset[1], c.offset);
  }
}

// Sides are numbered from 0 at the left, then 1 at the top and 3 at the bottom, so the two edges
// map to sides 1 and 3.
TEST(NodeEntry, StickyFadesAskForTheSideOfTheStickyEdge) {
  const struct {
    uint8_t edge, side;
  } cases[] = {{0, 1}, {1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.edge));
    StickyFixture f(c.edge, -kUnbounded, 1000);
    std::vector<uint8_t> asked;
    // The fade is registered under the id of the viewport, not of the sticky node.
    f.rt->paint.scroll_edge_fades[f.rt->tree.nodes[0].id] = 8;
    // The callback notes which side it was asked about, then returns a fade width of 16 and the
    // place 200 where the fade starts.
    f.rt->paint.sticky_fade = [&](size_t, size_t viewport, uint8_t side, uint8_t) {
      EXPECT_EQ(viewport, 0u);
      asked.push_back(side);
      return std::array<float, 2>{16, 200};
    };
    const NodeWork w = f.enter(150, 20);
    // One entry asks twice for the same side, so the side is listed two times.
    EXPECT_EQ(asked, (std::vector<uint8_t>{c.side, c.side}));
    EXPECT_EQ(w.inh.screen_fades[c.side], 16);
    EXPECT_EQ(w.inh.fade_rect[c.side], 200);
    EXPECT_EQ(w.inh.fades[0], 0);  // the left edge keeps no fade
  }
}

TEST(NodeEntry, ChildrenStartFromTheirParentsStateAndAGrowthShift) {
  auto rt = ModelRuntime<int>::make(0, nullptr, false, 400, 300, 1);
  make_nodes(*rt, {-1, 0});
  // The parent's entry holds what it hands to its children, so filling it stands in for having
  // painted the parent.
  rt->paint.inherited[0].flight_offset = {3, 4};
  rt->paint.inherited[0].scale = 2;
  rt->paint.growth_shifts[1] = 10;
  Pass pass;
  NodeWork w = work_for(*rt, 1);
  paint::enter_node(*rt, pass, w);
  // The shift of 10 is added to the inherited 4 without being multiplied by the scale of 2. The
  // snap offset starts at 0, so it holds the shift alone.
  EXPECT_EQ(w.inh.flight_offset, (std::array<float, 2>{3, 14}));
  EXPECT_EQ(w.inh.snap_offset, (std::array<float, 2>{0, 10}));
  EXPECT_EQ(w.inh.scale, 2);
}

TEST(NodeEntry, PopoverSitsBesideItsTargetAndZoomsAboutTheFacingEdge) {
  // 0 root, 1 a card zoomed by z, 2 a button in it, 3 a popover below the button, start-aligned.
  for (const float z : {1.0f, 0.5f}) {
    SCOPED_TRACE(z);
    auto rt = ModelRuntime<int>::make(0, nullptr, false, 400, 300, 1);
    make_nodes(*rt, {-1, 0, 1, 0});
    rt->tree.nodes[1].zoom = z;
    // The popover names its target by this key.
    rt->tree.nodes[2].key = "btn";
    rt->tree.nodes[3].cold.deref_mut().anchor = el::anchor::Anchor{"btn", 4, {0, 0, anchor::kStart, anchor::kBelow}};
    // Drawn boxes are x, y, width and height, so this one spans (100, 50) to (160, 70), the edges
    // passed to `anchor_position` below.
    rt->drawn.boxes[2] = {100, 50, 60, 20};
    Pass pass;
    pass.window = {400, 300};
    NodeWork w = work_for(*rt, 3, {0, 0, 80, 40});
    paint::enter_node(*rt, pass, w);

    // The gap to the target shrinks with the zoom, as does the size: at 0.5 the 80 by 40 popover
    // is placed as 40 by 20.
    const el::anchor::Anchor spec = z != 1 ? anchor::zoomed_gap(*anchor::anchor_of(rt->tree.nodes[3]), z)
                                           : *anchor::anchor_of(rt->tree.nodes[3]);
    const auto [px, py] = anchor::anchor_position(spec, {100, 50, 160, 70}, 80 * z, 40 * z, 400, 300);
    // The popover hangs under the root, not under the card, so this scale can come only from its
    // target's ancestors.
    EXPECT_EQ(w.inh.scale, z);
    if (z == 1) {
      // Without a zoom the popover is simply moved into place and needs no pivot, so the origin
      // stays at 0.
      EXPECT_EQ(w.inh.flight_offset, (std::array<float, 2>{px, py}));
      EXPECT_EQ(w.inh.origin, (std::array<float, 2>{0, 0}));
    } else {
      // The button is above: the pivot is the popover's top edge at its start.
      EXPECT_EQ(w.inh.origin, (std::array<float, 2>{px, py}));
      EXPECT_EQ(w.inh.mapped_origin, w.inh.origin);
      EXPECT_EQ(w.inh.flight_offset, (std::array<float, 2>{px, py}));
    }
  }
}

// --- opacity and isolation ------------------------------------------------------------------------

TEST(NodeOpacity, GroupHoverLoopsAndIsolation) {
  // A pair is blended by the hover value and multiplies the presented opacity: 0.2 + 0.8 · 0.5 =
  // 0.6, and 0.5 · 0.6 = 0.3. A half-transparent node with children isolates because children
  // faded one by one would show through each other where they overlap.
  const struct {
    const char* name;
    float presented, inherited;
    std::optional<std::array<float, 2>> pair;
    float hover;
    bool has_child, blur;
    float node_opacity;
    bool visible, isolate;
  } cases[] = {
      {"group-hover pair at half hover", 0.5f, 1, std::array<float, 2>{0.2f, 1.0f}, 0.5f, false, false, 0.3f, true, false},
      {"no pair keeps the presented opacity", 0.7f, 1, std::nullopt, 0.5f, false, false, 0.7f, true, false},
      {"opaque with children", 1, 1, std::nullopt, 0, true, false, 1, true, false},
      {"half with children isolates", 0.5f, 1, std::nullopt, 0, true, false, 0.5f, true, true},
      {"half without children or shape", 0.5f, 1, std::nullopt, 0, false, false, 0.5f, true, false},
      {"blurred isolates", 1, 1, std::nullopt, 0, false, true, 1, true, true},
      {"effective 0.001 is invisible", 0.001f, 1, std::nullopt, 0, true, false, 0.001f, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rt = ModelRuntime<int>::make(0, nullptr, false, 400, 300, 1);
    make_nodes(*rt, c.has_child ? std::vector<int>{-1, 0} : std::vector<int>{-1});
    if (c.pair) rt->tree.nodes[0].visual.cold.deref_mut().pair = *c.pair;
    Pass pass;
    pass.n = rt->tree.nodes.size();
    NodeWork w = work_for(*rt, 0);
    w.presented.opacity = c.presented;
    w.presented.blur = c.blur ? 2 : 0;
    w.inh.opacity = c.inherited;
    w.inh.hover = c.hover;
    paint::settle_opacity(*rt, pass, w);
    EXPECT_NEAR(w.node_opacity, c.node_opacity, 1e-6);
    EXPECT_EQ(w.visible, c.visible);
    EXPECT_EQ(w.isolate, c.isolate);
    // The drawn record takes the effective opacity even when the node turns out invisible.
    EXPECT_EQ(rt->drawn.opacity[0], w.effective_opacity);
  }
}

// --- frame geometry ---------------------------------------------------------------------------

TEST(FrameGeometry, NestedScalesComposeAboutTheirOrigins) {
  auto rt = ModelRuntime<int>::make(0, nullptr, false, 400, 300, 1);
  make_nodes(*rt, {-1, 0});
  // Entries 6 and 7 of the layout result are the laid-out width and height, here equal to the
  // presented rect.
  rt->tree.nodes[0].layout_result[6] = rt->tree.nodes[0].layout_result[7] = 100;
  rt->tree.nodes[1].layout_result[6] = rt->tree.nodes[1].layout_result[7] = 20;
  Pass pass;
  pass.window = pass.window_px = {400, 300};

  NodeWork parent = work_for(*rt, 0, {0, 0, 100, 100});
  // Only the x scale is set, yet the frame grows on both axes. Around the centre 50, the edges 0
  // and 100 move to -50 and 150.
  parent.presented.scale_x = 2;
  paint::scale_and_frame(*rt, pass, parent);
  EXPECT_TRUE(parent.scaling);
  EXPECT_EQ(parent.layer_scale, 2);
  // The top-left corner maps to centre − (centre − corner) · 2.
  EXPECT_EQ(parent.drawn, (paint::Bounds{-50, -50, 150, 150}));

  NodeWork child = work_for(*rt, 1, {20, 20, 20, 20});
  child.presented.scale_x = 0.5f;
  // These three values are all the child needs from its parent: the scale so far, the point it
  // acts about and where that point was drawn.
  child.inh.scale = parent.layer_scale;
  child.inh.origin = parent.hand_origin;
  child.inh.mapped_origin = parent.hand_mapped;
  paint::scale_and_frame(*rt, pass, child);
  // The scales multiply, 2 · 0.5 = 1, so the child keeps its size of 20. Its centre still moves
  // with the parent, from 30 to 10, giving the box 0 to 20.
  EXPECT_EQ(child.layer_scale, 1);
  // F = the child's centre mapped through the parent: (30 − 50) · 2 + 50.
  EXPECT_EQ(child.hand_mapped, (std::array<float, 2>{10, 10}));
  EXPECT_EQ(child.drawn, (paint::Bounds{0, 0, 20, 20}));
}

TEST(FrameGeometry, WidthsWithinAThirtySecondOfAPixelTakeTheLaidOutWidth) {
  // 1/64 is about 0.016 and falls under the limit of 1/32, about 0.031; 1/16 is about 0.063 and
  // stays over it.
  const struct {
    const char* name;
    float width, drawn_width;
  } cases[] = {
      {"1/64 px wider: the laid-out width", 100 + 1.0f / 64, 100},
      {"1/16 px wider: kept", 100 + 1.0f / 16, 100 + 1.0f / 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rt = ModelRuntime<int>::make(0, nullptr, false, 400, 300, 1);
    make_nodes(*rt, {-1});
    rt->tree.nodes[0].layout_result[6] = 100;
    rt->tree.nodes[0].layout_result[7] = 10;
    Pass pass;
    NodeWork w = work_for(*rt, 0, {0, 0, c.width, 10});
    paint::scale_and_frame(*rt, pass, w);
    EXPECT_FALSE(w.scaling);
    EXPECT_EQ(w.drawn[2] - w.drawn[0], c.drawn_width);
  }
}

TEST(FrameGeometry, HeightOverrideCollapsesTheFrame) {
  auto rt = ModelRuntime<int>::make(0, nullptr, false, 400, 300, 1);
  make_nodes(*rt, {-1});
  Pass pass;
  // An override of 0 must count as a height: the bottom edge becomes 5 + 0 = 5. With -1 the
  // presented height stays and the bottom is 5 + 10 = 15.
  for (const float over : {0.0f, -1.0f}) {
    rt->paint.height_overrides[0] = over;
    NodeWork w = work_for(*rt, 0, {0, 5, 10, 10});
    paint::scale_and_frame(*rt, pass, w);
    EXPECT_EQ(w.frame[3], over == 0 ? 5 : 15);
  }
}

TEST(FrameGeometry, ScaleWatchKeepsFramesComingForATenthOfASecond) {
  const struct {
    const char* name;
    bool instant;
    double later;  // seconds after the change
    bool recent;
    uint8_t motion;
  } cases[] = {
      {"the frame of the change", false, 0, true, 2},
      {"0.05 s later", false, 0.05, true, 2},
      {"0.1 s later the inherited mode is back", false, 0.1, false, 0},
      {"an instant frame takes the value quietly", true, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rt = ModelRuntime<int>::make(0, nullptr, false, 400, 300, 1);
    make_nodes(*rt, {-1});
    Pass pass;
    // The watch stores times from this clock, so the test sets the clock itself instead of
    // waiting.
    pass.motion_clock = 1;
    // The watch starts with the first frame the node is scaled; a change after that is recent.
    rt->tree.nodes[0].zoom = 1.2f;
    NodeWork first = work_for(*rt, 0, {0, 0, 10, 10});
    paint::scale_and_frame(*rt, pass, first);
    EXPECT_FALSE(first.recent);
    // The change from 1.2 to 1.3 is what the watch has to notice. It happens at clock 1, and the
    // cases count from there.
    rt->tree.nodes[0].zoom = 1.3f;
    // Instant applies only to the frame of the change. It is cleared afterwards, so the frame
    // checked below sees only what the watch remembered.
    rt->paint.instant_frame = c.instant;
    paint::scale_and_frame(*rt, pass, first);
    rt->paint.instant_frame = false;
    // The frame of the change may have asked for a repaint already; clearing the request makes the
    // check below speak for the last frame alone.
    rt->paint.repaint_request = false;
    pass.motion_clock = 1 + c.later;
    NodeWork w = work_for(*rt, 0, {0, 0, 10, 10});
    paint::scale_and_frame(*rt, pass, w);
    EXPECT_EQ(w.recent, c.recent);
    EXPECT_EQ(rt->paint.repaint_request, c.recent);
    // While the change is recent the node uses scale motion 2; afterwards it returns to the 0 it
    // inherited.
    EXPECT_EQ(w.scale_motion, c.motion);
  }
}

TEST(HandDown, ChildrenOfPlainAndTurnedNodes) {
  auto rt = ModelRuntime<int>::make(0, nullptr, false, 400, 300, 2);
  make_nodes(*rt, {-1, 0});
  Pass pass;
  pass.s = 2;
  NodeWork w = work_for(*rt, 0, {0, 0, 10, 10});
  w.inh.flight_offset = {3, 4};
  // The step gets both the state the node received and the state it worked out; here they are the
  // same.
  w.received = w.inh;
  w.clip.clip = {0, 0, 100, 100};
  // This is in device pixels. At scale 2 it becomes the box from (1, 2) to (11, 22) in points that
  // is checked at the end.
  w.snapped = {2, 4, 22, 44};
  w.effective_opacity = 0.5f;
  // The result goes into the node's own entry of the inherited list, which `enter_node` reads when
  // a child is entered.
  paint::hand_down(*rt, pass, w);
  const types::Inh& plain = rt->paint.inherited[0];
  EXPECT_EQ(plain.flight_offset, (std::array<float, 2>{3, 4}));
  EXPECT_EQ(plain.screen_clip, (types::Inh::Bounds{0, 0, 100, 100}));
  EXPECT_EQ(plain.opacity, 0.5f);
  EXPECT_FALSE(plain.snap_off);
  EXPECT_FALSE(plain.glide_context);  // paints no box
  // The list of turned boxes stays empty until some node is turned; the second call then sizes it
  // for both nodes.
  EXPECT_TRUE(rt->paint.turned_rects.empty());

  // The same work is handed down again, now turned, and overwrites the entry. Content inside a
  // turn does not snap, as device pixels no longer line up with its edges.
  w.turn_index = 1;
  paint::hand_down(*rt, pass, w);
  EXPECT_TRUE(rt->paint.inherited[0].snap_off);
  EXPECT_EQ(rt->paint.inherited[0].turn, 1u);
  ASSERT_EQ(rt->paint.turned_rects.size(), 2u);
  EXPECT_EQ(rt->paint.turned_rects[0].rect, (turn::Bounds{1, 2, 11, 22}));  // its box in points
}

// --- exit mask and on-screen flag ------------------------------------------------------------------

TEST(ExitMask, InsetsNarrowTheClipAndFeathersBecomeFades) {
  const struct {
    const char* name;
    float clip_x0;
    float clip_after;
  } cases[] = {
      {"the clip started further left", 0, 120},
      {"the clip already starts further right", 130, 130},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vorn_motion::scene::Mask mask;
    mask.insets[0] = 10;
    mask.feathers[0] = 4;
    turn::ClipState clip{{c.clip_x0, 0, 1000, 1000}, {}, turn::kOpenClip, std::nullopt};
    // At two pixels per point the inset of 10 moves the left edge to 100 + 20 = 120 and the
    // feather of 4 becomes a fade 8 wide. A clip already at 130 is not widened back to 120, but
    // the fade still starts at 120.
    paint::mask_clip(mask, 1, 2, {100, 0, 300, 100}, clip);
    EXPECT_EQ(clip.clip[0], c.clip_after);
    EXPECT_EQ(clip.fades[0], 8);
    EXPECT_EQ(clip.fade_rect[0], 120);
  }
  // A narrower fade replaces a wider one only when it starts at least the old width inside.
  std::array<float, 4> fades{10, 0, 0, 0}, rect{100, 0, 0, 0};
  // The old fade covers 100 to 110. A new one at 105 starts inside it and is dropped; one at 110
  // starts where the old one ends and takes its place.
  paint::merge_fade(fades, rect, 0, 4, 105);
  EXPECT_EQ(fades[0], 10);
  paint::merge_fade(fades, rect, 0, 4, 110);
  EXPECT_EQ(fades[0], 4);
}

TEST(ExitMask, OnScreenMarginCoversBlurReach) {
  // Blur 10 pt at pixel scale 2: 3 · 2 · 10 + 2 = 62 device pixels.
  const struct {
    float right;
    bool on;
  } cases[] = {{-62, true}, {-62.5f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.right);
    auto rt = ModelRuntime<int>::make(0, nullptr, false, 400, 300, 2);
    make_nodes(*rt, {-1});
    Pass pass;
    pass.s = 2;
    pass.window_px = {800, 600};
    NodeWork w = work_for(*rt, 0);
    // The overflow is the blur's reach in device pixels, 60. The step adds 2 for the margin of 62.
    w.paint_overflow = 3 * 2 * 10;
    // The box lies left of the window. With its right edge at -62 the margin just reaches 0, which
    // still counts as on screen; at -62.5 it falls short by half a pixel.
    w.screen_box = {c.right - 50, 10, c.right, 60};
    w.snapped = w.screen_box;
    paint::apply_exit_mask(*rt, pass, w);
    EXPECT_EQ(w.on_screen_margin, 62);
    EXPECT_EQ(rt->drawn.drew[0], c.on ? 1 : 0);
  }
}

// --- pinned glyph pages ---------------------------------------------------------------------------

TEST(PinnedPages, PagesFromThirtyOneShareTheLastBit) {
  // The page comes as a float and must be brought into 0 to 31 before the shift: converting NaN or
  // 1e10 to an integer, or shifting 32 bits by 40, is undefined. Negative pages and NaN go to the
  // first bit.
  const struct {
    float page;
    uint32_t bit;
  } cases[] = {{0, 1u}, {5, 1u << 5}, {31, 1u << 31}, {40, 1u << 31}, {-3, 1u}, {std::nanf(""), 1u}, {1e10f, 1u << 31}};
  for (const auto& c : cases) EXPECT_EQ(paint::pin_bit(c.page), c.bit) << c.page;
}

// --- walk order -------------------------------------------------------------------------------

TEST(WalkOrder, FollowedWhenAParentOpeningALayerDirectlyPrecedesItsChild) {
  // 0 root; 1 a clipping card with child 2; 3 a plain sibling.
  Window w(400, 300, 1);
  *w.view = [](cx::Cx&) {
    return el::group().child(el::group().key("a").clip_rounded(6).child(el::group().key("b").h(4))).child(el::group().key("c").h(4));
  };
  w.rt->commit(w.rt->transaction());
  // The orders below use these indices: 0 the root, 1 the card, 2 its child and 3 the sibling.
  ASSERT_EQ(w.rt->tree.nodes.size(), 4u);
  const struct {
    const char* name;
    std::vector<size_t> order;
    bool sticky;
    bool follows;
  } cases[] = {
      {"the card precedes its child", {0, 3, 1, 2}, false, true},
      {"no opening parent before its child", {0, 1, 3, 2}, false, false},
      {"... but with sticky nodes any order is followed", {0, 1, 3, 2}, true, true},
      {"an empty order is document order", {}, true, false},
  };
  // In {0, 3, 1, 2} the card is directly followed by its child, so its layer can open around it.
  // In {0, 1, 3, 2} the sibling comes between them, and only sticky nodes make the pass follow
  // that order.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w.rt->paint.order = c.order;
    Pass pass;
    pass.sticky = c.sticky;
    EXPECT_EQ(paint::follows_paint_order(*w.rt, pass), c.follows);
  }
}

// --- the pass through a real commit ------------------------------------------------------------------

TEST(PaintPass, ARuntimeWithoutNodesEmptiesEverything) {
  auto rt = ModelRuntime<int>::make(0, nullptr, false, 400, 300, 2);
  // A record and a box are left over on purpose. With nothing committed the build must drop them,
  // return false and still mark the drawn state as current.
  rt->output.instances.push_back(plain_record());
  rt->drawn.boxes.push_back({1, 2, 3, 4});
  EXPECT_FALSE(rt->build());
  EXPECT_TRUE(rt->output.instances.empty());
  EXPECT_TRUE(rt->drawn.boxes.empty());
  EXPECT_TRUE(rt->paint.inherited.empty());
  EXPECT_TRUE(rt->drawn.current);
}

TEST(PaintPass, FillsTheLastPaintRecordOfACommittedView) {
  Window w(400, 300, 2);
  *w.view = [](cx::Cx&) {
    el::El card = el::group().key("card").w(100).h(40);
    card.visual.fill = {1, 0, 0, 1};
    el::El gone = el::group().key("gone").w(10).h(10);
    gone.visual.opacity = 0;
    return el::group().child(std::move(card)).child(std::move(gone));
  };
  w.rt->commit(w.rt->transaction());
  // The scene runs a frame between the commit and the build, so the build paints values the scene
  // has already presented.
  w.rt->motion.scene.frame();
  w.rt->build();
  const auto& rt = *w.rt;
  ASSERT_EQ(rt.tree.nodes.size(), 3u);
  EXPECT_TRUE(rt.drawn.current);
  // Boxes are recorded in points, while the record below is in device pixels, so 100 by 40 becomes
  // 200 by 80.
  EXPECT_EQ(rt.drawn.boxes[1], (std::array<float, 4>{0, 0, 100, 40}));
  // The flag is 1 for the fully transparent node too: it says the node is placed on screen, not
  // that it left a record.
  EXPECT_EQ(rt.drawn.drew, (std::vector<uint8_t>{1, 1, 1}));
  EXPECT_EQ(rt.drawn.opacity[1], 1);
  // Only the card has a fill and shows, so it is the only one of three nodes to add a record.
  ASSERT_EQ(rt.output.instances.size(), 1u);
  EXPECT_EQ(rt.output.instances[0].rect, (render::Vec4{0, 0, 200, 80}));
  EXPECT_EQ(rt.paint.painted_ids.size(), 3u);
  EXPECT_TRUE(rt.paint.built_since_commit);
}

TEST(PaintPass, ScaleWatchEntriesLeaveWithTheirNodes) {
  Window w(400, 300, 1);
  // The view captures this by reference, so changing it takes effect at the next commit.
  bool with_card = true;
  *w.view = [&](cx::Cx&) {
    el::El root = el::group();
    if (with_card) {
      el::El card = el::group().key("card").w(100).h(40);
      // The watch begins with a node's first scaled frame, so the card needs a zoom to get an
      // entry at all.
      card.rare.deref_mut().zoom = 1.2f;
      root = std::move(root).child(std::move(card));
    }
    return root;
  };
  w.rt->commit(w.rt->transaction());
  w.rt->motion.scene.frame();
  w.rt->build();
  // The id is copied now because the node will be gone when the maps are checked.
  const auto id = w.rt->tree.nodes.at(1).id;
  ASSERT_TRUE(w.rt->paint.scale_watch.contains(id));
  with_card = false;
  w.rt->commit(w.rt->transaction());
  // The card leaves with an exit and is painted until that ends; then it is pruned.
  for (int i = 0; i < 8 && w.rt->tree.node_index.contains(id); ++i) w.rt->frame(0.25);
  // If the exit had not ended within the eight frames, the entries could rightly still be there,
  // so the test stops here rather than blame the pruning.
  ASSERT_FALSE(w.rt->tree.node_index.contains(id));
  // Both maps are keyed by node id and outlive the node list, so entries that were not pruned
  // would pile up as nodes come and go.
  EXPECT_FALSE(w.rt->paint.scale_watch.contains(id));
  EXPECT_FALSE(w.rt->paint.snap_states.contains(id));
}

}  // namespace
}  // namespace vorn::runtime
