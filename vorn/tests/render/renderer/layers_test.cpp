// Layer scopes through offscreen targets: planning (which layers get a target and of what size,
// cached targets and the memory budget), blur planning, pass order, and pixels against rules
// evaluated in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "sys/gpu/cpu/cpu_backend.h"
#include "vorn/src/services/gpu_backend/backend.h"
#include "vorn/src/services/own_gpu/device.h"
#include "vorn/src/services/own_gpu/resource.h"
#include "vorn/src/render/renderer/layer_blur.h"
#include "vorn/tests/render/renderer/frame_fixture.h"

namespace {

using namespace vorn::render;
namespace lb = vorn::render::layer_blur;
using vorn::render::testing::box;
constexpr auto end = vorn::render::testing::end_layer;

Instance layer(Vec4 rect, float opacity, float blur = 0, bool additive = false) {
  return Instance::begin_layer(rect, UNCLIPPED, {opacity, blur, 0, additive});
}

// A cached-layer marker with keys k1 (in radii) and k2 (in uv), lowest 16 bits first.
Instance cached(Vec4 rect, float k1, float k2) {
  Instance r = layer(rect, 1);
  r.params[3] = 1;
  r.radii = {k1, 0, 0, 0};
  r.uv = {k2, 0, 0, 0};
  return r;
}

struct LayerFrame : vorn::render::testing::Frame {
  using vorn::render::testing::Frame::Frame;
  std::optional<gpu::Buffer> copied;  // a buffer a test's edited list copies texels into
  const layers::Target* target(std::size_t i) const { return renderer.layer_state().target(i); }
  std::pair<std::uint32_t, std::uint32_t> texture(std::size_t i) const {
    const auto* t = target(i);
    return t ? std::pair{t->texture.width(), t->texture.height()} : std::pair{0u, 0u};
  }
};

// ---- planning -------------------------------------------------------------------------------------

TEST(LayerPlan, TargetsOnlyWhereCompositingChangesSomething) {
  const Vec4 rect{10, 5, 100, 30};
  Instance clipped = layer(rect, 1);
  clipped.clip = {0, 0, 50, 50};
  Instance turned = layer(rect, 1);
  turned.border = {0, 0.3f, 60, 20};
  Instance outside = layer(rect, 0.5f);
  outside.clip = {300, 300, 400, 400};
  const struct {
    const char* what;
    Instance begin;
    std::pair<std::uint32_t, std::uint32_t> texture;  // {0, 0}: no target
  } cases[] = {
      {"opaque, unclipped", layer(rect, 1), {0, 0}},
      {"opacity 0.99: bounds in 64-pixel buckets", layer(rect, 0.99f), {128, 64}},
      {"additive", layer(rect, 1, 0, true), {128, 64}},
      {"clipped", clipped, {64, 64}},
      {"turned", turned, {128, 64}},
      {"outside its clip", outside, {0, 0}},
      {"opacity 0", layer(rect, 0), {0, 0}},
  };
  LayerFrame f(400, 300);
  for (const auto& c : cases) {
    f.prepare({c.begin, box({10, 5, 100, 30}, {1, 0, 0, 1}), end()});
    EXPECT_EQ(f.texture(0), c.texture) << c.what;
  }
}

TEST(LayerPlan, BoundsGrowByTheBlurAndTheRecordsReach) {
  LayerFrame f(400, 300);
  f.prepare({layer({100, 100, 50, 50}, 1, 10), box({100, 100, 50, 50}, {1, 1, 1, 1}), end()});
  // The rect reaches one pixel past its edges, the blur 30 more.
  EXPECT_EQ(f.renderer.layer_state().list[0].bounds, (Vec4{69, 69, 112, 112}));
  // At the window's corner the bounds stop at the window grown by the blur's margin.
  f.prepare({layer({0, 0, 50, 50}, 1, 10), box({-200, -200, 250, 250}, {1, 1, 1, 1}), end()});
  EXPECT_EQ(f.renderer.layer_state().list[0].bounds, (Vec4{-30, -30, 111, 111}));
}

TEST(LayerPlan, TargetsShrinkOnlyWhenTheyWasteMoreThanHalf) {
  LayerFrame f(400, 400);
  auto frame = [&](float side) {
    f.prepare({layer({20, 20, side - 2, side - 2}, 0.5f), box({20, 20, side - 2, side - 2}, {1, 1, 1, 1}), end()});
    return f.texture(0);
  };
  EXPECT_EQ(frame(300), (std::pair{320u, 320u}));
  EXPECT_EQ(frame(250), (std::pair{320u, 320u}));  // 102,400 texels: not more than twice 62,500
  EXPECT_EQ(frame(100), (std::pair{128u, 128u}));
}

TEST(LayerPlan, CachedLayersAreKeptAndServedFromTheirTargets) {
  LayerFrame f(400, 300);
  const Vec4 rect{20, 20, 60, 40};
  Instance turned = cached(rect, 7, 9);
  turned.border = {0, 0.5f, 50, 40};
  f.prepare({turned, box(rect, {0, 1, 0, 1}), end()});
  ASSERT_TRUE(f.target(0));
  EXPECT_TRUE(f.target(0)->cached);
  EXPECT_TRUE(f.renderer.layer_state().list[0].needs_draw);
  EXPECT_EQ(f.glyphs.resident_layers.at(7), 9u);
  const auto generation = f.renderer.layer_stats().generation;

  // The marker alone (the paint pass drops the contents of a resident layer) is a hit.
  f.prepare({turned, end()});
  ASSERT_TRUE(f.target(0));
  EXPECT_FALSE(f.renderer.layer_state().list[0].needs_draw);
  EXPECT_EQ(f.renderer.layer_stats().generation, generation);
  EXPECT_EQ(f.glyphs.resident_layers.at(7), 9u);
  // A held target still composites turned.
  Instance composite;
  std::memcpy(&composite, f.target(0)->composite.state().bytes.data(), sizeof composite);
  f.draw();  // lands the staged write
  std::memcpy(&composite, f.target(0)->composite.state().bytes.data(), sizeof composite);
  EXPECT_EQ(composite.border, (Vec4{0, 0.5f, 50, 40}));

  // New content under the same first key is drawn again into the same target.
  const auto* held = f.target(0);
  f.prepare({cached(rect, 7, 10), box(rect, {1, 0, 0, 1}), end()});
  EXPECT_EQ(f.target(0), held);
  EXPECT_TRUE(f.renderer.layer_state().list[0].needs_draw);
  EXPECT_EQ(f.glyphs.resident_layers.at(7), 10u);

  // A frame without the layer keeps its target pooled.
  f.prepare({box(rect, {1, 0, 0, 1})});
  EXPECT_EQ(f.renderer.layer_stats().targets, 1u);
  EXPECT_EQ(f.glyphs.resident_layers.at(7), 10u);
}

TEST(LayerPlan, CachedLayersTooLargeAreDemoted) {
  LayerFrame f(400, 300);
  // Opacity 0.8, so the demoted layer still needs a target.
  Instance wide = cached({0, 0, 4097, 20}, 3, 4);
  wide.fill[3] = 0.8f;
  f.prepare({wide, box({0, 0, 4097, 20}, {1, 1, 1, 1}), end()});
  ASSERT_TRUE(f.target(0));
  EXPECT_FALSE(f.target(0)->cached);
  EXPECT_EQ(f.texture(0), (std::pair{448u, 64u}));  // the visible part only
  EXPECT_TRUE(f.glyphs.resident_layers.empty());

  // Over the budget: same.
  LayerFrame small(400, 300);
  small.renderer.set_layer_budget(64 * 64 * 8);
  Instance over = cached({0, 0, 100, 20}, 3, 4);
  over.fill[3] = 0.8f;
  small.prepare({over, box({0, 0, 100, 20}, {1, 1, 1, 1}), end()});
  ASSERT_TRUE(small.target(0));
  EXPECT_FALSE(small.target(0)->cached);
}

TEST(LayerPlanDeath, UnbalancedScopesStop) {
  LayerFrame f;
  EXPECT_DEATH(f.prepare({end()}), "unbalanced layer end");
  EXPECT_DEATH(f.prepare({layer({0, 0, 4, 4}, 0.5f)}), "unclosed layer scope");
}

// ---- blur planning ----------------------------------------------------------------------------------

TEST(LayerBlurPlan, TapsAndPasses) {
  const auto sigma3 = lb::plan({200, 100}, 3);
  ASSERT_TRUE(sigma3.direct());
  EXPECT_EQ(sigma3.passes[0].config, (std::array<float, 4>{200, 100, 0, 6}));  // n = 9: centre + 5 pairs
  EXPECT_EQ(sigma3.passes[1].config[2], 1);
  double total = sigma3.passes[0].taps[0][1];
  for (int i = 1; i < 6; ++i) total += 2 * sigma3.passes[0].taps[i][1];
  EXPECT_NEAR(total, 1.0, 1e-6);

  const auto tiny = lb::plan({50, 50}, 0.0005f);
  EXPECT_EQ(tiny.passes[0].config[3], 1);
  EXPECT_EQ(tiny.passes[0].taps[0], (std::array<float, 4>{0, 1, 0, 0}));

  EXPECT_TRUE(lb::plan({1, 1}, 30).direct());

  const auto large = lb::plan({200, 100}, 64);
  ASSERT_FALSE(large.direct());
  EXPECT_EQ(large.reduced, (std::array<float, 2>{25, 13}));
  EXPECT_EQ(large.passes[0].config[2], 2);
  EXPECT_EQ(large.passes[3].config[2], 3);
  EXPECT_LE(large.passes[1].config[3], 16);
}

TEST(LayerBlurPlan, UnchangedPrepareWritesNothing) {
  LayerFrame f;
  auto& staging = f.renderer.staging().emplace(f.g.device, f.g.queue);
  lb::Pipeline pipeline(f.g.device);
  auto texture = f.g.device.create_texture({"layer", 64, 64, 1, 1, 1, gpu::TextureFormat::Rgba16Float,
                                            gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::RENDER_ATTACHMENT});
  auto scratch = pipeline.scratch(f.g.device, texture);
  EXPECT_FALSE(scratch->prepare(f.g.device, pipeline, staging, {60, 60}, false, 2));
  EXPECT_FALSE(scratch->prepare(f.g.device, pipeline, staging, {60, 60}, false, 2));
  EXPECT_TRUE(scratch->prepare(f.g.device, pipeline, staging, {60, 60}, false, 20));  // made the reduced part
  EXPECT_FALSE(scratch->prepare(f.g.device, pipeline, staging, {60, 60}, false, 20));
  scratch->invalidate();
  EXPECT_FALSE(scratch->prepare(f.g.device, pipeline, staging, {60, 60}, false, 20));
}

// ---- passes -----------------------------------------------------------------------------------------

TEST(LayerPasses, InnerTargetsBeforeOuterAndStats) {
  LayerFrame f(200, 200);
  f.prepare({layer({10, 10, 100, 100}, 0.5f), layer({20, 20, 30, 30}, 0.5f, 12), box({20, 20, 30, 30}, {1, 1, 1, 1}),
             end(), end()});
  const auto stats = f.renderer.layer_stats();
  EXPECT_EQ(stats.targets, 2u);
  EXPECT_EQ(stats.passes, 2u + 4u);  // two targets drawn, one blurred at reduced size
  auto encoder = f.g.device.create_command_encoder();
  auto target = Offscreen::with_format(f.g.device, 200, 200, gpu::TextureFormat::Rgba8Unorm);
  f.renderer.draw(encoder, target.view, {0, 0, 0, 0});
  auto commands = encoder.finish();
  std::vector<std::string> labels;
  std::vector<gpu::Texture> into;
  for (const auto& c : commands.list()->commands) {
    if (const auto* pass = std::get_if<gpu::RenderPassCommand>(&c)) {
      labels.push_back(pass->desc.label);
      into.push_back(pass->desc.color.view.texture());
    }
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"isolated group", "layer gaussian axis", "layer gaussian axis",
                                              "layer gaussian axis", "layer gaussian axis", "isolated group", "frame"}));
  EXPECT_EQ(into[0], f.target(1)->texture);
  EXPECT_EQ(into[4], f.target(1)->texture);
  EXPECT_EQ(into[5], f.target(0)->texture);
}

