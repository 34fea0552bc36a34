// The sampler over a whole runtime on virtual time: what the element listing and the paint probe
// give becomes tracks, parents, flags and paint orders, and a recording written out and read back
// is checked to the same findings.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "vorn/src/view/el/el.h"
#include "vorn/src/core/motion_rules/check.h"
#include "vorn/src/engine/motion_gate/recording_json.h"
#include "vorn/src/engine/motion_gate/sampler.h"
#include "vorn/src/engine/runtime/commit/elements/listing.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/tests/engine/runtime/bare_text.h"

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
  root.rare.deref_mut().instant = true;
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
    rt->app.dirty = true;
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

// The sampler takes each element's paint without building the paint probe's keyed map; what it
// records must be what that map holds for the element's key path and leaving state.
TEST(MotionGateRuntimeSample, RecordedPaintsAreThePaintProbesEntries) {
  GateRun run;
  const auto expect_probe_paints = [&] {
    const check::Recording& r = run.sampler.recording;
    const size_t f = r.frames - 1;
    const check::PaintMap probe = run.rt->paints();
    size_t compared = 0;
    for (const check::Track& t : r.tracks) {
      const check::Snap* s = t.at(f);
      if (!s) continue;
      const std::string path = t.path.ends_with(" (leaving)") ? t.path.substr(0, t.path.size() - 10) : t.path;
      const auto entry = probe.find({path, (s->flags & check::EXITING) != 0});
      const check::paint::Paint* recorded = t.paint_at(f);
      ASSERT_EQ(recorded != nullptr, entry != probe.end()) << t.path << " @" << f;
      if (!recorded) continue;
      EXPECT_EQ(recorded->z, entry->second.z) << t.path;
      EXPECT_EQ(recorded->fill, entry->second.fill) << t.path;
      EXPECT_EQ(recorded->text_color, entry->second.text_color) << t.path;
      ++compared;
    }
    EXPECT_GE(compared, 3u);
  };
  run.frames(2);
  expect_probe_paints();
  run.show([] { return gate_view(true, 30); });
  run.frames(1);
  expect_probe_paints();
}

// The sampler lists only the fields it reads; those must be the full listing's.
TEST(MotionGateRuntimeSample, TheSampledListingKeepsTheFullListingsFields) {
  GateRun run;
  run.frames(1);
  run.show([] { return gate_view(true, 30); });
  run.frames(1);
  const auto full = run.rt->elements();
  const auto sampled = runtime::elements::listing(*run.rt, runtime::elements::Fields::sampled);
  ASSERT_EQ(sampled.size(), full.size());
  ASSERT_GE(full.size(), 4u);
  for (size_t k = 0; k < full.size(); ++k) {
    const auto& a = full[k];
    const auto& b = sampled[k];
    SCOPED_TRACE(a.path);
    EXPECT_EQ(b.path, a.path);
    EXPECT_EQ(b.parent, a.parent);
    EXPECT_EQ(b.node, a.node);
    EXPECT_EQ(b.rect, a.rect);
    EXPECT_EQ(b.visible, a.visible);
    EXPECT_EQ(b.offset, a.offset);
    EXPECT_EQ(b.opacity, a.opacity);
    EXPECT_EQ(b.scale, a.scale);
    EXPECT_EQ(b.fill, a.fill);
    EXPECT_EQ(b.text, a.text);
    EXPECT_EQ(b.role, a.role);
    EXPECT_EQ(b.focusable, a.focusable);
    EXPECT_EQ(b.intent, a.intent);
    EXPECT_EQ(b.exiting, a.exiting);
    EXPECT_EQ(b.scrolling, a.scrolling);
    EXPECT_EQ(b.growing, a.growing);
    EXPECT_EQ(b.trace_hidden, a.trace_hidden);
    EXPECT_EQ(b.loop_phase, a.loop_phase);
  }
}

}  // namespace
}  // namespace vorn::motion_gate
