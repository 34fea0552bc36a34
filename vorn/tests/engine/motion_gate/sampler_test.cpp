/*
 * Feeds hand-made frames to a sampler without a runtime and inspects the recording it accumulates.
 * `element` builds a minimal listed element, `frame_with` appends one frame, and the tests then
 * read tracks, snaps, texts, paints and grids by index. Order matters in two ways: tracks are
 * numbered as their names first appear, and a parent is given as an index into the same frame's
 * element list.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vorn/src/engine/motion_gate/sampler.h"

namespace vorn::motion_gate {
namespace {

using check::SampledElement;

// `rect` and `visible` are equal, so the element counts as fully in view unless a test changes one
// of them.
SampledElement element(std::string path, std::optional<size_t> parent = std::nullopt, std::optional<std::string> text = {}) {
  SampledElement e;
  e.path = std::move(path);
  e.parent = parent;
  e.rect = e.visible = {0, 0, 10, 10};
  e.text = std::move(text);
  return e;
}

TEST(MotionGateSampler, AnEmptyFrameStillCountsWithAllItsPerFrameRecords) {
  Sampler s(100, 50, 60);
  // Bits 0, 5 and 9 are set, and the commit entry below keeps just bit 0, giving 1.
  s.frame_with({.wants_frame = true, .reasons = uint16_t(1u | (1u << 9) | (1u << 5)), .tooltip = check::Rect{1, 2, 3, 4}});
  const auto& r = s.recording;
  EXPECT_EQ(r.frames, 1u);
  EXPECT_EQ(r.wants_frame, std::vector<bool>{true});
  ASSERT_EQ(r.commits.size(), 1u);
  EXPECT_EQ(r.commits[0].second, 1u);  // bits above 3 are dropped
  EXPECT_EQ(r.instant, std::vector<bool>{true});
  ASSERT_EQ(r.grids.size(), 1u);
  // 100 points take 8.33 cells of 12 points, and the part cell gets a column of its own.
  EXPECT_EQ(r.grids[0]->cols, 9u);
  ASSERT_EQ(r.tooltips.size(), 1u);
  EXPECT_TRUE(r.tooltips[0].has_value());
  EXPECT_TRUE(r.tracks.empty());
}

TEST(MotionGateSampler, TheFirstElementUnderANameWinsAndItsNameStaysTheParent) {
  Sampler s(100, 100, 60);
  // The child points at index 1, the second `a`, which gets no track. Its parent is still track 0,
  // because the link goes through the name and not through the list position.
  const std::vector<SampledElement> frame = {element("a"), element("a"), element("a/b", 1)};
  s.frame_with({.elements = frame});
  const auto& r = s.recording;
  ASSERT_EQ(r.tracks.size(), 2u);
  EXPECT_EQ(r.tracks[0].snaps.size(), 1u);
  EXPECT_EQ(r.tracks[1].parent, std::optional<size_t>(0));
  EXPECT_TRUE(r.tracks[0].snaps[0].second.flags & check::SHOWN);  // shows through its child
  // The element sets no loop phase, and the snap stores that as NaN rather than as zero, which
  // would be a real phase.
  EXPECT_TRUE(std::isnan(r.tracks[0].snaps[0].second.phase));
}

TEST(MotionGateSampler, ALeavingCopyOfALivePathGetsATrackOfItsOwnAndItsOwnPaint) {
  Sampler s(100, 100, 60);
  std::vector<SampledElement> frame = {element("row"), element("row")};
  // The flag sits on the first of two elements with one path. Path and leaving state together form
  // the paint key, so the two paints cannot be mixed up.
  frame[0].leaving = true;
  check::PaintMap paints;
  paints[{"row", true}].z = 1;
  paints[{"row", false}].z = 2;
  s.frame_with({.elements = frame, .paints = &paints});
  const auto& r = s.recording;
  ASSERT_EQ(r.tracks.size(), 2u);
  EXPECT_EQ(r.tracks[0].path, "row (leaving)");
  EXPECT_EQ(r.tracks[0].paints[0]->z, 1u);
  EXPECT_EQ(r.tracks[1].path, "row");
  EXPECT_EQ(r.tracks[1].paints[0]->z, 2u);
}

TEST(MotionGateSampler, TextsAndValuesKeepTheirOwnHistories) {
  Sampler s(100, 100, 60);
  // The same three strings go through both elements. The label skips the empty one and so has no
  // entry for frame 1, while the input records it, since an emptied field is a real value.
  for (const char* text : {"Save", "", "Done"}) {
    SampledElement label = element("label", std::nullopt, std::string(text));
    SampledElement input = element("input", std::nullopt, std::string(text));
    input.focusable = true;
    input.role = "textbox";
    const std::vector<SampledElement> frame = {label, input};
    s.frame_with({.elements = frame});
  }
  const auto& r = s.recording;
  EXPECT_EQ(r.tracks[0].texts, (check::Entries{{0, "Save"}, {2, "Done"}}));
  EXPECT_EQ(r.tracks[1].values, (check::Entries{{0, "Save"}, {1, ""}, {2, "Done"}}));
  EXPECT_EQ(r.tracks[0].first_text, std::optional<std::string>("Save"));
}

TEST(MotionGateSampler, AnUnchangedPaintListSharesItsGrid) {
  Sampler s(100, 100, 60);
  check::raster::Record a{};
  a[2] = a[3] = 24;
  a[11] = 1;
  std::vector<check::raster::Record> records = {a};
  s.frame_with({.records = records});
  s.frame_with({.records = records});
  // The vector is edited in place and keeps its address, so a new grid here shows that contents
  // are compared. The expectations below compare the grid pointers, not the cells.
  records[0][8] = 1;  // one float of the fill changes
  s.frame_with({.records = records});
  const auto& g = s.recording.grids;
  EXPECT_EQ(g[0], g[1]);
  EXPECT_NE(g[1], g[2]);
  ASSERT_TRUE(s.recording.tracks.empty());
  // `at` takes a frame number, not a position in `snaps`: frame 2 lies between the two snaps and
  // gives null.
  const check::Track absent{.snaps = {{1, {}}, {3, {}}}};
  EXPECT_EQ(absent.at(2), nullptr);
  EXPECT_NE(absent.at(3), nullptr);
}

}  // namespace
}  // namespace vorn::motion_gate
