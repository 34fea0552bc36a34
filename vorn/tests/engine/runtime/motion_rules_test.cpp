// The property motion rules of apply: specs, instant flags, numbers and colours.
#include <gtest/gtest.h>

#include <cmath>

#include "vorn-motion/src/scene/scene.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/engine/runtime/commit/motion_rules.h"

namespace vorn::runtime::motion_rules {
namespace {

using vorn_motion::curve::Anim;
using vorn_motion::scene::NodeInsert;
using vorn_motion::scene::Scene;
using vorn_motion::spring::Spring;
namespace store = vorn_motion::store;

// One id shared by the OneNode scene and the helpers below, so a scene without this node would
// answer for a node it does not hold.
constexpr NodeId kNode{1};
using vorn_motion::props::PaintProp;

// A scene holding one resting node.
struct OneNode : Scene {
  // Inserts the node, then runs one frame at time 0. A test therefore begins with the node already
  // in the scene, and later times such as 0.1 count from this start.
  OneNode() {
    insert_delayed(kNode, NodeInsert{}, false, 0);
    set_time(0);
    frame();
  }
};

// Colours go through the store's lanes and back, which may move the last bits.
bool near(const std::optional<color::Color>& a, const color::Color& b) {
  // The optional is tested first, so a property with no value compares as not near instead of
  // being dereferenced.
  return a && std::abs(a->r - b.r) < 1e-5f && std::abs(a->g - b.g) < 1e-5f && std::abs(a->b - b.b) < 1e-5f &&
         std::abs(a->a - b.a) < 1e-5f;
}

bool running(const Scene& s, PropId prop) { return store::is_animating(s.store, kNode, prop); }

TEST(MotionRules, TheInstantMarkerIsExactlyOneMicrosecondWithoutBounce) {
  // The cases change one part at a time: 1 µs with a bounce of 0.1 is still a spring, and so is
  // 0.3 s with no bounce. Both parts have to match before the curve becomes Instant.
  EXPECT_TRUE(std::holds_alternative<vorn_motion::curve::Instant>(curve_of({0.000001f, 0}).curve));
  EXPECT_TRUE(std::holds_alternative<Spring>(curve_of({0.000001f, 0.1f}).curve));
  EXPECT_TRUE(std::holds_alternative<Spring>(curve_of({0.3f, 0}).curve));
}

TEST(MotionRules, TheTransactionSpringMovesGeometryNotColours) {
  // With nothing set on the transaction, each spec comes from the element's own spring. quick
  // takes half its duration and keeps its bounce: 0.4 s and 0.1 become 0.2 s and 0.1.
  el::tx::Tx tx;
  const Spring own{0.4f, 0.1f};
  Specs s = specs_for(tx, own);
  EXPECT_EQ(s.motion, own);
  EXPECT_EQ(s.paint, own);
  EXPECT_EQ(s.quick, Spring::smooth(0.2f, 0.1f));
  EXPECT_EQ(s.commit_curve, curve_of(own));

  // A transaction spring replaces motion and the commit curve, while paint stays with the
  // element's own spring.
  tx.spring = Spring{0.6f, 0};
  s = specs_for(tx, own);
  EXPECT_EQ(s.motion, *tx.spring);
  EXPECT_EQ(s.paint, own);
  EXPECT_EQ(s.commit_curve, curve_of(*tx.spring));

  tx.paint_spring = Spring{0.1f, 0};
  // An explicit curve wins over tx.spring for the commit curve. quick follows the paint spring
  // here: half of 0.1 s would be 0.05 s, which the floor lifts to 0.1 s, whereas the 0.6 s motion
  // spring would have given 0.3 s.
  tx.curve = Anim{};
  s = specs_for(tx, own);
  EXPECT_EQ(s.paint, *tx.paint_spring);
  EXPECT_EQ(s.quick, Spring::smooth(0.1f, 0)) << "never quicker than 0.1 s";
  EXPECT_EQ(s.commit_curve, Anim{});
}

TEST(MotionRules, InstantFlags) {
  const struct {
    FlagInputs in;
    // The second and third rows differ in paint alone: snap_all makes paint instant too, still
    // does not. In the unseen_entry rows, named cancels every flag, while travel_queued leaves
    // only paint instant.
    Flags want;
  } cases[] = {
      {{.was_present = true}, {}},
      {{.snap_all = true, .was_present = true}, {true, false, true, true, false}},
      {{.still = true, .was_present = true}, {true, false, true, false, false}},
      {{.unseen_entry = true, .was_present = true}, {false, true, false, true, false}},
      {{.unseen_entry = true, .named = true, .was_present = true}, {}},
      {{.unseen_entry = true, .travel_queued = true, .was_present = true}, {false, false, false, true, false}},
      {{}, {false, false, true, false, true}},
      {{.was_present = true, .was_exiting = true}, {false, false, true, false, false}},
      {{.was_present = true, .reduced_motion = true}, {false, false, true, false, false}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Flags f = flags_for(cases[i].in);
    const Flags& w = cases[i].want;
    // Compares field by field, so a flag added to Flags is checked only once it is added to both
    // ties.
    EXPECT_EQ(std::tie(f.instant_node, f.snap_unseen, f.transform_instant, f.paint_instant, f.first_mount),
              std::tie(w.instant_node, w.snap_unseen, w.transform_instant, w.paint_instant, w.first_mount))
        << "case " << i;
  }
}

TEST(MotionRules, SnapOrAnimateStartsFromTheOldValueOnce) {
  OneNode s;
  // No track exists yet, so the value starts at `from`, 1.0, and heads for 1.2.
  snap_or_animate(s, kNode, PaintProp::Zoom, kKindScale, false, std::nullopt, 1.2f, 1.0f, 0.3f, 0);
  EXPECT_EQ(s.get<float>(kNode, PaintProp::Zoom), 1.0f) << "starts from `from`";
  EXPECT_TRUE(running(s, PaintProp::Zoom));
  // The revision is kept so that the repeated call below can be shown to leave the track
  // unwritten, which an unchanged value alone would not prove.
  const auto revision = s.store.meta[*s.store.find(kNode, PaintProp::Zoom)].revision;

  // Already heading there: nothing, even with another `from`.
  snap_or_animate(s, kNode, PaintProp::Zoom, kKindScale, false, std::nullopt, 1.2f, 5.0f, 0.3f, 0);
  EXPECT_EQ(s.store.meta[*s.store.find(kNode, PaintProp::Zoom)].revision, revision);

  // Moves the scene into the running animation, so that the next call has to retarget a track in
  // flight.
  s.set_time(0.1);
  s.frame();
  const float mid = *s.get<float>(kNode, PaintProp::Zoom);
  // The target changes from 1.2 to 0.8, but `from` is 5.0 and must be ignored: using it would make
  // the zoom jump away from `mid`.
  snap_or_animate(s, kNode, PaintProp::Zoom, kKindScale, false, std::nullopt, 0.8f, 5.0f, 0.3f, 0);
  EXPECT_EQ(s.get<float>(kNode, PaintProp::Zoom), mid) << "a track continues from where it is";
  EXPECT_EQ(vorn_motion::store::target<float>(s.store, kNode, PaintProp::Zoom), 0.8f);

  // With the snap argument true, the running track lands on 2.0 in the same call, with no frame
  // needed, and stops animating.
  snap_or_animate(s, kNode, PaintProp::Zoom, kKindScale, true, std::nullopt, 2.0f, 0, 0.3f, 0);
  EXPECT_EQ(s.get<float>(kNode, PaintProp::Zoom), 2.0f);
  EXPECT_FALSE(running(s, PaintProp::Zoom));
}

TEST(MotionRules, AColourTrackStartsWithTheFirstAnimatedChange) {
  const color::Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  const struct {
    const char* name;
    std::optional<color::Color> previous;
    bool snap;
    bool track;
  } cases[] = {
      {"unchanged", red, false, false},
      {"changed", blue, false, true},
      {"changed while snapping", blue, true, false},
      {"no previous colour", std::nullopt, false, false},
  };
  // Each case gets a new scene, because a track left by an earlier case would make later changes
  // follow it.
  for (const auto& c : cases) {
    OneNode s;
    commit_paint(s, kNode, PaintProp::FillColor, c.previous, red, c.snap, 0.3f, 0);
    EXPECT_EQ(s.store.find(kNode, PaintProp::FillColor).has_value(), c.track) << c.name;
    if (c.track) {
      // The new track begins at the previous colour, blue, although the committed colour is
      // already red.
      EXPECT_TRUE(near(s.get<color::Color>(kNode, PaintProp::FillColor), *c.previous)) << c.name;
      EXPECT_TRUE(running(s, PaintProp::FillColor)) << c.name;
    }
  }
  // With a track, every change follows, snapped or not; removing it returns to the node's own.
  OneNode s;
  commit_paint(s, kNode, PaintProp::FillColor, blue, red, false, 0.3f, 0);
  commit_paint(s, kNode, PaintProp::FillColor, red, blue, true, 0.3f, 0);
  EXPECT_TRUE(near(s.get<color::Color>(kNode, PaintProp::FillColor), blue));
  remove_track(s, kNode, PaintProp::FillColor);
  EXPECT_FALSE(s.store.find(kNode, PaintProp::FillColor));
}

}  // namespace
}  // namespace vorn::runtime::motion_rules