// ---- pixels -----------------------------------------------------------------------------------------

using LayerReference = std::function<std::array<double, 4>(double x, double y)>;

// Every pixel within `tolerance` 8-bit steps of the reference; returns the worst difference.
int compare_to_reference(const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t h,
                         const LayerReference& reference, int tolerance) {
  int worst = 0, reported = 0;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto want = reference(x + 0.5, y + 0.5);
      for (int c = 0; c < 4; ++c) {
        const int expected = int(std::lround(std::clamp(want[c], 0.0, 1.0) * 255.0));
        const int got = rgba[(y * w + x) * 4 + c];
        worst = std::max(worst, std::abs(got - expected));
        if (std::abs(got - expected) > tolerance && reported++ < 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << " got " << got << " want " << expected;
        }
      }
    }
  }
  return worst;
}

std::array<double, 4> grey(double v) { return {v, v, v, v}; }

bool inside(double x, double y, double x0, double y0, double x1, double y1) { return x > x0 && x < x1 && y > y0 && y < y1; }

TEST(LayerPixels, OpacityAppliesToTheGroupNotEachRecord) {
  LayerFrame f;
  const auto rgba = f.draw({layer({8, 8, 40, 30}, 0.5f), box({8, 8, 30, 30}, {0, 0, 1, 1}), box({18, 8, 30, 30}, {1, 0, 0, 1}),
                            end()});
  compare_to_reference(rgba, f.width, f.height, [](double x, double y) -> std::array<double, 4> {
    if (inside(x, y, 18, 8, 48, 38)) return {0.5, 0, 0, 0.5};
    if (inside(x, y, 8, 8, 38, 38)) return {0, 0, 0.5, 0.5};
    return {0, 0, 0, 0};
  }, 1);
}

