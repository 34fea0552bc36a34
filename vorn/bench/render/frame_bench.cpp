// One 2560 x 1600 frame of 2,000 mixed records (cards with shadows and borders, glyph-sized
// quads) drawn by the stock back end, beside a memcpy of the same frame buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include <sys/resource.h>

#include "vorn/src/pixels/image_atlas.h"
#include "vorn/src/render/gpu.h"
#include "vorn/src/render/offscreen.h"
#include "vorn/src/render/renderer.h"
#include "vorn/src/text/atlas.h"

namespace {

using namespace vorn::render;

constexpr std::uint32_t W = 2560, H = 1600;

std::vector<Instance> scene() {
  std::vector<Instance> records;
  std::mt19937 rng(7);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  Instance background;
  background.rect = {0, 0, float(W), float(H)};
  background.fill = {0.92f, 0.93f, 0.95f, 1};
  records.push_back(background);
  // 120 cards: a shadow and a bordered rounded rectangle each.
  for (int i = 0; i < 120; ++i) {
    float x = uniform(0, W - 320), y = uniform(0, H - 200), w = uniform(120, 320), h = uniform(60, 200);
    Instance shadow;
    shadow.rect = {x, y + 4, w, h};
    shadow.radii = {12, 12, 12, 12};
    shadow.fill = {0, 0, 0, 0.25f};
    shadow.params = {0, 1, 8, 0};
    records.push_back(shadow);
    Instance card;
    card.rect = {x, y, w, h};
    card.radii = {12, 12, 12, 12};
    card.fill = {1, 1, 1, 1};
    card.border = {0.7f, 0.72f, 0.78f, 1};
    card.params = {1, 0, 0, 0};
    records.push_back(card);
  }
  // Glyph-sized quads fill the rest.
  while (records.size() < 2000) {
    Instance glyph;
    glyph.rect = {std::floor(uniform(0, W - 12)), std::floor(uniform(0, H - 16)), 9, 14};
    glyph.uv = {float(int(uniform(0, 200)) * 10), 0, 0, 0};
    glyph.fill = {0.1f, 0.1f, 0.12f, 1};
    glyph.params = {0, 2, 0, 1};
    records.push_back(glyph);
  }
  return records;
}

void BM_DrawFrame(benchmark::State& state) {
  Gpu g = *Gpu::headless();
  Renderer renderer(g.device, gpu::TextureFormat::Bgra8UnormSrgb);
  GlyphAtlas glyphs;
  for (std::size_t i = 0; i < 16 * vorn::text::atlas::kPageSide; ++i) glyphs.page(0).pixels[i] = std::uint8_t(i * 37);
  glyphs.page(0).dirty = true;
  glyphs.page(0).dirty_first = 0;
  glyphs.page(0).dirty_end = 16;
  auto records = scene();
  auto target = Offscreen::with_format(g.device, W, H, gpu::TextureFormat::Bgra8UnormSrgb);
  // Process CPU time over all threads: on a shared machine the wall time also counts waiting.
  auto cpu_seconds = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
  };
  double cpu_start = cpu_seconds();
  for (auto _ : state) {
    renderer.prepare(g.device, g.queue, glyphs, records, W, H);
    auto encoder = g.device.create_command_encoder("frame");
    renderer.draw(encoder, target.view, {0, 0, 0, 0});
    renderer.submit(g.queue, encoder);
    g.device.poll();
  }
  state.counters["records"] = double(records.size());
  state.counters["cpu_ms_all_threads"] = (cpu_seconds() - cpu_start) * 1000.0 / double(state.iterations());
  state.SetLabel(g.adapter.info().name);
}
BENCHMARK(BM_DrawFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<std::uint8_t> from(std::size_t(W) * H * 4, 1), to(std::size_t(W) * H * 4);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
