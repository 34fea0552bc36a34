// The render probe's fixed scenes against their committed goldens.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "vorn/src/gpu/backend.h"
#include "vorn/src/render/probe/probe.h"
#include "vorn/tests/render/png_read.h"

namespace {

using namespace vorn::render;

// Paths are relative, so the tests must run from the directory that contains vorn. A file that
// can't be opened yields an empty string instead of an error at this point.
std::string read_fixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The sizes listed must be those the goldens were saved at. A bad fixture or a size mismatch stops
// the whole test, whereas a pixel difference is reported and the next scene still runs.
TEST(RenderProbe, ScenesMatchTheirGoldens) {
  struct Scene {
    const char* name;
    std::uint32_t width, height;
  };
  for (const auto& scene : {Scene{"cards", 240, 160}, Scene{"vector", 320, 180}, Scene{"layers", 240, 160},
                            Scene{"blurs", 240, 160}, Scene{"backdrops", 240, 160}}) {
    auto records =
        probe::parse_records(read_fixture(std::string("vorn/tools/render-probe/fixtures/") + scene.name + ".json"));
    ASSERT_TRUE(records) << records.error().message;
    auto frame = probe::render(*records, scene.width, scene.height);
    std::string golden = std::string("vorn/tools/render-probe/goldens/") + scene.name + ".png";
    auto png = golden::read_png(golden);
    ASSERT_TRUE(png) << golden;
    ASSERT_EQ(png->width, scene.width);
    const auto& want = png->pixels;
    // Equal sizes are required before the loop, which indexes both buffers with one counter.
    ASSERT_EQ(want.size(), frame.rgba.size());
    int worst = 0;
    // Keeps the largest difference over every channel of every pixel, so one byte off by 2 fails
    // the scene however well the rest matches.
    for (std::size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(int(want[i]) - int(frame.rgba[i])));
    EXPECT_LE(worst, 1) << scene.name;
  }
}

// The own back end runs the same kernels on the soft device: every scene's bytes are the stock
// back end's exactly, the blur pyramid's mip levels, backdrop copies and clears included.
TEST(RenderProbe, ScenesDrawTheSameBytesOnBothBackEnds) {
  // All scenes are drawn at 240 by 160, even the one whose golden is larger, since the two results
  // are compared only with each other.
  for (const char* name : {"cards", "vector", "layers", "blurs", "backdrops"}) {
    auto records = probe::parse_records(read_fixture(std::string("vorn/tools/render-probe/fixtures/") + name + ".json"));
    ASSERT_TRUE(records) << records.error().message;
    // The choice of back end is process-wide, so it is reset before each choice and once more at
    // the end, leaving none behind for later tests.
    vorn::gpu::backend::reset_for_tests();
    vorn::gpu::backend::choose(vorn::gpu::GpuBackend::Stock);
    const auto stock = probe::render(*records, 240, 160);
    vorn::gpu::backend::reset_for_tests();
    vorn::gpu::backend::choose(vorn::gpu::GpuBackend::Metal);
    const auto own = probe::render(*records, 240, 160);
    vorn::gpu::backend::reset_for_tests();
    EXPECT_TRUE(own.rgba == stock.rgba) << name;
    // Two blank images would also compare equal, so at least one byte must be non-zero.
    EXPECT_TRUE(std::any_of(own.rgba.begin(), own.rgba.end(), [](std::uint8_t v) { return v != 0; })) << name;
  }
}

// Among the refused inputs are a wrong element count, an unknown key, a fractional kind and a
// repeated key.
TEST(RenderProbe, InputErrors) {
  const char* bad[] = {
      "{",
      "{}",
      "[1]",
      R"([{"rect":[1,2,3]}])",
      R"([{"rect":[1,2,3,"x"]}])",
      R"([{"colour":[1,2,3,4]}])",
      R"([{"params":[0,14,0,0]}])",
      R"([{"params":[0,2.5,0,0]}])",
      R"([{"fade":[0,0,0,-1]}])",
      R"([{"params":[0,9,0,0]}])",
      R"([{"params":[0,8,0,0]}])",
      R"([{"rect":[1,2,3,4],"rect":[1,2,3,4]}])",
  };
  for (const char* text : bad) EXPECT_FALSE(probe::parse_records(text)) << text;
  // 4294967295 is the largest 32-bit unsigned value and must come through exactly; a float would
  // round it to 4294967296. The -1 refused above would wrap to this same number if it were merely
  // cast. A record without a clip gets UNCLIPPED.
  auto ok = probe::parse_records(R"([{"rect":[1,2,3,4],"fade":[1,2,3,4294967295]}])");
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)[0].clip, UNCLIPPED);
  EXPECT_EQ((*ok)[0].fade[3], 4294967295u);
}

}  // namespace