TEST(LayerPixels, AdditiveGroupsSaturateAtOne) {
  LayerFrame f;
  const auto rgba = f.draw({layer({0, 0, 64, 48}, 1, 0, true), box({8, 8, 30, 30}, {0.8f, 0.8f, 0.8f, 0.8f}),
                            box({18, 8, 30, 30}, {0.8f, 0.8f, 0.8f, 0.8f}), end()});
  compare_to_reference(rgba, f.width, f.height, [](double x, double y) {
    const int n = int(inside(x, y, 8, 8, 38, 38)) + int(inside(x, y, 18, 8, 48, 38));
    return grey(std::min(1.0, 0.8 * n));
  }, 1);
}

// A white square blurred by sigma, against the Gaussian of the square.
void expect_blurred_square(float sigma, int tolerance) {
  LayerFrame f(128, 96);
  const auto rgba = f.draw({layer({40, 30, 48, 36}, 1, sigma), box({40, 30, 48, 36}, {1, 1, 1, 1}), end()});
  const double k = 1 / (std::sqrt(2.0) * sigma);
  auto spread = [&](double p, double lo, double hi) { return 0.5 * (std::erf((hi - p) * k) - std::erf((lo - p) * k)); };
  const int worst = compare_to_reference(rgba, f.width, f.height,
                            [&](double x, double y) { return grey(spread(x, 40, 88) * spread(y, 30, 66)); }, tolerance);
  ::testing::Test::RecordProperty("worst at sigma " + std::to_string(sigma), worst);
}

