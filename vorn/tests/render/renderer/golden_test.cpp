// The render probe's fixed scenes against their committed goldens.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "sys/pixel_buffer/pixel_buffer.h"
#include "vorn/src/services/gpu_backend/backend.h"
#include "vorn/src/services/native_surface/native_surface.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/render_probe/probe.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/text/engine/atlas.h"
#include "vorn/tests/render/renderer/png_read.h"
#include "vorn/tests/render/renderer/uber_pipeline.h"

namespace {

using namespace vorn::render;

// Reads the whole file in one go, bytes unchanged. A path that can't be opened raises no error and
// yields an empty string, so a missing fixture only shows in what parse_records makes of it. The
// callers' paths are relative, so the tests must run from the directory that holds vorn/.
std::string read_fixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each scene carries the size its golden was saved at. A failed ASSERT ends the whole test, so the
// scenes after it go uncompared, while a colour difference is an EXPECT and lets the loop go on.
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
    // Must stay an ASSERT: the loop below indexes both arrays by the golden's length. With the
    // widths already equal, it also catches a difference in height.
    ASSERT_EQ(want.size(), frame.rgba.size());
    int worst = 0;
    // Keeps the largest difference of any single channel byte, alpha included; differences are not
    // summed or averaged.
    for (std::size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(int(want[i]) - int(frame.rgba[i])));
    // One step per channel is let through: 200 against 199 passes, 200 against 198 fails, even if
    // only one byte in the frame is that far off.
    EXPECT_LE(worst, 1) << scene.name;
  }
}

// The own back end runs the same kernels on the soft device: every scene's bytes are the stock
// back end's exactly, the blur pyramid's mip levels, backdrop copies and clears included.
TEST(RenderProbe, ScenesDrawTheSameBytesOnBothBackEnds) {
  // All scenes are drawn at 240 by 160 here, "vector" too, although its golden is larger. No
  // golden is read, so it is enough that both back ends get the same size.
  for (const char* name : {"cards", "vector", "layers", "blurs", "backdrops"}) {
    auto records = probe::parse_records(read_fixture(std::string("vorn/tools/render-probe/fixtures/") + name + ".json"));
    ASSERT_TRUE(records) << records.error().message;
    // probe::render takes no back end argument: it draws with whatever choose() set last, so the
    // choice is shared state and each one is made from a fresh reset.
    vorn::gpu::backend::reset_for_tests();
    vorn::gpu::backend::choose(vorn::gpu::GpuBackend::Stock);
    const auto stock = probe::render(*records, 240, 160);
    vorn::gpu::backend::reset_for_tests();
    vorn::gpu::backend::choose(vorn::gpu::GpuBackend::Metal);
    const auto own = probe::render(*records, 240, 160);
    // Reset before the checks and before the next scene's ASSERT, so that an early return leaves
    // no Metal choice behind for later tests.
    vorn::gpu::backend::reset_for_tests();
    EXPECT_TRUE(own.rgba == stock.rgba) << name;
    // Two blank frames would also be equal, so at least one byte must be non-zero.
    EXPECT_TRUE(std::any_of(own.rgba.begin(), own.rgba.end(), [](std::uint8_t v) { return v != 0; })) << name;
  }
}

