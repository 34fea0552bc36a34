// Per-node decisions of apply: presence, travel and the displacement mark.
#include <gtest/gtest.h>

#include "vorn/src/engine/runtime/commit/apply_node.h"
#include "vorn/src/engine/runtime/commit/motion_rules.h"

namespace vorn::runtime::apply_node {
namespace {

using vorn_motion::curve::Anim;
using vorn_motion::scene::LayoutAnim;
using vorn_motion::spring::Spring;

// A case lists only the inputs that differ from the defaults, so the first one, a plain new node,
// is the baseline: it enters and animates without folding.
TEST(ApplyPresence, WhoEntersWithMotion) {
  const struct {
    const char* name;
    PresenceIn in;
    // Fold and animate are alternatives: no case sets both, and an entry with neither appears
    // still. Reduced motion turns a neutral growth row's fold into an ordinary animation. A row
    // coming back from its exit counts as entering although it is present.
    bool entering, fold, animate;
  } cases[] = {
      {"a new node", {}, true, false, true},
      {"under snap_all", {.snap_all = true}, true, false, false},
      {"child of a still parent", {.parent_still = true}, true, false, false},
      {"a quiet row", {.quiet = true}, true, false, false},
      {"a growth row with a neutral enter", {.row = true, .has_transition = true, .enter_neutral = true}, true, true,
       false},
      {"... under reduced motion", {.row = true, .reduced_motion = true, .has_transition = true, .enter_neutral = true},
       true, false, true},
      {"a growth row with its own visible enter", {.row = true, .has_transition = true}, true, false, true},
      {"a growth row with the default transition", {.row = true}, true, true, false},
      {"a row coming back from its exit", {.row = true, .present = true, .exiting = true}, true, false, true},
      {"an unseen entry", {.unseen = true}, true, false, false},
      {"an unseen entry with a flight name", {.named = true, .unseen = true}, true, false, true},
      {"a child of an inserted parent in mode 2", {.entry_mode = 2, .parent_inserted = true}, true, true, false},
      {"present", {.present = true}, false, false, false},
  };
  for (const auto& c : cases) {
    const Presence p = decide_presence(c.in);
    EXPECT_EQ(p.entering, c.entering) << c.name;
    EXPECT_EQ(p.fold, c.fold) << c.name;
    EXPECT_EQ(p.animate, c.animate) << c.name;
  }
  // Still and pinned flags.
  const Presence snapped = decide_presence({.snap_all = true, .no_layout_motion = true});
  // Snapping must set all four flags together; parent_still is the one that the children's
  // decisions take as input.
  EXPECT_TRUE(snapped.node_still && snapped.pinned && snapped.keep_layers && snapped.parent_still);
  const Presence row = decide_presence({.row = true, .present = true});
  // Pinned and still are separate: a row already in the tree is pinned, which takes away its
  // travel in decide_travel, without being a still node.
  EXPECT_TRUE(row.pinned);
  EXPECT_FALSE(row.node_still);
  EXPECT_TRUE(decide_presence({.ratio_changed = true, .present = true}).pinned);
  // The control case: presence alone does not pin, so the pins above come from the row and
  // ratio_changed inputs.
  EXPECT_FALSE(decide_presence({.present = true}).pinned);
}

TEST(ApplyTravel, TheTravelRecord) {
  const Anim spring = motion_rules::curve_of(Spring{0.4f, 0});
  // A leading width runs on a spring of 0.4 * 0.78 = 0.312, shorter than the height's 0.4.
  const Anim lead = motion_rules::curve_of(Spring{0.4f * 0.78f, 0});
  // A default Anim, with no curve and no delay, is what instant means in these tables.
  const Anim instant;
  // The second size spring is so short that the expected record holds the instant curve in its
  // place.
  const auto sizes = std::make_pair(Spring{0.5f, 0}, Spring{0.000001f, 0});
  const struct {
    const char* name;
    TravelIn in;
    // The first curve drives the horizontal axis and the second the vertical one. An empty record
    // means that the node does not travel.
    LayoutAnim want;
    // The slide has the opposite sign of the jump: a row laid out 24 further along is first shown
    // at -24, where it was, and glides from there. Its vertical layout curve is instant, so that
    // the move is not animated twice. A queued row keeps the instant curve but gets no slide.
    float slide;
    // Set only for an unseen entry without a flight name; a name lets the same entry travel
    // normally.
    bool snap_unseen;
  } cases[] = {
      {"ordinary travel", {.commit_curve = spring}, {spring, spring}, 0, false},
      {"width leads", {.commit_curve = spring, .width_leads = true}, {lead, spring}, 0, false},
      {"size springs", {.commit_curve = spring, .size_springs = sizes},
       {spring, spring, std::nullopt, false, LayoutAnim::Sizes{motion_rules::curve_of(sizes.first), instant}}, 0, false},
      {"the transaction's spring wins over both",
       {.commit_curve = spring, .tx_spring = true, .width_leads = true, .size_springs = sizes}, {spring, spring}, 0,
       false},
      {"a pinned node", {.pinned = true, .commit_curve = spring}, {}, 0, false},
      {"at rest under moving_only", {.moving_only = true, .commit_curve = spring}, {}, 0, false},
      {"moving under moving_only", {.moving_only = true, .frame_running = true, .commit_curve = spring},
       {spring, spring}, 0, false},
      {"a reordered row is displaced back to where it was", {.has_parent = true, .parent_has_growth = true,
                                                             .commit_curve = spring, .reorder_jump = 24},
       {spring, instant}, -24, false},
      {"a queued row gets no slide", {.has_parent = true, .parent_has_growth = true, .travel_queued = true,
                                      .commit_curve = spring, .reorder_jump = 24},
       {spring, instant}, 0, false},
      {"an unseen entry", {.unseen = true, .commit_curve = spring}, {}, 0, true},
      {"an unseen entry with a flight name", {.unseen = true, .named = true, .commit_curve = spring},
       {spring, spring}, 0, false},
  };
  for (const auto& c : cases) {
    const Travel t = decide_travel(c.in);
    EXPECT_EQ(t.anim, c.want) << c.name;
    EXPECT_EQ(t.slide_amount, c.slide) << c.name;
    EXPECT_EQ(t.snap_unseen, c.snap_unseen) << c.name;
  }
}

TEST(ApplyTravel, ASlideMarkOnlyOnAnimatedAxes) {
  const Anim spring = motion_rules::curve_of(Spring{0.3f, 0});
  // This is x, y, width and height, so its edges are 10, 20, 60 and 50.
  const vorn_motion::value::Rect laid{10, 20, 50, 30};
  // These are edges: left, top, right and bottom. Against the laid rectangle, each one is shifted
  // by 2 on a single axis.
  const std::array<float, 4> right_by_2{12, 20, 62, 50}, below_by_2{10, 22, 60, 52};
  Anim delayed;
  // A delay alone stops the default curve from counting as instant, because the node stays at its
  // old place until the delay ends.
  delayed.delay = 0.1f;
  const struct {
    // Empty stands for a node with no shown place, which cannot be displaced whatever its curves
    // are.
    std::optional<std::array<float, 4>> shown;
    LayoutAnim anim;
    bool mark;
  } cases[] = {
      {right_by_2, {spring, spring}, true},
      {right_by_2, {}, false},
      {right_by_2, {Anim{}, spring}, false},
      {below_by_2, {Anim{}, spring}, true},
      {below_by_2, {spring, Anim{}}, false},
      {below_by_2, {spring, delayed}, true},  // an instant curve with a delay still moves
      {std::nullopt, {spring, spring}, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // A shift counts only if the curve of that same axis animates; a spring on the other axis does
    // not help.
    EXPECT_EQ(displaced(cases[i].shown, laid, cases[i].anim), cases[i].mark) << "case " << i;
  }
}

}  // namespace
}  // namespace vorn::runtime::apply_node