TEST(LayerPixels, BlurredEdgesFollowTheGaussian) {
  expect_blurred_square(2.5f, 2);  // direct
  expect_blurred_square(8, 4);     // reduced
  expect_blurred_square(20, 4);
}

// Blur passes clear their work textures only where earlier frames left texels: a frame drawn
// after others that blurred larger, smaller or not at all matches the same frame drawn fresh.
TEST(LayerPixels, BlurredFramesDoNotSeeEarlierFrames) {
  auto scene = [](float sigma, Vec4 rect) {
    return std::vector<Instance>{box({0, 0, 160, 120}, {0.2f, 0.2f, 0.2f, 1}), layer(rect, 1, sigma),
                                 box(rect, {1, 0.5f, 0.2f, 1}), end()};
  };
  const std::vector<Instance> frames[] = {scene(30, {10, 10, 140, 100}), scene(2.5f, {70, 40, 30, 20}),
                                          scene(9, {20, 50, 60, 30}), scene(0, {20, 50, 60, 30}),
                                          scene(9, {90, 20, 40, 40})};
  LayerFrame running(160, 120);
  for (const auto& records : frames) {
    LayerFrame fresh(160, 120);
    EXPECT_EQ(running.draw(records), fresh.draw(records)) << records[1].params[2];
  }
}

// A layer pass clears and stores only where its texture may hold texels or its records draw; a
// composite reads the rest as transparent. A renderer drawing these frames one after another,
// each layer texture kept from the frame before, matches each frame drawn fresh, with whole
// redraws and with damage redraws.
TEST(LayerPixels, TexturesKeptAcrossFramesMatchFreshOnes) {
  const Instance ground = box({0, 0, 300, 200}, {0.3f, 0.6f, 0.2f, 1});
  const Instance glaze = box({25, 15, 60, 40}, {0.1f, 0.1f, 0.4f, 0.5f});  // blends over what lies beneath
  const Vec4 wide{10, 10, 240, 140};  // one 256 x 192 texture for every frame's layer
  const struct {
    const char* what;
    std::vector<Instance> records;
  } frames[] = {
      {"partly empty", {ground, layer(wide, 0.7f), box({20, 20, 30, 20}, {1, 0, 0, 1}), glaze, end()}},
      {"drawn elsewhere over the earlier texels", {ground, layer(wide, 0.7f), box({200, 110, 40, 30}, {0, 0, 1, 1}), end()}},
      {"wholly empty", {ground, layer(wide, 0.7f), end(), glaze}},
      {"drawn again", {ground, layer(wide, 0.7f), box({20, 20, 30, 20}, {1, 0, 0, 1}), glaze, end()}},
      {"only translucent", {ground, layer(wide, 0.5f), glaze, end(), glaze}},
      {"a second layer beside it", {ground, layer(wide, 0.7f), glaze, end(), layer({120, 60, 150, 120}, 0.6f),
                                    box({130, 70, 100, 90}, {0.9f, 0.8f, 0.1f, 1}), end()}},
  };
  for (bool damage : {false, true}) {
    gpu::cpu::set_damage_redraws(damage);
    LayerFrame running(300, 200);
    for (const auto& f : frames) {
      LayerFrame fresh(300, 200);
      EXPECT_EQ(running.draw(f.records), fresh.draw(f.records)) << f.what << (damage ? ", damage redraws" : "");
      EXPECT_EQ(running.texture(0), (std::pair{256u, 192u})) << f.what;
    }
  }
  gpu::cpu::set_damage_redraws(true);
}

// Layer passes that do not depend on each other are drawn at the same time; an outer layer waits
// for the inner one it composites, a blur for the pass it reads. The bytes are those of passes
// drawn one after another, frame after frame: with a few layers, and with more layer passes
// than threads, where the frame's tiles that composite them follow their layers in the loop.
TEST(LayerPixels, PassesDrawnTogetherMatchPassesDrawnInTurn) {
  const struct {
    int layers;
    std::uint32_t width, height;
  } cases[] = {{6, 200, 150}, {40, 640, 180}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.layers << " layers");
    std::vector<Instance> records = {box({0, 0, float(c.width), float(c.height)}, {0.9f, 0.9f, 0.95f, 1})};
    for (int i = 0; i < c.layers; ++i) {
      const Vec4 rect = {8.0f + 30.0f * float(i % 20), 10.0f + 12.0f * float(i % 3) + 70.0f * float(i / 20), 40, 50};
      records.push_back(layer(rect, 0.8f, i % 3 == 1 ? 4.0f : 0.0f));
      records.push_back(box(rect, {0.2f * float(i % 4), 0.5f, 0.3f, 1}));
      if (i % 2 == 0) {  // a layer inside the layer
        records.push_back(layer({rect[0] + 5, rect[1] + 5, 20, 20}, 0.5f, 2));
        records.push_back(box({rect[0] + 5, rect[1] + 5, 20, 20}, {1, 0.2f, 0.1f, 1}));
        records.push_back(end());
      }
      records.push_back(end());
    }
    vorn::render::testing::expect_same_drawn_in_turn([&] {
      LayerFrame f(c.width, c.height);
      std::vector<std::vector<std::uint8_t>> out;
      for (int frame = 0; frame < 3; ++frame) {
        records[2].fill[0] = 0.1f * float(frame);  // the first layer's card and its inner one change
        records[4].fill[1] = 0.3f * float(frame);
        out.push_back(f.draw(records));
      }
      return out;
    });
  }
}

