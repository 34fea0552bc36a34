/*
 * Tests how paint records are averaged into a coarse grid of colour cells. Records are given in
 * pixels, the window in points, and the scale connects the two: at scale 2, a 12 pt cell is 24 px
 * wide. Expected cells are mostly produced by sending a known linear colour through Grid::make, so
 * both sides share the same conversion and rounding. Records are drawn in list order, and their
 * kind decides whether they fill, open or close a layer, or leave no trace.
 */
#include <gtest/gtest.h>

#include "vorn/src/core/motion_rules/raster.h"

namespace vorn::motion_gate::check::raster {
namespace {

Record box(float x, float y, float w, float h, float kind, std::array<float, 4> fill) {
  Record r{};
  r[0] = x, r[1] = y, r[2] = w, r[3] = h;
  for (size_t i = 0; i < 4; ++i) r[8 + i] = fill[i];
  r[17] = kind;
  // The clip is opened wide because a zeroed one would have no area and would hide the box. Slots
  // 24 and 25 are its near corner, 26 and 27 its far one.
  r[24] = r[25] = -1e9f;
  r[26] = r[27] = 1e9f;
  return r;
}

std::array<int16_t, 3> lab_of(float r, float g, float b) {
  // A grid of one opaque cell yields the stored integers for a colour, so the tests need not spell
  // them out.
  return Grid::make(std::vector<std::array<float, 4>>{{r, g, b, 1}}, 1, 1).cells[0];
}

TEST(MotionGateRaster, GridSizeFollowsTheWindowInTwelvePointCells) {
  const Grid g = rasterize_with({}, {}, 100, 30, 2);
  // Part cells are rounded up: 100/12 is 8.33 and gives 9 columns, and 30/12 is 2.5 and gives 3
  // rows. An empty window still has one cell, so the grid is never without data.
  EXPECT_EQ(g.cols, 9u);
  EXPECT_EQ(g.rows, 3u);
  for (const auto& c : g.cells) EXPECT_EQ(c, (std::array<int16_t, 3>{0, 0, 0}));
  EXPECT_EQ(rasterize_with({}, {}, 0, 0, 1).cells.size(), 1u);
}

TEST(MotionGateRaster, BoxesCoverCellsByArea) {
  const std::vector<Record> aligned = {box(24, 0, 24, 24, 0, {1, 0, 0, 1})};
  const Grid g = rasterize_with(aligned, {}, 48, 12, 2);
  EXPECT_EQ(g.cells[1], lab_of(1, 0, 0));
  EXPECT_EQ(g.cells[0], lab_of(0, 0, 0));
  // Shifted by 12 px, the box covers the right half of cell 0 and the left half of cell 1, so both
  // come out as half red over black.
  const std::vector<Record> half = {box(12, 0, 24, 24, 0, {1, 0, 0, 1})};
  const Grid h = rasterize_with(half, {}, 48, 12, 2);
  EXPECT_EQ(h.cells[0], lab_of(0.5f, 0, 0));
  EXPECT_EQ(h.cells[1], lab_of(0.5f, 0, 0));
  // A record of kind 2 covers its whole cell here but counts for just 0.35 of it, since glyphs
  // leave much of their box empty.
  const std::vector<Record> glyph = {box(0, 0, 24, 24, 2, {1, 1, 1, 1})};
  EXPECT_EQ(rasterize_with(glyph, {}, 12, 12, 2).cells[0], lab_of(0.35f, 0.35f, 0.35f));
}

TEST(MotionGateRaster, LayersCompositeWithTheirOpacity) {
  Record layer = box(0, 0, 24, 24, 8, {0, 0, 0, 0.5f});
  const Record red = box(0, 0, 24, 24, 0, {1, 0, 0, 1});
  Record end{};
  end[17] = 9;
  const Grid closed = rasterize_with(std::vector<Record>{layer, red, end}, {}, 12, 12, 2);
  EXPECT_EQ(closed.cells[0], lab_of(0.5f, 0, 0));
  // A layer that is never closed is still composited at the end of the list, and a closing record
  // with no open layer is ignored.
  EXPECT_EQ(rasterize_with(std::vector<Record>{layer, red}, {}, 12, 12, 2).cells, closed.cells);
  EXPECT_EQ(rasterize_with(std::vector<Record>{end, red}, {}, 12, 12, 2).cells, rasterize_with(std::vector<Record>{red}, {}, 12, 12, 2).cells);
  // The clip begins at 100 px, past the 24 px box, so the layer's clip hides the red box although
  // that box has a wide clip of its own.
  layer[24] = 100, layer[25] = 100;  // a clip that excludes the box
  EXPECT_EQ(rasterize_with(std::vector<Record>{layer, red, end}, {}, 12, 12, 2).cells[0], lab_of(0, 0, 0));
}

TEST(MotionGateRaster, ShadowsEffectsAndBackdropsPaintNothing) {
  // The kind must match exactly: 0.5 is not rounded down to 0, which would paint this cell white,
  // and an unknown 99 is skipped without an error.
  for (const float kind : {3.0f, 12.0f, 13.0f, 0.5f, 99.0f}) {
    const std::vector<Record> one = {box(0, 0, 24, 24, kind, {1, 1, 1, 1})};
    EXPECT_EQ(rasterize_with(one, {}, 12, 12, 2).cells[0], lab_of(0, 0, 0)) << kind;
  }
}

TEST(MotionGateRaster, CellColoursComeBackAsOpaqueLinearRgb) {
  Grid g;
  // Cells are fixed-point with 8192 standing for a lightness of 1.0, so this pair is white and
  // black.
  g.cells = {{8192, 0, 0}, {0, 0, 0}};
  g.cols = 2;
  const color::Color white = g.color(0), black = g.color(1);
  EXPECT_NEAR(white.r, 1.0f, 1e-4f);
  EXPECT_NEAR(white.b, 1.0f, 1e-4f);
  EXPECT_EQ(white.a, 1.0f);
  EXPECT_EQ(black.r, 0.0f);
  EXPECT_EQ(black.a, 1.0f);
  // With two cells, index 2 is the first one out of range, and it must stop the process instead of
  // reading past the end.
  EXPECT_DEATH(g.color(2), "cell index out of range");
}

}  // namespace
}  // namespace vorn::motion_gate::check::raster

