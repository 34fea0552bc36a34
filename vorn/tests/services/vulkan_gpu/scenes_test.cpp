// The renderer's frames through the Vulkan back end against the stock back end's pixels: the
// render probe's scenes (cards, vectors, layers, blurs, backdrops) within one 8-bit step as the
// target stores them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "vorn/src/render/render_probe/probe.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/render/renderer/surface_alpha.h"
#include "vorn/src/text/engine/atlas.h"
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

// The frame as the render probe reads it back (straight alpha, through the straight-alpha pass)
// and as its sRGB target stored it (premultiplied in linear light, then encoded).
struct Drawn {
  std::vector<std::uint8_t> straight, stored;
};

Drawn draw(const std::vector<render::Instance>& records, GpuBackend backend) {
  constexpr std::uint32_t W = 240, H = 160;
  constexpr auto FORMAT = ::gpu::TextureFormat::Rgba8UnormSrgb;
  backend::reset_for_tests();
  backend::choose(backend);
  Drawn out;
  {
    auto g = *render::Gpu::headless();
    render::Renderer renderer(g.device, FORMAT);
    render::surface_alpha::AlphaSurface alpha(g.device, FORMAT, W, H);
    render::GlyphAtlas glyphs;
    auto stored = render::Offscreen::with_format(g.device, W, H, FORMAT);
    auto straight = render::Offscreen::with_format(g.device, W, H, FORMAT);
    renderer.prepare(g.device, g.queue, glyphs, records, W, H);
    auto encoder = g.device.create_command_encoder("frame");
    renderer.draw(encoder, stored.view, {0, 0, 0, 0});
    // As the render probe reads a frame back.
    renderer.draw(encoder, alpha.view(), {0, 0, 0, 0});
    alpha.draw(encoder, straight.view);
    renderer.submit(g.queue, encoder);
    g.device.poll();
    out.stored = stored.read_rgba(g.device, g.queue);
    out.straight = straight.read_rgba(g.device, g.queue);
  }
  backend::reset_for_tests();
  return out;
}

// Compared as the target stored them, within one step but at some pixels of the cards, where the
// driver's arithmetic differs from the C++ kernels' and from the browser's WebGPU, whose pictures
// of the same records (shader_goldens/hand-cards and hand-vector) the stock back end meets within
// one step: the shadow's faint top edge over the gradient, darker by about a percent of alpha on
// the driver (one row, about 300 channels, 2 steps). Both back ends blend each draw over what the
// draw before stored. The one-step differences elsewhere are the driver's too: on the edge pixels
// of `vector` both compute the same linear value (to the bit, or within 4e-5), whose correctly
// rounded sRGB byte the stock back end stores and lavapipe misses by up to 0.6 of a step. The
// read-back with straight alpha is compared where the pixel is opaque: elsewhere its division by
// alpha turns one stored step of a faint edge into several.
TEST_F(VulkanTest, RenderProbeScenesMatchTheStockBackEnd) {
  struct Scene {
    const char* name;
    int steps;
  };
  for (const auto& scene : {Scene{"cards", 2}, Scene{"vector", 1}, Scene{"layers", 1}, Scene{"blurs", 1},
                            Scene{"backdrops", 1}}) {
    SCOPED_TRACE(scene.name);
    auto records =
        render::probe::parse_records(read_fixture(std::string("vorn/tools/render-probe/fixtures/") + scene.name + ".json"));
    ASSERT_TRUE(records) << records.error().message;
    const auto stock = draw(*records, GpuBackend::Stock);
    const auto ours = draw(*records, GpuBackend::Vulkan);
    ASSERT_EQ(ours.stored.size(), stock.stored.size());
    ASSERT_EQ(ours.straight.size(), stock.straight.size());
    int worst = 0, worst_opaque = 0;
    std::size_t beyond_one = 0;
    for (std::size_t i = 0; i < stock.stored.size(); ++i) {
      const int d = std::abs(ours.stored[i] - stock.stored[i]);
      worst = std::max(worst, d);
      beyond_one += d > 1;
      const std::size_t alpha = i / 4 * 4 + 3;
      if (stock.straight[alpha] == 255 && ours.straight[alpha] == 255) {
        worst_opaque = std::max(worst_opaque, std::abs(ours.straight[i] - stock.straight[i]));
      }
    }
    std::printf("%s: largest difference %d steps, %zu channels beyond one; opaque read back %d\n", scene.name, worst,
                beyond_one, worst_opaque);
    EXPECT_LE(worst, scene.steps);
    EXPECT_LE(worst_opaque, scene.steps);
    EXPECT_TRUE(std::any_of(ours.stored.begin(), ours.stored.end(), [](std::uint8_t v) { return v != 0; }));
  }
}

}  // namespace
}  // namespace vorn::gpu::vulkan::testing