// A frame drawn twice in one list (as a read-back draws it again beside the stored frame): the
// second drawing of each layer holds what the first left and draws no tile, and the second
// composite still waits for the first drawing. The layer's one tile is slow to draw, so without
// that wait another thread composites it half drawn. Each frame changes the layer.
TEST(LayerPixels, AFrameDrawnTwiceInOneListComesOutTwiceTheSame) {
  LayerFrame f(128, 64);
  std::vector<Instance> records = {box({0, 0, 128, 64}, {0.9f, 0.9f, 0.95f, 1}), layer({2, 2, 56, 56}, 0.8f)};
  for (int i = 0; i < 3000; ++i) {
    const float x = 2.0f + float(i % 47), y = 2.0f + float(i * 7 % 45);
    records.push_back(box({x + 0.25f, y + 0.5f, 9.5f, 10.25f}, {0.3f, 0.002f * float(i % 400), 0.6f, 0.05f}));
  }
  records.push_back(end());
  for (int frame = 0; frame < 4; ++frame) {
    records[2].fill[0] = 0.2f * float(frame);
    f.prepare(records);
    auto first = Offscreen::with_format(f.g.device, f.width, f.height, gpu::TextureFormat::Rgba8Unorm);
    auto second = Offscreen::with_format(f.g.device, f.width, f.height, gpu::TextureFormat::Rgba8Unorm);
    auto encoder = f.g.device.create_command_encoder();
    f.renderer.draw(encoder, first.view, {0, 0, 0, 0});
    f.renderer.draw(encoder, second.view, {0, 0, 0, 0});
    f.renderer.submit(f.g.queue, encoder);
    EXPECT_EQ(second.read_rgba(f.g.device, f.g.queue), first.read_rgba(f.g.device, f.g.queue)) << "frame " << frame;
  }
}

// A layer that only its composite reads, straight, and that nothing keeps is drawn by the tiles
// of the pass that composites it, each just before it reads its part, instead of stored and
// read back (cpu_backend.h's set_held_layers); of a blurred layer, the blur's last pass. The
// bytes are those of the layer stored; a layer turned, kept across frames or kept for the next
// frame's damage redraw is stored.
TEST(LayerPixels, LayersHeldByTheirReadersMatchStoredOnes) {
  const Instance ground = box({0, 0, 300, 200}, {0.3f, 0.6f, 0.2f, 1});
  Instance shadow = box({41.3f, 27.6f, 150.2f, 90.7f}, {0, 0, 0, 0.25f});
  shadow.radii = {12, 12, 12, 12};
  shadow.params = {0, kind::SHADOW, 8, 0};
  Instance card = box({41.3f, 23.6f, 150.2f, 90.7f}, {1, 1, 1, 1});
  card.radii = {12, 12, 12, 12};
  card.border = {0.7f, 0.72f, 0.78f, 1};
  card.params = {1, kind::ROUNDED, 0, 0};
  const Vec4 at{41.3f, 23.6f, 150.2f, 90.7f};
  const Instance glaze = box({60, 40, 90, 50}, {0.1f, 0.1f, 0.4f, 0.5f});
  Instance turned = layer(at, 0.8f);
  turned.border = {0, 0.3f, 110, 70};
  Instance kept_blurred = cached(at, 5, 6);
  kept_blurred.params[2] = 3;  // its blur
  const struct {
    const char* what;
    int held;  // layers held a frame with whole redraws
    std::vector<Instance> records;
  } cases[] = {
      {"a card and its shadow", 1, {ground, layer(at, 0.95f), shadow, card, end()}},
      {"past the window's edge", 1, {ground, layer({230, 150, 100, 80}, 0.7f), box({230, 150, 100, 80}, {1, 0, 0, 1}), glaze, end()}},
      {"two overlapping", 2, {ground, layer(at, 0.9f), card, end(), layer({120, 70, 90, 60}, 0.6f), glaze,
                              box({130, 80, 60, 40}, {0.9f, 0.8f, 0.1f, 1}), end()}},
      {"inside a layer, which its own reader reads", 1,
       {ground, layer(at, 0.9f), card, layer({70, 40, 50, 40}, 0.5f), box({70, 40, 50, 40}, {1, 0.2f, 0.1f, 1}), end(), end()}},
      {"turned", 0, {ground, turned, card, end()}},
      {"blurred", 1, {ground, layer(at, 0.9f, 3), card, end()}},
      {"blurred at a quarter of its size", 1, {ground, layer(at, 0.9f, 12), shadow, card, end()}},
      {"blurred and kept across frames", 0, {ground, kept_blurred, card, end()}},
      {"kept across frames", 0, {ground, cached(at, 5, 6), card, glaze, end()}},
  };
  // Both in float tiles and in tiles kept as the targets store them, whose held layers are drawn
  // in their own bytes too.
  for (const bool in_place : {false, true}) {
    for (const bool damage : {false, true}) {
      gpu::cpu::set_damage_redraws(damage);
      for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.what << (damage ? ", damage redraws" : "") << (in_place ? ", stored tiles" : ""));
        auto frames = [&] {
          LayerFrame f(300, 200);
          return std::vector{f.draw(c.records), f.draw(c.records)};
        };
        gpu::cpu::set_in_place_blending(false);
        gpu::cpu::set_held_layers(false);
        const auto stored = frames();
        gpu::cpu::set_in_place_blending(in_place);
        gpu::cpu::set_held_layers(true);
        const std::uint64_t before = gpu::cpu::layers_held();
        EXPECT_EQ(frames(), stored);
        EXPECT_EQ(gpu::cpu::layers_held() - before, damage ? 0u : 2u * std::uint64_t(c.held));
      }
    }
  }
  gpu::cpu::set_in_place_blending(false);
  gpu::cpu::set_damage_redraws(true);
}