namespace vorn::motion_gate::check::raster {
namespace {

TEST(MotionGateRaster, RingsLeaveTheirInsideToWhatLiesBeneath) {
  Record gradient = box(0, 0, 72, 72, 4, {0, 1, 0, 1});
  // The 72 px box spans 3×3 cells and the ring is 24 px wide, exactly one cell. Cell 4 therefore
  // lies wholly inside it and stays black, not the green of the fill.
  gradient[16] = 24;  // border width: only the ring is drawn
  gradient[12] = 1, gradient[15] = 1;  // border red at the top
  // Both ends of the border's gradient are the same red, so a cell on the ring is plain red
  // wherever it is sampled.
  gradient[20] = 1, gradient[23] = 1;  // to red at the bottom
  const Grid g = rasterize_with(std::vector<Record>{gradient}, {}, 36, 36, 2);
  EXPECT_EQ(g.cells[0], lab_of(1, 0, 0));
  EXPECT_EQ(g.cells[4], lab_of(0, 0, 0));  // the middle cell
  Record shadow = box(0, 0, 72, 72, 1, {1, 1, 1, 1});
  // The hole is as large as the record's own rect, so nothing is left to paint in the middle cell.
  shadow[22] = 72, shadow[23] = 72;  // a hole the size of the rect
  EXPECT_EQ(rasterize_with(std::vector<Record>{shadow}, {}, 36, 36, 2).cells[4], lab_of(0, 0, 0));
}

}  // namespace
}  // namespace vorn::motion_gate::check::raster
