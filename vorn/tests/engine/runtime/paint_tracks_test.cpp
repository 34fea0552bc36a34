// Paint tracks: which changes create, jump or animate a colour track; fades made ready from
// rest; and finding nodes of the previous list.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "vorn-motion/src/scene/scene.h"
#include "vorn-motion/src/store/typed.h"
#include "vorn/src/engine/runtime/motion/tracks.h"
#include "vorn/src/engine/runtime/paint/tracks/tracks.h"

namespace vorn::runtime::paint_tracks {
namespace {

using color::Color;

// The scene holds only this node; the tests use NodeId{8} when they need a node that has no
// tracks.
constexpr NodeId kNode{7};
constexpr Color kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1};

// A scene holding one resting node.
struct OneNode : vorn_motion::scene::Scene {
  // The node is inserted and the clock set to 0 before one frame runs. No test here moves the
  // clock again, so a track that has just started still reads its first value.
  OneNode() {
    insert_delayed(kNode, vorn_motion::scene::NodeInsert{}, false, 0);
    set_time(0);
    frame();
  }
  bool running(PropId p) const { return vorn_motion::store::is_animating(store, kNode, p); }
  // This reads where the track is going, not what it shows now. At time 0 a track that turned
  // around still shows its start, so only the target gives the turn away.
  std::optional<Color> heading(PropId p) const { return vorn_motion::store::target<Color>(store, kNode, p); }
};

// Colours go through the store's lanes and back, which may move the last bits.
bool near(const std::optional<Color>& a, const Color& b) {
  // An empty optional is never near, so a missing track fails the check instead of comparing
  // garbage.
  return a && std::abs(a->r - b.r) < 1e-5f && std::abs(a->g - b.g) < 1e-5f && std::abs(a->b - b.b) < 1e-5f &&
         std::abs(a->a - b.a) < 1e-5f;
}

TEST(PaintTracks, ATrackTurnsBackHoldsOnEqualColoursAndJumpsWhenInstant) {
  // (Which changes create a track at all is the apply rules' table.)
  OneNode s;
  // The old colour comes before the new one. The calls below all act on this one track, so their
  // order matters: each starts from the state the previous one left.
  commit_paint(s, kNode, PaintProp::FillColor, kRed, kBlue, false, 0.3f, 0);
  EXPECT_TRUE(near(current(s, kNode, PaintProp::FillColor, kBlue), kRed)) << "the first frame shows the old colour";
  EXPECT_EQ(current(s, NodeId{8}, PaintProp::FillColor, kBlue), kBlue) << "no track: the node's own colour";
  commit_paint(s, kNode, PaintProp::FillColor, kBlue, kRed, false, 0.3f, 0);
  EXPECT_TRUE(near(s.heading(PaintProp::FillColor), kRed)) << "back to red while moving: it turns around";
  commit_paint(s, kNode, PaintProp::FillColor, kBlue, kBlue, false, 0.3f, 0);
  EXPECT_TRUE(near(s.heading(PaintProp::FillColor), kRed)) << "equal colours leave a moving track alone";
  commit_paint(s, kNode, PaintProp::FillColor, kBlue, kBlue, true, 0.3f, 0);
  EXPECT_TRUE(near(current(s, kNode, PaintProp::FillColor, kRed), kBlue)) << "instant jumps even when equal";
  EXPECT_FALSE(s.running(PaintProp::FillColor));
}

TEST(PaintTracks, FadesAreMadeReadyFromRestOnlyWhenThereIsSomewhereToGo) {
  OneNode s;
  // Going from 0 to 0 makes no track, and the fade then reads as 0 without one.
  EXPECT_FALSE(ready_from_rest(s, kNode, PaintProp::Hover, kFadeTag, 0, 0));
  EXPECT_FALSE(s.store.find(kNode, PaintProp::Hover));
  EXPECT_EQ(fade(s, kNode, PaintProp::Hover), 0);
  EXPECT_TRUE(ready_from_rest(s, kNode, PaintProp::Hover, kFadeTag, 0, 1));
  EXPECT_EQ(fade(s, kNode, PaintProp::Hover), 0) << "created resting at 0";
  // The same 0-to-0 request was refused above; now it succeeds because the previous call left a
  // track on Hover.
  EXPECT_TRUE(ready_from_rest(s, kNode, PaintProp::Hover, kFadeTag, 0, 0)) << "a track exists";
  // Press has no track yet, so the true result can come only from the target: NaN equals nothing,
  // not even the resting 0.
  EXPECT_TRUE(ready_from_rest(s, kNode, PaintProp::Press, kFadeTag, 0, NAN)) << "NaN is a change";
}

// The element list reports a node whose icon turn or shadows still move; a pose at rest, or a
// moving property of another kind, is not springing.
TEST(PaintPose, SpringsWhileTheIconTurnOrAShadowMoves) {
  struct Case {
    const char* what;
    uint16_t prop;
    bool animate;
    bool springing;
  };
  const Case cases[] = {
      {"icon turn moving", 88, true, true},     {"icon turn at rest", 88, false, false},
      {"shadow colour moving", 70, true, true}, {"shadow offset moving", 90, true, true},
      {"shadow blur moving", 92, true, true},   {"fill colour moving", 64, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneNode s;
    EXPECT_FALSE(props::paint_pose_springing(s.store, kNode)) << "no tracks";
    const PropId prop{c.prop};
    // The value type has to suit the property: 64 and 69 to 72 are set as colours, the others as a
    // single float. So 70 runs from red to blue, and 90 from 0 to 8.
    if (c.prop == 64 || (c.prop >= 69 && c.prop <= 72)) {
      s.set<Color>(kNode, prop, kColorTag, kRed);
      // Setting first leaves a track at rest. Without the animate call the track still exists,
      // which shows that having a track is not enough to count as springing.
      if (c.animate) s.animate<Color>(kNode, prop, kColorTag, kBlue, vorn_motion::spring::Spring{0.3f, 0});
    } else {
      s.set<float>(kNode, prop, 0, 0.0f);
      if (c.animate) s.animate<float>(kNode, prop, 0, 8.0f, vorn_motion::spring::Spring{0.3f, 0});
    }
    EXPECT_EQ(props::paint_pose_springing(s.store, kNode), c.springing);
    EXPECT_FALSE(props::paint_pose_springing(s.store, NodeId{8})) << "another node";
  }
}

TEST(PaintTracks, LastBuildFindsByOrderThenByMap) {
  std::vector<types::Node> previous(4);
  // Because 11 sits at index 1 and at index 3, the index returned tells whether the guess or the
  // map found it.
  const uint64_t ids[] = {10, 11, 12, 11};  // 11 twice
  for (size_t i = 0; i < 4; ++i) previous[i].id = NodeId{ids[i]};
  // The finder remembers its last hit and tries the next index first, so the order of these calls
  // is part of the test. After 10 at 0 the guess is 1; after 12 at 2 it is 3.
  LastBuild last(previous);
  EXPECT_EQ(last.find(NodeId{10}), 0u);
  EXPECT_EQ(last.find(NodeId{11}), 1u) << "in order: the guess";
  EXPECT_EQ(last.find(NodeId{99}), std::nullopt);
  EXPECT_EQ(last.find(NodeId{11}), 3u) << "through the map the later index wins";
  EXPECT_EQ(last.find(NodeId{12}), 2u);
  EXPECT_EQ(last.find(NodeId{11}), 3u) << "the guess after 12";
}

}  // namespace
}  // namespace vorn::runtime::paint_tracks