// A held layer leaves its texture as it was: a later frame that stores the layer again clears
// what the frames before it stored, as with every frame's layer stored.
TEST(LayerPixels, TexturesHeldBetweenStoredFramesMatchFreshOnes) {
  const Instance ground = box({0, 0, 300, 200}, {0.3f, 0.6f, 0.2f, 1});
  const Vec4 wide{10, 10, 240, 140};
  Instance turned = layer(wide, 0.8f);
  turned.border = {0, 0.2f, 130, 80};
  const std::vector<Instance> frames[] = {
      {ground, turned, box({20, 20, 60, 40}, {1, 0, 0, 1}), end()},                          // stored
      {ground, layer(wide, 0.7f), box({180, 100, 60, 40}, {0, 0, 1, 1}), end()},            // held
      {ground, turned, box({180, 100, 60, 40}, {0, 1, 0, 1}), end()},                       // stored
      {ground, layer(wide, 0.7f), box({20, 100, 40, 40}, {1, 1, 0, 1}), end()},             // held
      {ground, layer(wide, 0.7f), box({20, 100, 40, 40}, {1, 1, 0, 1}), end(), box({0, 0, 10, 10}, {0, 0, 0, 1})},
  };
  const std::uint64_t held[] = {0, 1, 0, 1, 1};
  gpu::cpu::set_damage_redraws(false);
  LayerFrame running(300, 200);
  for (std::size_t i = 0; i < std::size(frames); ++i) {
    LayerFrame fresh(300, 200);
    gpu::cpu::set_held_layers(false);
    const auto want = fresh.draw(frames[i]);
    gpu::cpu::set_held_layers(true);
    const std::uint64_t before = gpu::cpu::layers_held();
    EXPECT_EQ(running.draw(frames[i]), want) << "frame " << i;
    EXPECT_EQ(gpu::cpu::layers_held() - before, held[i]) << "frame " << i;
    EXPECT_EQ(running.texture(0), (std::pair{256u, 192u})) << "frame " << i;
  }
  gpu::cpu::set_damage_redraws(true);
}

// The lists the renderer records, edited before they run: a layer whose texels are composited
// twice, scaled, or copied out after the frame is stored, with the bytes of the layer stored.
TEST(LayerPixels, LayersReadOtherwiseAreStored) {
  const std::vector<Instance> records = {box({0, 0, 160, 120}, {0.3f, 0.6f, 0.2f, 1}), layer({20.5f, 10.25f, 90, 60}, 0.8f),
                                         box({20.5f, 10.25f, 90, 60}, {1, 0, 0, 1}), box({50, 30, 40, 30}, {0.1f, 0.1f, 0.4f, 0.5f}),
                                         end()};
  // The frame pass's draw compositing `texture`.
  auto composite = [](gpu::CommandList& list, const gpu::Texture& texture) -> gpu::DrawCommand& {
    for (auto& command : list.commands) {
      auto* pass = std::get_if<gpu::RenderPassCommand>(&command);
      if (!pass || pass->desc.label != "frame") continue;
      for (auto& draw : pass->draws) {
        const auto* bound = draw.groups[0] ? draw.groups[0]->find(2) : nullptr;
        const auto* view = bound ? std::get_if<gpu::TextureView>(bound) : nullptr;
        if (view && *view && &view->texture().state() == &texture.state()) return draw;
      }
    }
    ADD_FAILURE() << "no composite";
    return std::get<gpu::RenderPassCommand>(list.commands.back()).draws.back();
  };
  using Edit = std::function<void(LayerFrame&, gpu::CommandList&, const gpu::Texture&)>;
  const struct {
    const char* what;
    std::uint64_t held;
    Edit edit;
  } cases[] = {
      {"as recorded", 1, [](LayerFrame&, gpu::CommandList&, const gpu::Texture&) {}},
      {"composited twice", 0,
       [&](LayerFrame&, gpu::CommandList& list, const gpu::Texture& t) {
         const gpu::DrawCommand again = composite(list, t);
         std::get<gpu::RenderPassCommand>(list.commands.back()).draws.push_back(again);
       }},
      {"composited scaled", 0,
       [&](LayerFrame&, gpu::CommandList& list, const gpu::Texture& t) { composite(list, t).viewport.width *= 1.5f; }},
      {"copied out after the frame", 0,
       [](LayerFrame& f, gpu::CommandList& list, const gpu::Texture& t) {
         gpu::TextureToBufferCopy copy;
         copy.src = t;
         copy.dst = f.g.device.create_buffer({"layer copy", 64 * 1024, gpu::BufferUsage::COPY_DST | gpu::BufferUsage::MAP_READ, false});
         f.copied = copy.dst;
         copy.layout.bytes_per_row = 1024;
         copy.extent = {64, 64, 1};
         list.commands.push_back(copy);
       }},
  };
  gpu::cpu::set_damage_redraws(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto frame = [&] {
      LayerFrame f(160, 120);
      f.prepare(records);
      auto target = Offscreen::with_format(f.g.device, f.width, f.height, gpu::TextureFormat::Rgba8Unorm);
      auto encoder = f.g.device.create_command_encoder();
      f.renderer.draw(encoder, target.view, {0, 0, 0, 0});
      auto commands = encoder.finish();
      c.edit(f, *commands.list(), f.target(0)->texture);
      f.g.queue.submit(std::move(commands));
      std::vector<std::vector<std::uint8_t>> out = {target.read_rgba(f.g.device, f.g.queue)};
      if (f.copied) {  // what the copy took of the layer's texels
        auto reading = f.g.device.create_command_encoder();
        bool mapped = false;
        reading.map_buffer_on_submit(*f.copied, gpu::MapMode::Read, [&](gpu::MapStatus m) { mapped = m == gpu::MapStatus::Success; });
        f.g.queue.submit(reading.finish());
        f.g.device.poll();
        EXPECT_TRUE(mapped);
        const auto bytes = f.copied->mapped_range();
        out.emplace_back(bytes.begin(), bytes.end());
        f.copied->unmap();
      }
      return out;
    };
    gpu::cpu::set_held_layers(false);
    const auto stored = frame();
    gpu::cpu::set_held_layers(true);
    const std::uint64_t before = gpu::cpu::layers_held();
    EXPECT_EQ(frame(), stored);
    EXPECT_EQ(gpu::cpu::layers_held() - before, c.held);
  }
  gpu::cpu::set_damage_redraws(true);
}

