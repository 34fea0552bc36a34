/*
 * Checks how a region of a frame is chosen, cut out and assembled into strips. Elements carry
 * boxes in points; a key or path selects one, scaling and clipping turn it into a pixel rectangle,
 * and that rectangle drives the byte copies. Strip tests then stack regions into a tile and lay
 * tiles out in a grid with gaps, up to the PNG on disk. Frames are tightly packed RGBA, four bytes
 * a pixel, and bad selections end the process with code 2 while strip errors come back as values.
 */
#include "vorn/src/tooling/headless/crop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <tuple>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using vorn::tooling::crop::Element;
using vorn::tooling::crop::PixelRect;
namespace strip = vorn::tooling::strip;

// A frame whose every byte tells its own position.
std::vector<std::uint8_t> numbered(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> f(std::size_t(w) * h * 4);
  // The value wraps at 256, and i / 251 adds a slow drift so that the pattern does not simply
  // repeat: byte 0 is 0 while byte 256 is 1. A copy from the wrong row or column therefore shows
  // up.
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = std::uint8_t(i * 7 + i / 251);
  return f;
}

// The opaque mid-grey that fills gaps and the space beside narrow regions.
bool grey(const std::uint8_t* p) { return p[0] == 128 && p[1] == 128 && p[2] == 128 && p[3] == 255; }

TEST(Crop, CutsRowsAndConvertsPointsToTouchedPixels) {
  const auto frame = numbered(5, 4);
  EXPECT_EQ(vorn::tooling::crop::crop(frame, 5, {0, 0, 5, 4}), frame);
  EXPECT_TRUE(vorn::tooling::crop::crop(frame, 5, {1, 1, 0, 3}).empty());
  // Two rows of two pixels make 16 bytes, so byte 8 begins the second row, taken from row 3 of the
  // frame.
  auto cut = vorn::tooling::crop::crop(frame, 5, {1, 2, 2, 2});
  ASSERT_EQ(cut.size(), 16u);
  EXPECT_EQ(cut[0], frame[(2 * 5 + 1) * 4]);
  EXPECT_EQ(cut[8], frame[(3 * 5 + 1) * 4]);

  struct Case {
    float x, y, w, h, scale;
    std::optional<PixelRect> want;
  } cases[] = {
      {10.25f, 0, 20.5f, 10, 2, PixelRect{20, 0, 42, 20}},
      {90, 5, 50, 10, 1, PixelRect{90, 5, 10, 10}},    // cut at the frame's right edge
      {100, 5, 10, 10, 1, std::nullopt},              // starts at the edge: empty
      {-5, -5, 10, 10, 1, PixelRect{0, 0, 5, 5}},
      {0, 0, 3e38f, 3e38f, 2, PixelRect{0, 0, 100, 50}},  // saturates, then cut
  };
  // The near edge rounds down and the far edge up, so each pixel touched is kept: 10.25 * 2 = 20.5
  // starts at 20, and 30.75 * 2 = 61.5 ends at 62, which makes the width 42.
  for (const Case& c : cases) {
    EXPECT_EQ(vorn::tooling::crop::to_pixels(c.x, c.y, c.w, c.h, c.scale, 100, 50), c.want) << c.x << " " << c.w;
  }
}

// Boxes are in points and the frame is 200 by 100 pixels at scale 2, so the live "card" at (2, 2)
// sized 3 by 3 becomes {4, 4, 6, 6}. "root/card" matches no key and is found by its path. "gone"
// starts at pixel 600, past the right edge.
TEST(Crop, SnapshotKeyFindsTheFirstElementByKeyThenPath) {
  const std::vector<Element> elements = {
      {"root/old", std::string("card"), 0, 0, 10, 10, true},  // exiting: never found
      {"root/card", std::string("other"), 1, 1, 4, 4, false},
      {"root/x", std::string("card"), 2, 2, 3, 3, false},
      {"root/empty", std::string("gone"), 300, 0, 3, 3, false},
  };
  vorn::tooling::args::Args options;
  EXPECT_EQ(vorn::tooling::crop::snap_rect_of(elements, options, 200, 100, 2), std::nullopt);
  options.crop_key = "card";
  EXPECT_EQ(vorn::tooling::crop::snap_rect_of(elements, options, 200, 100, 2), (PixelRect{4, 4, 6, 6}));
  options.crop_key = "root/card";
  EXPECT_EQ(vorn::tooling::crop::snap_rect_of(elements, options, 200, 100, 2), (PixelRect{2, 2, 8, 8}));
  for (auto [key, message] : {std::pair{"nope", "--crop nope: no element has that key or path"},
                              {"gone", "--crop gone: the element is empty or outside the frame"}}) {
    options.crop_key = key;
    EXPECT_EXIT(vorn::tooling::crop::snap_rect_of(elements, options, 200, 100, 2), ::testing::ExitedWithCode(2),
                message);
  }
}