// A native surface's pixel buffer is sampled in place through an external texture on both back
// ends, with the same bytes: BGRA and two-plane 4:2:0 frames, in a frame of their own.
TEST(RenderProbe, ExternalTexturesDrawTheSameBytesOnBothBackEnds) {
  // Draws one surface with the given back end and returns the pixels. The checks inside are
  // EXPECTs because gtest's fatal assertions need a function returning void.
  auto draw = [](vorn::gpu::GpuBackend backend, std::uint32_t format) {
    vorn::gpu::backend::reset_for_tests();
    vorn::gpu::backend::choose(backend);
    auto buffer = pixel_buffer::create(format, 4, 4);
    EXPECT_TRUE(buffer);
    // An empty result from both back ends would compare equal, but the non-zero check after the
    // two draws fails on it.
    if (!buffer) return std::vector<std::uint8_t>();
    for (std::size_t p = 0; p < (*buffer)->plane_count(); ++p) {
      const auto& plane = (*buffer)->plane(p);
      // Fills whole rows, any padding at their end included. The pattern wraps at 256 and is
      // shifted by plane: in plane 0 byte 7 is 259, stored as 3, and plane 1 starts at 11 instead
      // of 0.
      for (std::size_t i = 0; i < std::size_t(plane.bytes_per_row) * plane.height; ++i) {
        plane.data[i] = std::uint8_t(37 * i + 11 * p);
      }
    }
    const auto surface = vorn::native_surface::NativeSurface::make();
    // The buffer is moved into the surface, so it must be filled before this and not touched
    // after.
    EXPECT_TRUE(surface.push_oriented(std::move(*buffer), 1, {}));
    Gpu g = *Gpu::headless();
    Renderer renderer(g.device, gpu::TextureFormat::Rgba8UnormSrgb);
    GlyphAtlas glyphs;
    SurfaceDraw d;
    d.rect = {2, 3, 12, 9};
    d.surface = surface;
    // No records are given, so the surface is the only thing that can leave a mark on the cleared
    // target.
    renderer.prepare(g.device, g.queue, glyphs, {}, 16, 12);
    renderer.prepare_surfaces(g.device, g.queue, std::vector<SurfaceDraw>{d}, 16, 12);
    auto target = Offscreen::with_format(g.device, 16, 12, gpu::TextureFormat::Rgba8UnormSrgb);
    auto encoder = g.device.create_command_encoder("surface");
    renderer.draw(encoder, target.view, {0, 0, 0, 0});
    renderer.submit(g.queue, encoder);
    return target.read_rgba(g.device, g.queue);
  };
  for (const std::uint32_t format : {pixel_buffer::FORMAT_BGRA, pixel_buffer::FORMAT_420_FULL}) {
    const auto stock = draw(vorn::gpu::GpuBackend::Stock, format);
    const auto own = draw(vorn::gpu::GpuBackend::Metal, format);
    EXPECT_TRUE(own == stock) << format;
    EXPECT_TRUE(std::any_of(stock.begin(), stock.end(), [](std::uint8_t v) { return v != 0; })) << format;
  }
  // The last draw left Metal chosen; the tests that follow must not inherit it.
  vorn::gpu::backend::reset_for_tests();
}