TEST(LayerPixels, TurnedSquare) {
  LayerFrame f;
  const double angle = 0.4, cx = 32, cy = 24;
  Instance begin = layer({22, 14, 20, 20}, 1);
  begin.border = {0, float(angle), float(cx), float(cy)};
  const auto rgba = f.draw({begin, box({22, 14, 20, 20}, {1, 1, 1, 1}), end()});
  // The layer's texels are 0 or 1; the composite reads them bilinearly at the point turned back.
  compare_to_reference(rgba, f.width, f.height, [&](double x, double y) {
    const double c = std::cos(angle), s = std::sin(angle), ux = x - cx, uy = y - cy;
    const double qx = cx + c * ux + s * uy - 0.5, qy = cy + c * uy - s * ux - 0.5;
    auto texel = [](double tx, double ty) { return inside(tx + 0.5, ty + 0.5, 22, 14, 42, 34) ? 1.0 : 0.0; };
    const double bx = std::floor(qx), by = std::floor(qy), fx = qx - bx, fy = qy - by;
    const double top = texel(bx, by) * (1 - fx) + texel(bx + 1, by) * fx;
    const double bottom = texel(bx, by + 1) * (1 - fx) + texel(bx + 1, by + 1) * fx;
    return grey(top * (1 - fy) + bottom * fy);
  }, 1);
}

TEST(LayerPixels, RoundedAndFadedClipsMatchTheSameClipOnOneRecord) {
  // A group of one record clipped by the layer looks like the record clipped by itself.
  Instance rounded_layer = Instance::begin_layer({4, 4, 56, 40}, {8.5f, 6, 52, 40}, {0.6f, 0, 9, false});
  Instance rounded_one = box({4, 4, 56, 40}, {0.6f, 0.6f, 0.6f, 0.6f});
  rounded_one.clip = rounded_layer.clip;
  rounded_one.fade = rounded_layer.fade;
  Instance faded_layer = Instance::begin_layer({0, 0, 64, 48}, {6, 4, 58, 44}, {0.6f, 0, 0, false});
  faded_layer.fade = pack_fade({6, 0, -5, 3}, {6, 4, 58, 47}, faded_layer.clip);
  Instance faded_one = box({0, 0, 64, 48}, {0.6f, 0.6f, 0.6f, 0.6f});
  faded_one.clip = faded_layer.clip;
  faded_one.fade = faded_layer.fade;
  const struct {
    const char* what;
    Instance begin, alone;
  } cases[] = {{"rounded", rounded_layer, rounded_one}, {"faded", faded_layer, faded_one}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LayerFrame grouped, single;
    const auto want = single.draw({c.alone});
    Instance content = c.alone;
    content.clip = UNCLIPPED;
    content.fade = {};
    content.fill = {1, 1, 1, 1};
    const auto got = grouped.draw({c.begin, content, end()});
    compare_to_reference(got, grouped.width, grouped.height, [&](double x, double y) {
      const std::size_t i = (std::size_t(y) * grouped.width + std::size_t(x)) * 4;
      return std::array<double, 4>{want[i] / 255.0, want[i + 1] / 255.0, want[i + 2] / 255.0, want[i + 3] / 255.0};
    }, 1);
  }
}

