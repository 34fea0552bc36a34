/*
 * Runs the renderer on a headless device and checks bytes, counts and callback arguments. A frame
 * goes through prepare, draw_load and submit before its pixels are read back, which Harness::frame
 * wraps in one call. Other tests cover pipelines per format, readback row sizes and the division
 * of colour by alpha. The last one expects the process to die on broken layer scopes or a format
 * that was not added.
 */
#include "vorn/src/render/renderer/renderer.h"

#include <gtest/gtest.h>

#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/surface_alpha.h"
#include "vorn/src/text/engine/atlas.h"

namespace {

using namespace vorn::render;
using gpu::TextureFormat;

// Members are initialised in the order declared, so g must stay ahead of renderer, which is built
// from its device.
struct Harness {
  Gpu g = *Gpu::headless();
  Renderer renderer{g.device, TextureFormat::Rgba8Unorm};
  GlyphAtlas glyphs;

  // Draws the records into a new target and returns its RGBA bytes. With clear empty, the target's
  // earlier content is loaded instead, so the grey fill shows wherever nothing is drawn.
  std::vector<std::uint8_t> frame(const std::vector<Instance>& records, std::uint32_t w, std::uint32_t h,
                                  std::optional<std::array<float, 4>> clear, const EffectCallback& callback = {}) {
    auto target = Offscreen::with_format(g.device, w, h, TextureFormat::Rgba8Unorm);
    // Paint the target grey first so that a missing clear shows.
    std::fill(target.texture.state().bytes.begin(), target.texture.state().bytes.end(), 0x80);
    // draw_load takes no records: it draws what prepare was last given, so this call has to come
    // first.
    renderer.prepare(g.device, g.queue, glyphs, records, w, h);
    auto encoder = g.device.create_command_encoder();
    renderer.draw_load(encoder, target.view, DrawLoad{clear.has_value(), clear.value_or(std::array<float, 4>{})},
                       std::nullopt, callback);
    renderer.submit(g.queue, encoder);
    return target.read_rgba(g.device, g.queue);
  }
};

TEST(Renderer, UberShaderHasItsKernel) {
  Gpu g = *Gpu::headless();
  // The scope must be open before the Renderer is built in order to catch validation errors from
  // its construction.
  g.device.push_error_scope(gpu::ErrorFilter::Validation);
  Renderer renderer(g.device, TextureFormat::Bgra8UnormSrgb);
  auto error = g.device.pop_error_scope();
  EXPECT_FALSE(error) << error->message;
  EXPECT_EQ(renderer.uniform_alignment(), 256u);
  EXPECT_EQ(renderer.uniforms().size(), 256u + 16);
  EXPECT_EQ(renderer.instance_capacity(), 256u);
}

TEST(Renderer, FormatsKeepTheirPipelines) {
  Harness s;
  s.renderer.set_format(s.g.device, TextureFormat::Rgba8Unorm);  // current: nothing happens
  EXPECT_EQ(s.renderer.pipeline_count(), 1u);
  EXPECT_FALSE(s.renderer.srgb_blend);
  s.renderer.set_format(s.g.device, TextureFormat::Rgba8UnormSrgb);
  // The flag depends on the path taken, not just on the current format: it is false under
  // Rgba8Unorm at the start, still false after the switch to sRGB, and true once the renderer
  // returns to Rgba8Unorm.
  EXPECT_FALSE(s.renderer.srgb_blend);
  s.renderer.set_format(s.g.device, TextureFormat::Rgba8Unorm);
  EXPECT_TRUE(s.renderer.srgb_blend);
  // Going back to a known format reuses its pipeline, so three set_format calls leave two.
  EXPECT_EQ(s.renderer.pipeline_count(), 2u);
  s.renderer.add_format(s.g.device, TextureFormat::Rgba16Float);
  // Adding a format twice counts once, and the current format stays as it was.
  s.renderer.add_format(s.g.device, TextureFormat::Rgba16Float);
  EXPECT_EQ(s.renderer.pipeline_count(), 3u);
  EXPECT_EQ(s.renderer.format(), TextureFormat::Rgba8Unorm);
}

TEST(Renderer, PrecompiledLibrarySwitch) {
  // Matching is by exact spelling: "yes" and "TRUE" turn the library off, while "YES" and "True"
  // do not. An unset variable allows it.
  for (auto [value, allowed] : {std::pair<const char*, bool>{nullptr, true}, {"1", false}, {"true", false},
                                {"TRUE", false}, {"yes", false}, {"YES", true}, {"True", true}, {"0", true}, {"2", true}}) {
    EXPECT_EQ(metallib_allowed(value), allowed) << (value ? value : "(unset)");
  }
}

TEST(Offscreen, BytesPerRow) {
  // Four bytes per pixel, rounded up to a multiple of 256: 64 pixels fill 256 exactly, 65 need 260
  // and so take 512, and 640 give 2560, already a multiple.
  for (auto [width, bpr] : {std::pair{1u, 256u}, {64u, 256u}, {65u, 512u}, {640u, 2560u}}) {
    EXPECT_EQ(readback_bytes_per_row(width), bpr) << width;
  }
}

TEST(Renderer, EmptyFrameClearsOrLeavesTheTarget) {
  Harness s;
  auto cleared = s.frame({}, 4, 4, std::array<float, 4>{0.2f, 0.4f, 0.6f, 1.0f});
  // 0.2 * 255 = 51 and 0.6 * 255 = 153.
  EXPECT_EQ(cleared[0], 51);
  EXPECT_EQ(cleared[2], 153);
  auto loaded = s.frame({}, 4, 4, std::nullopt);
  EXPECT_EQ(loaded[0], 0x80);
}

TEST(Renderer, EffectSlotsCallBackInsideTheTarget) {
  Harness s;
  Instance inside;
  inside.params = {0, kind::EFFECT, 0, 2};
  inside.fill = {0, 0, 0, 1};
  // The first two values make up the effect id, 3 in the low bits and 1 shifted up by 16, giving
  // 65539.
  inside.border = {3, 1, 0, 0};
  inside.clip = {1.5f, 2.5f, 5.2f, 6};
  Instance outside = inside;
  // Starts at 40, beyond the 16 x 16 target, so this record must not reach the callback.
  outside.clip = {40, 40, 50, 50};
  std::vector<EffectSite> sites;
  s.frame({outside, inside}, 16, 16, std::array<float, 4>{}, [&](EffectPhase phase, const EffectSite& site, auto*, auto* pass) {
    EXPECT_EQ(phase, EffectPhase::Pass);
    EXPECT_NE(pass, nullptr);
    sites.push_back(site);
  });
  ASSERT_EQ(sites.size(), 1u);
  // The index is the position in the record list, so the skipped record before it still counts.
  EXPECT_EQ(sites[0].index, 1u);
  EXPECT_EQ(sites[0].effect_id, 3u | 1u << 16);
  EXPECT_FALSE(sites[0].backdrop.has_value());
  EXPECT_EQ(sites[0].scale, 2.0f);
}

TEST(AlphaSurface, DividesColourByAlpha) {
  Gpu g = *Gpu::headless();
  surface_alpha::AlphaSurface alpha(g.device, TextureFormat::Rgba16Float, 2, 1);
  auto* texels = reinterpret_cast<std::uint16_t*>(alpha.texture().state().bytes.data());
  const float source[8] = {0.25f, 0.25f, 0.25f, 0.5f, 0.3f, 0.2f, 0.1f, 0.0f};
  for (int i = 0; i < 8; ++i) texels[i] = gpu::float_to_half(source[i]);
  auto out = g.device.create_texture({"out", 2, 1, 1, 1, 1, TextureFormat::Rgba16Float,
                                      gpu::TextureUsage::RENDER_ATTACHMENT | gpu::TextureUsage::COPY_SRC});
  auto encoder = g.device.create_command_encoder();
  alpha.draw(encoder, out.create_view());
  g.queue.submit(encoder.finish());
  auto* result = reinterpret_cast<const std::uint16_t*>(out.state().bytes.data());
  // 0.25 / 0.5 = 0.5 for the first texel, with alpha kept. The second has alpha 0 and must come
  // out all zero rather than infinite or NaN. The expected values are exact in half precision, so
  // plain equality works.
  const float expected[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(gpu::half_to_float(result[i]), expected[i]) << i;

  auto texture = alpha.texture();
  // An unchanged size keeps the same texture, while a zero size is raised to 1 x 1.
  alpha.resize(g.device, 2, 1);
  EXPECT_EQ(alpha.texture(), texture);
  alpha.resize(g.device, 0, 0);
  EXPECT_EQ(alpha.width(), 1u);
  EXPECT_EQ(alpha.height(), 1u);
}

TEST(RendererDeath, BrokenInvariants) {
  // This style runs the test binary again for each death check instead of only forking, which
  // matters once other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Instance begin = Instance::begin_layer({0, 0, 4, 4}, UNCLIPPED, {0.5f});
  Instance end;
  end.params[1] = kind::LAYER_END;
  end.clip = {};
  Instance dot;
  dot.rect = {0, 0, 1, 1};
  // The Harness is built inside the lambda, so it exists only in the child process that is
  // expected to die.
  auto prepare = [](std::vector<Instance> records) {
    Harness s;
    s.renderer.prepare(s.g.device, s.g.queue, s.glyphs, records, 8, 8);
    return s.renderer.draw_count();
  };
  // First an end with no begin before it, then a begin that is never closed; prepare itself must
  // stop on both.
  EXPECT_DEATH(prepare({dot, end}), "unbalanced layer end");
  EXPECT_DEATH(prepare({begin, dot}), "unclosed layer scope");
  auto draw_range = [](std::vector<Instance> records, gpu::TextureFormat format, std::uint32_t end_index) {
    Harness s;
    s.renderer.prepare(s.g.device, s.g.queue, s.glyphs, records, 8, 8);
    auto target = Offscreen::with_format(s.g.device, 8, 8, format);
    auto encoder = s.g.device.create_command_encoder();
    auto pass = encoder.begin_render_pass({"frame", {target.view}, std::nullopt});
    s.renderer.draw_range(pass, format, 0, end_index);
  };
  // The end index is exclusive: 2 takes in begin and dot but leaves out the end record at index 2,
  // cutting the scope.
  EXPECT_DEATH(draw_range({begin, dot, end}, TextureFormat::Rgba8Unorm, 2), "draw_range must not split a layer scope");
  // Harness sets up its renderer for Rgba8Unorm alone, so Rgba16Float has no pipeline here.
  EXPECT_DEATH(draw_range({dot}, TextureFormat::Rgba16Float, 1), "Renderer::add_format first");
}

}  // namespace
