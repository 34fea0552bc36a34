// The renderer's frames through the Vulkan back end against the stock back end's pixels: the
// render probe's scenes (cards, vectors, layers, blurs, backdrops) within one 8-bit step.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "vorn/src/render/render_probe/probe.h"
#include "vorn/src/services/gpu_backend/backend.h"
#include "vorn/tests/services/vulkan_gpu/vulkan_fixture.h"

namespace vorn::gpu::vulkan::testing {
namespace {

std::string read_fixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

render::probe::Frame draw(const std::vector<render::Instance>& records, GpuBackend backend) {
  backend::reset_for_tests();
  backend::choose(backend);
  auto frame = render::probe::render(records, 240, 160);
  backend::reset_for_tests();
  return frame;
}

// A channel of a straight-alpha pixel as the target stored it, premultiplied: the straight value
// is the stored one times 255 / alpha rounded, off by under half a step times 255 / alpha, so
// rounding it back gives the stored value exactly.
int stored(const std::vector<std::uint8_t>& rgba, std::size_t i) {
  const std::size_t alpha = i / 4 * 4 + 3;
  return i == alpha ? rgba[i] : int(std::lround(rgba[i] * rgba[alpha] / 255.0));
}

// Compared as the target stored them (the probe's straight alpha divides by alpha, which turns
// one stored step of a faint edge into several), within one step but at some pixels of two
// scenes, where the driver's arithmetic differs from the C++ kernels' and from the browser's
// WebGPU, whose pictures of the same records (shader_goldens/hand-cards and hand-vector) the
// stock back end meets within one step. Cards: the shadow's faint top edge over the gradient,
// darker by about a percent of alpha on the driver (one row, about 300 channels, 2 steps).
// Vector: anti-aliased edge pixels (about 10 channels, 2 steps).
TEST_F(VulkanTest, RenderProbeScenesMatchTheStockBackEnd) {
  struct Scene {
    const char* name;
    int steps;
  };
  for (const auto& scene : {Scene{"cards", 2}, Scene{"vector", 2}, Scene{"layers", 1}, Scene{"blurs", 1},
                            Scene{"backdrops", 1}}) {
    SCOPED_TRACE(scene.name);
    auto records =
        render::probe::parse_records(read_fixture(std::string("vorn/tools/render-probe/fixtures/") + scene.name + ".json"));
    ASSERT_TRUE(records) << records.error().message;
    const auto stock = draw(*records, GpuBackend::Stock);
    const auto ours = draw(*records, GpuBackend::Vulkan);
    ASSERT_EQ(ours.rgba.size(), stock.rgba.size());
    int worst = 0;
    std::size_t beyond_one = 0;
    for (std::size_t i = 0; i < stock.rgba.size(); ++i) {
      const int d = std::abs(stored(ours.rgba, i) - stored(stock.rgba, i));
      worst = std::max(worst, d);
      beyond_one += d > 1;
    }
    std::printf("%s: largest difference %d steps, %zu channels beyond one\n", scene.name, worst, beyond_one);
    EXPECT_LE(worst, scene.steps);
    EXPECT_TRUE(std::any_of(ours.rgba.begin(), ours.rgba.end(), [](std::uint8_t v) { return v != 0; }));
  }
}

}  // namespace
}  // namespace vorn::gpu::vulkan::testing
