// The decisions apply takes once per commit: snapping and the window height that follows the
// content.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/engine/runtime/commit/apply_snap.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::apply_snap {
namespace {

TEST(ApplySnap, FirstCommitSnapsQuietlyLaterSnapsAreReported) {
  const struct {
    uint64_t commits;
    bool tx_snap, tx_instant, reconceal;
    SnapDecision want;
  } cases[] = {
      {0, false, false, false, {true, true, true, false, false}},
      {0, true, false, false, {true, true, true, false, false}},
      {3, false, false, false, {false, false, false, false, false}},
      {3, true, false, false, {false, true, true, true, true}},
      {3, true, true, false, {false, true, true, true, false}},   // instant: no converging
      {3, true, false, true, {false, true, true, true, false}},   // hidden secret: no converging
      {3, false, false, true, {false, false, true, false, false}},  // hidden secret alone snaps all
  };
  for (const auto& c : cases) {
    el::tx::Tx tx;
    tx.snap = c.tx_snap;
    tx.instant = c.tx_instant;
    const SnapDecision d = decide_snap(c.commits, tx, c.reconceal);
    SCOPED_TRACE(::testing::Message() << c.commits << c.tx_snap << c.tx_instant << c.reconceal);
    EXPECT_EQ(d.first_commit, c.want.first_commit);
    EXPECT_EQ(d.snap, c.want.snap);
    EXPECT_EQ(d.snap_all, c.want.snap_all);
    EXPECT_EQ(d.snapped_event, c.want.snapped_event);
    EXPECT_EQ(d.keep_converging, c.want.keep_converging);
  }
  EXPECT_EQ(kSnappedEvent, 0x200);
}

TEST(FitHeight, RoundsUpToWholePixelsWithASlackAndAFloor) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float root, scale;
    std::optional<float> wanted;
  } cases[] = {
      {100.0004f, 2, 100.0f}, {100.001f, 2, 100.5f}, {0.2f, 2, 1.0f}, {0, 1, 1.0f}, {33.2f, 1, 34.0f},
      // No request at all rather than a NaN window size.
      {nan, 2, std::nullopt}, {100, nan, std::nullopt}, {100, inf, std::nullopt}, {100, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wanted_height(c.root, c.scale), c.wanted) << c.root << " at " << c.scale;
  }
}

TEST(FitHeight, RequestsOnlyAChangeAnimatedUnlessSnappingOrStill) {
  el::tx::Tx tx;
  HeightInputs in{.root_height = 120, .pixel_scale = 2, .viewport_width = 400, .viewport_height = 300};
  HeightState state;
  state.request.carried = 7;  // a previous request of kind none carries nothing

  ASSERT_TRUE(request_fit_height(state, in, tx));
  EXPECT_EQ(state.content_height, 120.0f);
  EXPECT_EQ(state.request.kind, SizeRequest::kSize);
  EXPECT_EQ(state.request.width, 400.0f);
  EXPECT_EQ(state.request.height, 120.0f);
  EXPECT_TRUE(state.request.animated);
  EXPECT_EQ(state.request.spring, (vorn_motion::spring::Spring{0.3f, 0.0f}));
  EXPECT_EQ(state.request.carried, 0);
  EXPECT_FALSE(state.resize_pending);

  // The recorded height wins over the viewport: no request although the viewport differs.
  EXPECT_FALSE(request_fit_height(state, in, tx));

  in.root_height = 200;
  in.track_resize = true;
  tx.spring = vorn_motion::spring::Spring{0.5f, 0.1f};
  ASSERT_TRUE(request_fit_height(state, in, tx));
  EXPECT_EQ(state.request.spring, tx.spring);
  EXPECT_TRUE(state.resize_pending);

  for (int still = 0; still < 3; ++still) {
    HeightState s;
    el::tx::Tx t;
    HeightInputs i = in;
    i.snap = still == 0;
    t.no_layout_motion = still == 1;
    i.reduced_motion = still == 2;
    ASSERT_TRUE(request_fit_height(s, i, t));
    EXPECT_FALSE(s.request.animated);
    EXPECT_FALSE(s.request.spring);
    EXPECT_FALSE(s.resize_pending);
  }

  // A NaN root keeps the recorded height and the pending request.
  in.root_height = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(request_fit_height(state, in, tx));
  EXPECT_EQ(state.content_height, 200.0f);
}

// Root (id 1) > form (2) > a secret text (3), and a sibling (4) of the form.
std::vector<types::Node> form_with_secret(bool revealed) {
  std::vector<types::Node> nodes(4);
  const std::optional<size_t> parents[] = {std::nullopt, 0, 1, 0};
  for (size_t i = 0; i < 4; ++i) {
    nodes[i].id = vorn_motion::props::NodeId{i + 1};
    nodes[i].parent = parents[i];
  }
  el::text_spec::TextSpec secret;
  secret.secure = true;
  secret.revealed = revealed;
  nodes[2].text = Rc<el::text_spec::TextSpec>::make(std::move(secret));
  return nodes;
}

TEST(ApplySnap, ASecretHiddenAgainMarksItselfAndItsAncestors) {
  const auto shown = form_with_secret(true), hidden = form_with_secret(false);
  EXPECT_EQ(reconcealed(shown, hidden, {}), (std::vector<bool>{true, true, true, false}));
  EXPECT_TRUE(reconcealed(hidden, hidden, {}).empty()) << "nothing was shown";
  EXPECT_EQ(reconcealed(shown, shown, {}), (std::vector<bool>(4, false))) << "still shown";
  // Vacated runs around the secret, one inside another and one past the list's end, are passed
  // over without passing over the secret.
  const std::vector<std::pair<size_t, size_t>> vacated{{0, 2}, {1, 1}, {3, 5}};
  EXPECT_EQ(reconcealed(shown, hidden, {}, vacated), (std::vector<bool>{true, true, true, false}));
}

}  // namespace
}  // namespace vorn::runtime::apply_snap