// The last field is the parent's index, and being on the stage is decided by following it, not by
// comparing path text. The stray "target" comes first in the list, so a search that ignored the
// parents would return it.
TEST(Crop, OnThePlaygroundTheKeyIsLookedUpUnderTheStage) {
  // 0 the window; 1 the stage; 2 an unkeyed box whose path begins like the stage's; 3 a "target"
  // inside that box, outside the stage; 4 the target on the stage. 5 a stage keyed with '+'.
  std::vector<Element> elements = {
      {"p", std::string("p"), 0, 0, 100, 50, false, std::nullopt},
      {"p/playground-stage-3", std::string("playground-stage-3"), 10, 0, 40, 40, false, 0},
      {"p/playground-stage-30", std::nullopt, 60, 0, 10, 10, false, 0},
      {"p/playground-stage-30/target", std::string("target"), 60, 0, 5, 5, false, 2},
      {"p/playground-stage-3/target", std::string("target"), 20, 10, 4, 4, false, 1},
  };
  vorn::tooling::args::Args options;
  options.playground = vorn::tooling::args::Playground{};
  options.snap = "s.png";
  EXPECT_EQ(vorn::tooling::crop::snap_rect_of(elements, options, 200, 100, 2), (PixelRect{20, 0, 80, 80}));
  options.crop_key = "target";
  EXPECT_EQ(vorn::tooling::crop::snap_rect_of(elements, options, 200, 100, 2), (PixelRect{40, 20, 8, 8}))
      << "a path that merely begins with the stage's is not on the stage";
  // The window's root contains the stage but is not on it, so its key is refused here.
  options.crop_key = "p";
  EXPECT_EXIT(vorn::tooling::crop::snap_rect_of(elements, options, 200, 100, 2), ::testing::ExitedWithCode(2),
              "--crop p: no element on the playground's stage has that key or path");
  // The root's box of 100 by 50 points covers the full frame at scale 2.
  options.whole_window = true;
  EXPECT_EQ(vorn::tooling::crop::snap_rect_of(elements, options, 200, 100, 2), (PixelRect{0, 0, 200, 100}));

  // A stage key may carry a '+'; one past 32 bits is no stage, so the whole window is searched.
  options.whole_window = false;
  // With no key to look up, the stage itself is the crop. The stage is recognised by its key: the
  // path is left unchanged below while the key alone decides the result.
  options.crop_key.reset();
  elements[1].key = "playground-stage-+7";
  EXPECT_EQ(vorn::tooling::crop::snap_rect_of(elements, options, 200, 100, 2), (PixelRect{20, 0, 80, 80}));
  elements[1].key = "playground-stage-4294967296";
  EXPECT_EQ(vorn::tooling::crop::snap_rect_of(elements, options, 200, 100, 2), std::nullopt);
}

TEST(Strip, TileStacksRegionsWithGreyGaps) {
  const auto frame = numbered(200, 120);
  const std::vector<PixelRect> regions = {{0, 0, 100, 50}, {10, 60, 60, 40}};
  // The tile is as wide as the widest region, 100, and 50 + 8 + 40 = 98 high. The second region
  // starts at row 58 and leaves columns 60 to 99 grey.
  auto tile = strip::tile(frame, 200, 120, regions, 8);
  ASSERT_TRUE(tile);
  ASSERT_EQ(tile->size(), 100u * 98 * 4);
  auto at = [&](std::uint32_t x, std::uint32_t y) { return tile->data() + (y * 100 + x) * 4; };
  auto frame_at = [&](std::uint32_t x, std::uint32_t y) { return frame.data() + (y * 200 + x) * 4; };
  for (std::uint32_t y = 0; y < 98; ++y) {
    for (std::uint32_t x = 0; x < 100; ++x) {
      const std::uint8_t* want = y < 50 ? frame_at(x, y) : (y >= 58 && x < 60) ? frame_at(10 + x, 60 + y - 58) : nullptr;
      if (want) {
        ASSERT_EQ(std::memcmp(at(x, y), want, 4), 0) << x << "," << y;
      }
      else ASSERT_TRUE(grey(at(x, y))) << x << "," << y;
    }
  }
  // A zero-height region still adds its gap; no regions give the whole frame.
  EXPECT_EQ(strip::tile(frame, 200, 120, std::vector<PixelRect>{{0, 0, 10, 0}, {0, 0, 10, 5}}, 8)->size(), 10u * 13 * 4);
  EXPECT_EQ(*strip::tile(frame, 200, 120, {}, 8), frame);
}