// An indexed draw of a record's quad reads its vertices through the index buffer: indices that
// count up from the base vertex draw what the plain draw does, on both back ends. The stock back
// end's kernels build primitives from consecutive vertices, so other orders are refused there.
TEST(RenderProbe, IndexedDrawsDrawThePlainDrawsBytesOnBothBackEnds) {
  // Draws one card as four vertices, plain or through the index buffer, and returns whether
  // validation refused it along with the pixels. The index buffer is bound either way, so the two
  // draws differ only in the draw call.
  auto draw = [](vorn::gpu::GpuBackend backend, bool indexed, std::vector<std::uint16_t> indices) {
    vorn::gpu::backend::reset_for_tests();
    vorn::gpu::backend::choose(backend);
    Gpu g = *Gpu::headless();
    Renderer renderer(g.device, gpu::TextureFormat::Rgba8Unorm);
    GlyphAtlas glyphs;
    renderer.prepare(g.device, g.queue, glyphs, {}, 16, 12);
    Instance card;
    card.rect = {2.5f, 3.25f, 9, 6};
    card.fill = {0.8f, 0.4f, 0.2f, 1};
    card.params[1] = kind::ROUNDED;
    card.radii = {3, 3, 3, 3};
    auto records = g.device.create_buffer({"card", 128, gpu::BufferUsage::VERTEX | gpu::BufferUsage::COPY_DST, false});
    // Exactly 128 bytes are read from the card, the size of the buffer above, so Instance must not
    // become smaller than that.
    g.queue.write_buffer(records, 0, std::span(reinterpret_cast<const std::uint8_t*>(&card), 128));
    auto index = g.device.create_buffer({"indices", 16, gpu::BufferUsage::INDEX | gpu::BufferUsage::COPY_DST, false});
    // Six 16-bit indices take 12 of the buffer's 16 bytes; more than eight would not fit.
    g.queue.write_buffer(index, 0, std::span(reinterpret_cast<const std::uint8_t*>(indices.data()), indices.size() * 2));
    auto uber = golden::uber_pipeline(g.device, gpu::TextureFormat::Rgba8Unorm);
    auto group = renderer.bind_group(g.device, uber.group0(), renderer.uniforms(),
                                     g.device.create_texture({"atlas", 1, 1, 1, 1, 1, gpu::TextureFormat::R8Unorm,
                                                              gpu::TextureUsage::TEXTURE_BINDING}),
                                     g.device.create_texture({"images", 1, 1, 1, 1, 1, gpu::TextureFormat::Rgba8Unorm,
                                                              gpu::TextureUsage::TEXTURE_BINDING}),
                                     std::nullopt);
    auto target = Offscreen::with_format(g.device, 16, 12, gpu::TextureFormat::Rgba8Unorm);
    // Opened before encoding and closed after the submit, so a refusal at either step is caught
    // here and returned as a value.
    g.device.push_error_scope(gpu::ErrorFilter::Validation);
    auto encoder = g.device.create_command_encoder("indexed");
    // What prepare() staged has to be encoded ahead of the pass that reads it, and copies can't be
    // recorded inside a render pass.
    renderer.staging()->flush(encoder);
    {
      auto pass = encoder.begin_render_pass({"frame", {target.view}, std::nullopt});
      pass.set_pipeline(uber.pipeline);
      pass.set_bind_group(0, group);
      pass.set_vertex_buffer(0, records);
      pass.set_index_buffer(index, gpu::IndexFormat::Uint16, 2);  // from the second index
      // The 9 and the last 0 in the callers' lists are there to be missed: a draw that ignored the
      // bind offset would start at 9, which is vertex 8 after the base vertex of -1.
      if (indexed) pass.draw_indexed(4, 1, 0, -1);
      else pass.draw(4, 1);
    }
    g.queue.submit(encoder.finish());
    const bool refused = g.device.pop_error_scope().has_value();
    return std::pair{refused, target.read_rgba(g.device, g.queue)};
  };
  // The stock back end's plain draw is the reference for both indexed draws below, so it is first
  // shown to be accepted and not blank.
  const auto [plain_refused, plain] = draw(vorn::gpu::GpuBackend::Stock, false, {9, 1, 2, 3, 4, 0});
  EXPECT_FALSE(plain_refused);
  EXPECT_TRUE(std::any_of(plain.begin(), plain.end(), [](std::uint8_t v) { return v != 0; }));
  for (const auto backend : {vorn::gpu::GpuBackend::Stock, vorn::gpu::GpuBackend::Metal}) {
    const auto [refused, pixels] = draw(backend, true, {9, 1, 2, 3, 4, 0});  // 0, 1, 2, 3 once the base vertex is added
    EXPECT_FALSE(refused);
    EXPECT_TRUE(pixels == plain) << int(backend);
  }
  // Less the base vertex these are 0, 2, 1, 3. Only the refusal is checked; the pixels of a
  // refused draw are ignored.
  EXPECT_TRUE(draw(vorn::gpu::GpuBackend::Stock, true, {9, 1, 3, 2, 4, 0}).first);
  vorn::gpu::backend::reset_for_tests();
}

// Bad input must come back as an error value from parse_records. The list covers broken JSON,
// wrong shapes and types, an unknown key, values that are refused and a key given twice.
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
  auto ok = probe::parse_records(R"([{"rect":[1,2,3,4],"fade":[1,2,3,4294967295]}])");
  ASSERT_TRUE(ok);
  // A record that names no clip gets UNCLIPPED.
  EXPECT_EQ((*ok)[0].clip, UNCLIPPED);
  // The largest 32-bit unsigned value is accepted and kept exactly, whereas the list above has -1
  // refused in the same place.
  EXPECT_EQ((*ok)[0].fade[3], 4294967295u);
}

}  // namespace
