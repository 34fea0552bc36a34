// The sampler over a whole runtime on virtual time: what the element listing and the paint probe
// give becomes tracks, parents, flags and paint orders, and a recording written out and read back
// is checked to the same findings.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "vorn/src/el/el.h"
#include "vorn/src/motion_gate/check/check.h"
#include "vorn/src/motion_gate/recording_json.h"
#include "vorn/src/motion_gate/sampler.h"
#include "vorn/src/runtime/runtime.h"
#include "vorn/tests/runtime/bare_text.h"

namespace vorn::motion_gate {
namespace {

using el::El;

constexpr double kGateFrame = 1.0 / 60;

// A card holding a label, and a badge the test may show beside it; nothing animates.
El gate_view(bool badge, float card_x) {
  std::vector<El> cards;
  cards.push_back(el::group()
                      .key("card")
                      .w(120)
                      .h(40)
                      .ml(card_x)
                      .fill({0.2f, 0.3f, 0.9f, 1})
                      .children(std::vector<El>{el::text("Save").key("label")}));
  if (badge) cards.push_back(el::group().key("badge").w(20).h(20).fill({0.9f, 0.1f, 0.1f, 1}));
  El root = el::group().key("root").children(std::move(cards));
  root.instant = true;
  return root;
}

struct GateRun {
  std::shared_ptr<std::function<El()>> view = std::make_shared<std::function<El()>>([] { return gate_view(false, 0); });
  std::unique_ptr<runtime::ModelRuntime<int>> rt =
      runtime::ModelRuntime<int>::with_text(0, [v = view](const int&, runtime::cx::Cx&) { return (*v)(); }, false,
                                            runtime::test::geist_text(), 300, 200, 2);
  Sampler sampler{*rt, 60};

  void frames(size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const bool drew = rt->frame(sampler.recording.frames == 0 ? 0 : kGateFrame);
      sampler.frame(*rt, drew);
    }
  }
  void show(std::function<El()> next) {
    *view = std::move(next);
    rt->dirty = true;
  }
  const check::Track& track(const std::string& path) const {
    return sampler.recording.tracks.at(sampler.recording.by_name.at(path));
  }
};

TEST(MotionGateRuntimeSample, ListedElementsBecomeTracksWithParentsFlagsAndPaintOrder) {
  GateRun run;
  run.frames(2);
  const check::Recording& r = run.sampler.recording;
  ASSERT_EQ(r.frames, 2u);
  const check::Track& root = run.track("root");
  const check::Track& card = run.track("root/card");
  const check::Track& label = run.track("root/card/label");
  EXPECT_EQ(card.parent, r.by_name.at("root"));
  EXPECT_EQ(label.parent, r.by_name.at("root/card"));
  EXPECT_EQ(root.parent, std::nullopt);
  EXPECT_EQ(label.texts, (check::Entries{{0, "Save"}}));
  EXPECT_TRUE(label.snaps[0].second.flags & check::TEXT);
  EXPECT_FALSE(card.snaps[0].second.flags & check::TEXT);
  EXPECT_TRUE(card.snaps[0].second.flags & check::SHOWN);
  // Paint order is the walk's: every element after the one it sits in.
  ASSERT_TRUE(root.paints[0] && card.paints[0] && label.paints[0]);
  EXPECT_LT(root.paints[0]->z, card.paints[0]->z);
  EXPECT_LT(card.paints[0]->z, label.paints[0]->z);
  EXPECT_EQ(r.commits.size(), 2u);
  EXPECT_EQ(r.grids.size(), 2u);
  EXPECT_EQ(r.grids[0], r.grids[1]);  // nothing moved: one grid
}

TEST(MotionGateRuntimeSample, ARunsRecordingReadBackGivesItsFindings) {
  GateRun run;
  run.sampler.keep_paint_lists = true;
  run.frames(20);
  run.show([] { return gate_view(true, 30); });  // the card jumps and a badge pops in
  run.frames(20);
  const auto findings = check::check(run.sampler.recording);
  EXPECT_EQ(check::findings_text(findings),
            "jump             root/card                                    @20   x 0.0 → 30.0 (+30.0 pt) in one frame\n"
            "pop-in           root/badge                                   @20   mounted at opacity 1.00, 20×20 at (150,0) "
            "with no transition\n");
  const auto back = recording_json::read(recording_json::write(run.sampler));
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(check::findings_text(check::check((*back)->recording)), check::findings_text(findings));
}

}  // namespace
}  // namespace vorn::motion_gate
