// Scroll keeps and reveals followed against the frame just painted.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/scroll/sticky.h"
#include "vorn/tests/engine/runtime/bare_text.h"

namespace vorn::runtime {
namespace {

using vorn_motion::props::NodeId;
// Nothing is laid out or painted here: a tree of two nodes is built by hand, and the boxes and
// scales a frame would have drawn are written in directly. A keep remembers how far below its
// container's top a row was held, and follow_keeps compares that with the drawn box and corrects
// the scroll offset. Reveals go through the same call but aim at the place wanted_offset gives.
// The other two calls decide when keeps and reveals end, so the tests read both the scroll state
// and the lists that remain.
constexpr double kNaNRange = std::numeric_limits<double>::quiet_NaN();

struct KeepsModel {};

// A scroll container ("list", drawn at the window's top, 200 high) holding one row ("list/row").
struct Scrolled {
  std::unique_ptr<ModelRuntime<KeepsModel>> owned =
      ModelRuntime<KeepsModel>::with_text({}, nullptr, false, test::bare_text(), 400, 300, 1);
  // Bound to the runtime held by the member above, so the two must stay in this order: members are
  // initialised as declared.
  Runtime& rt = *owned;

  // The release test for a container stuck to its end passes 1; the other tests keep 0.
  explicit Scrolled(uint8_t mode = 0) {
    rt.tree.nodes.clear();
    for (size_t i = 0; i < 2; ++i) {
      types::Node node;
      node.id = NodeId{i + 1};
      node.path = i == 0 ? "list" : "list/row";
      node.key = i == 0 ? "list" : "row";
      if (i == 0) node.cold.deref_mut().scroll = mode;
      if (i == 1) node.parent = 0;
      // Keeps name nodes by path and scroll states go by id, so both tables must agree with the
      // position in the list. The container is id 1 at index 0, the row id 2 at index 1.
      rt.tree.node_index[node.id] = i;
      rt.tree.node_ids[node.path] = node.id;
      rt.tree.nodes.push_back(std::move(node));
    }
    rt.drawn.current = true;
    // Boxes and scales run parallel to the nodes: the row is drawn 50 below the container's top
    // and is 20 high.
    rt.drawn.boxes = {{0, 0, 400, 200}, {0, 50, 400, 20}};
    rt.drawn.scales = {1, 1};
    rt.scrolling.states[NodeId{1}].offset_y = 100;
    rt.scrolling.states[NodeId{1}].max_y = 1000;
  }

