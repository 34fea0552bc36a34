/*
 * Pins down the two forms of evidence drawn from a recording: a text dump of matching tracks and a
 * picture sheet of the frames around one asked for. The dump is compared character by character.
 * The sheet is checked by its dimensions and a few chosen pixels, which depend on its layout:
 * quarter-size tiles side by side, the asked frame in the fifth column.
 */
#include <gtest/gtest.h>

#include "vorn/src/core/motion_rules/evidence.h"
#include "vorn/src/core/motion_rules/raster.h"
#include "vorn/tests/engine/motion_gate/builder.h"

namespace vorn::motion_gate::testing {
namespace {

TEST(MotionGateEvidence, TheDumpListsMatchingTracksAndTheirSnapsInRange) {
  Builder b(4);
  const size_t row = b.track("list/row");
  b.track("other");
  // 1.25 is exact in binary and lies halfway between two one-decimal values; it prints as 1.2
  // because ties round to even.
  for (size_t f = 0; f < 4; ++f) b.snap(row, f, at(1.25f, 2, 30, 40, 0.5f));
  check::paint::Paint p;
  p.fill = {1, 0, 0, 1};
  p.marks = 16;
  // The track's first snap is at frame 0, so snap index and frame number agree. Frame 1 has no
  // paint and prints none, while the default paint of frame 3 still prints its z.
  b.paint(row, 2, p);
  b.paint(row, 3, check::paint::Paint{});
  b.r.instant[1] = true;
  const std::string snap_line = "[    1.2     2.0   30.0   40.0] vis [   1.2    2.0   30.0   40.0] op 0.500 sc 1.000 10000000";
  EXPECT_EQ(check::evidence::dump(b.r, "row", 1, 4),
            "list/row\n"
            "     1 " + snap_line + " INSTANT\n"
            "     2 " + snap_line + " fill=#ff0000ff z=0 intent=0x10\n"
            "     3 " + snap_line + " z=0\n");
  EXPECT_EQ(check::evidence::dump(b.r, "nothing", 0, UINT64_MAX), "");
  // An empty filter matches every track, and a range with no snaps still lists the track names.
  EXPECT_EQ(check::evidence::dump(b.r, "", 9, 10), "list/row\nother\n");
}

TEST(MotionGateEvidence, TheSheetHasNineColumnsAndASwatchRowPerPaintedColour) {
  Builder b(40, 1280, 800);
  const auto grid = std::make_shared<const check::raster::Grid>(check::raster::rasterize_with({}, {}, 1280, 800, 1));
  b.r.grids.assign(40, grid);
  const size_t row = b.track("list/row");
  for (size_t f = 0; f < 40; ++f) {
    b.snap(row, f, at(8, 8, 200, 40));
    check::paint::Paint p;
    p.fill = {1, 1, 1, 1};
    p.border = {0, 0, 1, 1};
    b.paint(row, f, p);
  }
  const auto sheet = check::evidence::sheet(b.r, 30, "row");
  ASSERT_TRUE(sheet.has_value()) << sheet.error();
  // Each column is 1280 / 4 = 320 pixels plus 6, and 9 x 326 = 2934.
  EXPECT_EQ(sheet->width, 2934u);
  // The unfiltered sheet below is 204 high, so fill and border add 24 pixels, 12 for each swatch
  // row.
  EXPECT_EQ(sheet->height, 228u);
  EXPECT_EQ(check::evidence::sheet(b.r, 30, "")->height, 204u);
  // Frames 34 to 42 are wanted around 38, but the recording ends at 39, which leaves six columns.
  EXPECT_EQ(check::evidence::sheet(b.r, 38, "")->width, 6u * 326u);
  // The marker row of the asked frame (the fifth column) and the outline in red.
  const auto px = [&](uint64_t x, uint64_t y) {
    const uint8_t* p = &sheet->rgb[(y * sheet->width + x) * 3];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(px(4 * 326 + 10, 0), (std::array<int, 3>{255, 210, 80}));
  EXPECT_EQ(px(4 * 326 + 10, 2), (std::array<int, 3>{255, 70, 70}));
  EXPECT_FALSE(check::evidence::sheet(b.r, 45, "").has_value());  // no recorded frame near
  // An outline reaching far past the tile on both sides is drawn without walking its whole
  // length.
  Builder wide = b;
  for (auto& [f, s] : wide.r.tracks[0].snaps) s.vis = {-4e9f, 8, 8e9f, 40};
  const auto far = check::evidence::sheet(wide.r, 30, "row");
  ASSERT_TRUE(far.has_value());
  // The outline's y of 8 lands on row 2 at quarter size. The + 1 picks the green byte, 70 in the
  // outline's colour.
  EXPECT_EQ(far->rgb[((2 * far->width) + 4 * 326) * 3 + 1], 70);  // pixel 0 of the edge
  for (auto& [f, s] : wide.r.tracks[0].snaps) s.vis = {-1000, 8, 3000, 40};
  const auto across = check::evidence::sheet(wide.r, 30, "row");
  EXPECT_EQ(across->rgb[((2 * across->width) + 4 * 326 + 10) * 3 + 1], 70);
  Builder huge(10, 16384, 100);
  EXPECT_FALSE(check::evidence::sheet(huge.r, 5, "").has_value());  // 9 × 4102 pixels wide
}

}  // namespace
}  // namespace vorn::motion_gate::testing
