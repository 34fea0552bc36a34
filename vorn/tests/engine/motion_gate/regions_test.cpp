/*
 * Builds recordings whose window pixels change colour between two frames and compares the findings
 * with exact expected lines. `backdrop_step` fills in the grids and empty tooltips; a test may
 * then add a tooltip, an input or element tracks before it calls `lines()`, so the recording must
 * be complete by then. The last test also asks `regions::top` directly, so the lookup and the
 * printed name are both pinned.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "vorn/src/core/motion_rules/raster.h"
#include "vorn/src/core/motion_rules/regions.h"
#include "vorn/tests/engine/motion_gate/builder.h"

namespace vorn::motion_gate::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A 240 × 120 pt window (20 × 10 cells) that is dark grey until frame 41, when `cells` turn
// light grey.
Builder backdrop_step(const std::vector<size_t>& cells) {
  Builder b(50, 240, 120);
  const auto grid = [&](bool after) {
    std::vector<std::array<float, 4>> buffer(200, {0.0103f, 0.0103f, 0.0103f, 1});
    // Cells are numbered row by row, 20 to a row, so cell 90 is column 10 of row 4 and starts at
    // 120,48 with 12-point cells.
    for (size_t c : cells) buffer[c] = after ? std::array<float, 4>{0.8879f, 0.8879f, 0.8879f, 1} : buffer[c];
    return std::make_shared<const check::raster::Grid>(check::raster::Grid::make(buffer, 20, 10));
  };
  // The frames share two grid objects, so frames 40 and 41 are the one pair whose pixels differ.
  const auto before = grid(false), after = grid(true);
  for (size_t f = 0; f < 50; ++f) b.r.grids.push_back(f < 41 ? before : after);
  b.r.tooltips.assign(50, std::nullopt);
  return b;
}

TEST(MotionGateRegions, ACellPatchSteppingWhereNoElementChangedIsAWindowSnap) {
  EXPECT_THAT(backdrop_step({90, 91, 92}).lines(),
              ElementsAre("snap@41 window (pixels): 3 cells (36×12 pt at 120,48) #1a1a1aff → #f2f2f2ff over frames 40–41"));
  EXPECT_THAT(backdrop_step({90, 91}).lines(),
              ElementsAre("snap@41 window (pixels): 2 cells (24×12 pt at 120,48) #1a1a1aff → #f2f2f2ff over frames 40–41"));
  EXPECT_THAT(backdrop_step({90}).lines(), IsEmpty());
  // Cell 111 is column 11 of row 5 and meets cell 90 just at a corner. The two do not join, and a
  // single cell is too small to report.
  EXPECT_THAT(backdrop_step({90, 111}).lines(), IsEmpty());  // diagonal neighbours
}

TEST(MotionGateRegions, WhatAnElementOrAHelpTagExplainsIsNotReported) {
  Builder tag = backdrop_step({90, 91, 92});
  // The tag is present in frame 40 alone, the frame before the change, and lies inside the changed
  // area.
  tag.r.tooltips[40] = check::Rect{130, 50, 10, 5};
  EXPECT_THAT(tag.lines(), IsEmpty());
  Builder input = backdrop_step({90, 91, 92});
  input.r.inputs.emplace_back(40, "script");
  EXPECT_THAT(input.lines(), IsEmpty());
  Builder moved = backdrop_step({90, 91, 92});
  const size_t t = moved.track("panel");
  // The one-point move falls on frame 41, the same frame in which the pixels change.
  for (size_t f = 0; f < 50; ++f) moved.snap(t, f, at(f < 41 ? 120.0f : 121.0f, 48, 36, 12, 0.01f));
  EXPECT_THAT(moved.lines(), IsEmpty());
}

TEST(MotionGateRegions, TheElementNamedIsTheTopOneUnderTheRegion) {
  Builder b = backdrop_step({90, 91, 92});
  const size_t under = b.track("sheet"), over = b.track("card");
  for (size_t f = 0; f < 50; ++f) {
    b.snap(under, f, at(0, 0, 240, 120));
    // Both elements contain the region 120–156 by 48–60, so the paint order `z` decides between
    // them, not the geometry.
    b.snap(over, f, at(100, 40, 80, 30));
    check::paint::Paint p;
    p.fill = {0, 0, 0, 0.5f};
    p.z = 1;
    b.paint(under, f, p);
    p.z = 2;
    b.paint(over, f, p);
  }
  const auto top = check::regions::top(b.r.tracks, 41, {120, 48, 36, 12});
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(*top, over);
  EXPECT_THAT(b.lines(),
              ElementsAre("snap@41 card (pixels): 3 cells (36×12 pt at 120,48) #1a1a1aff → #f2f2f2ff over frames 40–41"));
}

}  // namespace
}  // namespace vorn::motion_gate::testing