  types::ScrollState& scroll() { return rt.scrolling.states[NodeId{1}]; }
  // The container's top is at 0, so a held offset of 50 matches the row's drawn top and asks for
  // no movement until a test changes the box.
  void keep_row_at(float offset) { rt.flights.keeps.push_back({.node_path = "list/row", .viewport_path = "list", .held_offset = offset}); }
};

TEST(Keeps, AKeptRowHoldsItsPlaceWhenContentAboveChanges) {
  struct Case {
    const char* what;
    float drawn_top, scale;
    double range;
    double offset;
    bool moved;
  };
  // The new offset is 100 plus the drift divided by the container's scale: a row held at 50 and
  // drawn at 80 gives 130, or 115 at scale 2. A drift of 0.01 is below 1/64, about 0.0156, and
  // leaves everything alone.
  const Case cases[] = {
      {"30 pt of rows inserted above", 80, 1, 1000, 130, true},
      {"the same in a container drawn at twice the size", 80, 2, 1000, 115, true},
      {"drift below 1/64 pt is ignored", 50.01f, 1, 1000, 100, false},
      {"clamped to the range", 80, 1, 110, 110, true},
      {"a negative range keeps the offset at 0", 80, 1, -5, 0, true},
      {"a NaN range counts as 0", 80, 1, kNaNRange, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scrolled s;
    s.keep_row_at(50);
    s.rt.drawn.boxes[1][1] = c.drawn_top;
    s.rt.drawn.scales[0] = c.scale;
    s.scroll().max_y = c.range;
    // A velocity of 0 still counts as a running glide; what matters is whether a value is present.
    s.scroll().glide_velocity_y = 0.0f;
    EXPECT_EQ(s.rt.follow_keeps(), c.moved);
    EXPECT_DOUBLE_EQ(s.scroll().offset_y, c.offset);
    EXPECT_EQ(s.scroll().glide_velocity_y.has_value(), !c.moved);  // a direct move ends any glide
    EXPECT_EQ(s.scroll().input_moved, c.moved);
    // A correction does not use up the keep, which goes on holding the row in later frames.
    EXPECT_EQ(s.rt.flights.keeps.size(), 1u);
  }
}

TEST(Keeps, ARowBelowItsPlaceInAContainerStuckToItsEndIsReleased) {
  Scrolled s(1);
  s.keep_row_at(50);
  s.scroll().offset_y = s.scroll().max_y = 100;
  s.scroll().stuck = true;
  s.rt.drawn.boxes[1][1] = 50.4f;  // within half a point: still held (no move below 1/64 either)
  // At this scale a drift of 0.4 is only 0.0004 of content, so the offset stays put. At 51 the
  // content drift is still just 0.001, yet the keep is released: the half point is measured as
  // drawn, before the scale is divided out.
  s.rt.drawn.scales[0] = 1000;
  s.rt.follow_keeps();
  EXPECT_EQ(s.rt.flights.keeps.size(), 1u);
  s.rt.drawn.boxes[1][1] = 51;
  s.rt.follow_keeps();
  EXPECT_TRUE(s.rt.flights.keeps.empty());
}

TEST(Keeps, KeepsEndOnceNothingUnderTheirContainerMoves) {
  Scrolled s;
  s.keep_row_at(50);
  s.rt.flights.reveals.push_back({.viewport_path = "list", .key = "row"});
  s.scroll().glide_velocity_y = 0.0f;
  // The keep ends although the container is still gliding, while the reveal waits until the glide
  // has no velocity at all.
  s.rt.finish_keeps();
  EXPECT_TRUE(s.rt.flights.keeps.empty());
  EXPECT_EQ(s.rt.flights.reveals.size(), 1u);  // its container still glides
  s.scroll().glide_velocity_y.reset();
  s.rt.finish_keeps();
  EXPECT_TRUE(s.rt.flights.reveals.empty());
}

TEST(Reveals, TheViewMovesAsLittleAsItCanOrCentresTheTarget) {
  struct Case {
    const char* what;
    double o, v, t, e;
    float margin;
    bool centre;
    double want;
  };
  // The results follow from the numbers: 500 + 20 - 200 = 320, or 328 with the margin of 8; 500 -
  // 8 = 492; and 500 + 10 - 100 = 410 when centred, where the margin plays no part. Centring at 20
  // would give -70, which becomes 0.
  const Case cases[] = {
      {"below the view: its bottom meets the view's", 0, 200, 500, 20, 0, false, 320},
      {"below, with a margin", 0, 200, 500, 20, 8, false, 328},
      {"above the view: its top meets the view's", 600, 200, 500, 20, 8, false, 492},
      {"already in view", 400, 200, 500, 20, 8, false, 400},
      {"taller than the view and covering it", 0, 200, -50, 400, 8, false, 0},
      {"centred", 0, 200, 500, 20, 8, true, 410},
      {"centred near the top never goes above 0", 0, 200, 20, 20, 8, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(scroll::wanted_offset(c.o, c.v, c.t, c.e, c.margin, c.centre), c.want);
  }
}

TEST(Reveals, ACentredRevealScrollsInTheSameFrameAndAGlideIsRetargeted) {
  Scrolled s;
  s.scroll().offset_y = 0;
  s.rt.drawn.boxes[1] = {0, 500, 400, 20};
  s.rt.flights.reveals.push_back({.viewport_path = "list", .key = "row", .center = true});
  // With no glide running the offset is set at once: 500 + 10 - 100 = 410.
  EXPECT_TRUE(s.rt.follow_keeps());
  EXPECT_DOUBLE_EQ(s.scroll().offset_y, 410);

  Scrolled g;
  g.scroll().offset_y = 0;
  g.scroll().glide_velocity_y = -5000.0f;  // rushing the wrong way is left alone
  g.rt.drawn.boxes[1] = {0, 500, 400, 20};
  g.rt.flights.reveals.push_back({.viewport_path = "list", .key = "row", .center = true});
  EXPECT_FALSE(g.rt.follow_keeps());  // a glide moves later frames, not this pass
  EXPECT_EQ(g.scroll().glide_target_y, 410.0);
  EXPECT_DOUBLE_EQ(g.scroll().offset_y, 0);
  g.scroll().glide_velocity_y = 50000.0f;  // toward the target, too fast: capped at |d| 2π / 0.32 s
  g.scroll().glide_target_y = 300;
  // The offset is still 0, so the distance to the new target is 410 and the cap is about 8050. The
  // old target of 300 has no part in it.
  g.rt.follow_keeps();
  EXPECT_NEAR(*g.scroll().glide_velocity_y, 410 * 6.2831855 / 0.32, 0.1);
}

// A keep riding on a following row is given over to the container's end once what is left of
// the row's change, less the share that rides with the scroll, is below half a point.
TEST(Keeps, AFollowingRowNearlyDoneHandsItsKeepToAStuckEnd) {
  struct Case {
    const char* what;
    bool follow;
    float rate, left;  // follow rate; current minus target
    bool stuck;
    const char* inner;
    bool dropped;
  };
  const Case cases[] = {
      {"0.4 pt left", true, 0, 0.4f, true, "row", true},
      {"2 pt left, 0.8 of it riding", true, 0.8f, 2, true, "row", true},
      {"2 pt left, half of it riding", true, 0.5f, 2, true, "row", false},
      {"the row does not follow", false, 0, 0.4f, true, "row", false},
      {"the container is not stuck", true, 0, 0.4f, false, "row", false},
      {"the keep rides on another key", true, 0, 0.4f, true, "other", false},
  };
  for (const Case& c : cases) {
    Scrolled s;
    // The keep rides on a key, which must equal the one recorded for the row in keep_keys; "other"
    // matches nothing and the keep stays.
    s.rt.flights.keeps.push_back({.node_path = "list/row", .viewport_path = "list", .held_offset = 50, .sticky_path = c.inner});
    s.scroll().stuck = c.stuck;
    growth::GrowTrack& t = s.rt.motion.grow_tracks[NodeId{2}];
    t.target = 10;
    // What counts is the remaining change times one minus the follow rate: 2 x (1 - 0.8) = 0.4 is
    // below half a point and drops the keep, while 2 x (1 - 0.5) = 1 does not.
    t.current = 10 + c.left;
    t.follow = c.follow;
    t.follow_rate = c.rate;
    s.rt.motion.keep_keys[NodeId{2}] = "row";
    s.rt.end_takes_over();
    EXPECT_EQ(s.rt.flights.keeps.empty(), c.dropped) << c.what;
  }
}

TEST(Keeps, ClampOffset) {
  EXPECT_EQ(scroll::clamp_offset(50, 40), 40);
  EXPECT_EQ(scroll::clamp_offset(-3, 40), 0);
  // NaN fails every ordering comparison, so a clamp built on comparisons alone could let it
  // through; the result must be 0.
  EXPECT_EQ(scroll::clamp_offset(kNaNRange, 40), 0);
  EXPECT_EQ(scroll::clamp_offset(10, -1), 0);
}

}  // namespace
}  // namespace vorn::runtime