// A region may end exactly on the edge, 150 + 50 = 200, but not one pixel further. The sums need
// 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 16 in 32 bits and seem to fit a height of 120.
TEST(Strip, RegionsOutsideTheFrameAreRefusedIn64Bits) {
  const auto frame = numbered(200, 120);
  EXPECT_TRUE(strip::tile(frame, 200, 120, std::vector<PixelRect>{{150, 0, 50, 120}}, 8));
  for (PixelRect outside : {PixelRect{150, 0, 51, 10}, PixelRect{0, 100, 10, 21},
                            PixelRect{0xFFFFFF00u, 0, 0x200, 1}, PixelRect{0, 0xFFFFFFF0u, 1, 0x20}}) {
    EXPECT_EQ(strip::tile(frame, 200, 120, std::vector<PixelRect>{outside}, 8).error(), "--crop outside the frame")
        << outside.x << "," << outside.y;
  }
}

TEST(Strip, GridsAndTheirLimits) {
  struct Case {
    std::uint64_t tiles, cols, columns, rows, width, height;
  } cases[] = {
      {5, 10, 5, 1, 5 * 30 + 4 * 8, 20},
      {5, 2, 2, 3, 2 * 30 + 8, 3 * 20 + 2 * 8},
      {1, 1, 1, 1, 30, 20},
  };
  for (const Case& c : cases) {
    // Columns never exceed the number of tiles, and rows round up: five tiles in two columns need
    // three rows. Gaps lie between tiles only, hence one fewer than the tiles along each side.
    auto s = strip::size_of(30, 20, {}, 8, c.cols, c.tiles);
    EXPECT_EQ(std::tie(s.columns, s.rows, s.width, s.height), std::tie(c.columns, c.rows, c.width, c.height))
        << c.tiles << " tiles, cols " << c.cols;
  }
  EXPECT_EQ(strip::too_large("s.png", 1000, 1000, {}, 8, 10, 20), std::nullopt);
  EXPECT_EQ(strip::too_large("s.png", 1000, 1000, {}, 8, 40, 40), "--strip s.png: 40312x1000 pixels is too large");
  // Two regions and a gap come to 8000000008 rows, more than 32 bits hold, and the message must
  // show the unwrapped sum.
  const std::vector<PixelRect> tall = {{0, 0, 1, 4000000000u}, {0, 0, 1, 4000000000u}};
  EXPECT_EQ(strip::too_large("t.png", 1, 1, tall, 8, 1, 1), "--strip t.png: 1x8000000008 pixels is too large");

  // The process id keeps test processes running at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("vorn-strip-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::vector<std::vector<std::uint8_t>> tiles(5, numbered(30, 20));
  // No tiles counts as success and creates no file.
  ASSERT_TRUE(strip::write_strip((dir / "none.png").string(), {}, 30, 20, {}, 8, 2));
  EXPECT_FALSE(std::filesystem::exists(dir / "none.png"));
  ASSERT_TRUE(strip::write_strip((dir / "s.png").string(), tiles, 30, 20, {}, 8, 2));
  // The PNG header's size: 68 by 76 pixels.
  unsigned char header[24] = {};
  std::ifstream((dir / "s.png").string(), std::ios::binary).read(reinterpret_cast<char*>(header), 24);
  // In a PNG the width occupies bytes 16 to 19 and the height bytes 20 to 23, high byte first.
  // Both sizes are below 256, so the last byte of each is enough.
  EXPECT_EQ(header[19], 68);
  EXPECT_EQ(header[23], 76);
  std::filesystem::remove_all(dir);
}

}  // namespace