// On the own back end a layer target's bind groups are converted once and reused frame after
// frame, with the stock back end's pixels; once the renderer lets them go, the next submission
// forgets them.
TEST(LayerPixels, TheOwnBackEndConvertsEachBindGroupOnce) {
  const std::vector<Instance> records = {layer({4, 4, 30, 20}, 0.5f), box({6, 6, 20, 10}, {1, 0, 0, 1}), end(),
                                         layer({30, 20, 30, 20}, 0.75f), box({32, 22, 20, 10}, {0, 0, 1, 1}), end()};
  vorn::gpu::backend::reset_for_tests();
  vorn::gpu::backend::choose(vorn::gpu::GpuBackend::Stock);
  const auto stock = LayerFrame().draw(records);
  vorn::gpu::backend::reset_for_tests();
  vorn::gpu::backend::choose(vorn::gpu::GpuBackend::Metal);
  auto frame = std::make_unique<LayerFrame>();
  const auto shared = dynamic_cast<vorn::gpu::metal::device::MetalDevice&>(*frame->g.device.custom()).shared;
  gpu::Device device = frame->g.device;
  EXPECT_EQ(frame->draw(records), stock);
  const std::uint64_t groups = *shared->bind_groups;
  EXPECT_GT(groups, 0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame->draw(records), stock);
  EXPECT_EQ(*shared->bind_groups, groups);
  frame.reset();
  device.queue().submit(device.create_command_encoder().finish());
  device.poll();
  EXPECT_EQ(*shared->bind_groups, 0u);
  vorn::gpu::backend::reset_for_tests();
}

// A frame whose passes repeat those of the frame before (same targets, pipelines, groups and
// ranges; new bytes) runs the passes made then: it draws the new bytes, a storage swap makes the
// passes anew, and a run again keeps its storage busy for writes until it has been drawn.
TEST(LayerPixels, TheOwnBackEndRunsRepeatedPassesAgainWithTheirNewBytes) {
  auto frame_of = [](Vec4 fill) {
    return std::vector<Instance>{layer({4, 4, 30, 20}, 0.5f), box({6, 6, 20, 10}, fill), end(),
                                 layer({30, 20, 30, 20}, 0.75f), box({32, 22, 20, 10}, {0, 0, 1, 1}), end(),
                                 box({2, 30, 12, 12}, fill)};
  };
  const auto red = frame_of({1, 0, 0, 1}), green = frame_of({0, 1, 0, 1}), grey = frame_of({0.5f, 0.5f, 0.5f, 1});
  vorn::gpu::backend::reset_for_tests();
  vorn::gpu::backend::choose(vorn::gpu::GpuBackend::Stock);
  const auto stock_red = LayerFrame().draw(red), stock_green = LayerFrame().draw(green);
  ASSERT_NE(stock_red, stock_green);
  vorn::gpu::backend::reset_for_tests();
  vorn::gpu::backend::choose(vorn::gpu::GpuBackend::Metal);
  LayerFrame f;
  const auto shared = dynamic_cast<vorn::gpu::metal::device::MetalDevice&>(*f.g.device.custom()).shared;
  auto target = Offscreen::with_format(f.g.device, f.width, f.height, gpu::TextureFormat::Rgba8Unorm);
  auto submit = [&](const std::vector<Instance>& records) {
    f.prepare(records);
    auto encoder = f.g.device.create_command_encoder();
    f.renderer.draw(encoder, target.view, {0, 0, 0, 0});
    f.renderer.submit(f.g.queue, encoder);
  };
  auto draw = [&](const std::vector<Instance>& records) {
    submit(records);
    return target.read_rgba(f.g.device, f.g.queue);
  };
  const struct {
    const char* what;
    const std::vector<Instance>& records;
    const std::vector<std::uint8_t>& pixels;
    bool swap_before, reused;
  } steps[] = {
      {"first frame: made", red, stock_red, false, false},
      {"the same again", red, stock_red, false, true},
      {"new colours in the same passes", green, stock_green, false, true},
      {"after a storage swap: made anew", red, stock_red, true, false},
      {"and again", red, stock_red, false, true},
  };
  for (const auto& s : steps) {
    if (s.swap_before) vorn::gpu::metal::store::SWAPS += 1;
    const std::uint64_t before = shared->pass_runs.reused();
    EXPECT_EQ(draw(s.records), s.pixels) << s.what;
    EXPECT_EQ(shared->pass_runs.reused(), before + (s.reused ? 1 : 0)) << s.what;
  }
  // The frame waits on a paused device while the next one's bytes are written: the writes must
  // not reach the storage the waiting passes read.
  auto& executor = shared->device->executor();
  executor.pause();
  const std::uint64_t before = shared->pass_runs.reused();
  submit(green);
  EXPECT_EQ(shared->pass_runs.reused(), before + 1);
  f.prepare(grey);
  executor.resume();
  EXPECT_EQ(target.read_rgba(f.g.device, f.g.queue), stock_green);
  vorn::gpu::backend::reset_for_tests();
}

}  // namespace
