// A 2560 x 1600 frame of 2,000 mixed records drawn by the stock back end, alone and with a
// 1920 x 1080 NV12 video on it: another pixel buffer every frame, as playback hands them over,
// imported in place and drawn at natural size. The surface should add at most one plain
// frame's time (compare the two in the same run). Both draw every tile, as a frame whose
// content changed all over does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <sys/resource.h>

#include "sys/gpu/cpu/cpu_backend.h"
#include "sys/pixel_buffer/pixel_buffer.h"
#include "vorn/samples/frame_scene/frame_scene.h"
#include "vorn/src/services/native_surface/native_surface.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/renderer.h"

namespace {

using namespace vorn::render;
namespace ns = vorn::native_surface;

constexpr std::uint32_t W = bench::FRAME_WIDTH, H = bench::FRAME_HEIGHT;
constexpr std::uint32_t VIDEO_W = 1920, VIDEO_H = 1080;

void draw_frames(benchmark::State& state, bool with_video) {
  // Every tile is drawn each frame, so the plain frame costs what a changed frame does and the
  // video's share is what it adds to that.
  gpu::cpu::set_damage_redraws(false);
  Gpu g = *Gpu::headless();
  Renderer renderer(g.device, gpu::TextureFormat::Bgra8UnormSrgb);
  GlyphAtlas glyphs;
  bench::fill_frame_glyphs(glyphs);
  const std::vector<Instance> records = bench::frame_scene();
  auto target = Offscreen::with_format(g.device, W, H, gpu::TextureFormat::Bgra8UnormSrgb);

  // Three pictures decoded once (a luma ramp, shifted), handed over in turn: each frame imports
  // a buffer the surface did not show before, and the decoding stays out of the measure.
  std::vector<pixel_buffer::Ref> pictures;
  for (std::uint32_t shift = 0; shift < 3; ++shift) {
    auto buffer = *pixel_buffer::create(pixel_buffer::FORMAT_420_VIDEO, VIDEO_W, VIDEO_H);
    const auto& luma = buffer->plane(0);
    const auto& chroma = buffer->plane(1);
    for (std::uint32_t y = 0; y < VIDEO_H; ++y)
      std::fill_n(luma.data + std::size_t(y) * luma.bytes_per_row, VIDEO_W, std::uint8_t(16 + (y + 40 * shift) % 220));
    std::fill_n(chroma.data, std::size_t(chroma.bytes_per_row) * chroma.height, std::uint8_t(128));
    pictures.push_back(std::move(buffer));
  }
  const ns::NativeSurface surface = ns::NativeSurface::make();
  std::vector<ns::SurfaceDraw> draws;
  if (with_video) {
    ns::SurfaceDraw d;
    d.rect = {float(W - VIDEO_W) / 2, float(H - VIDEO_H) / 2, float(VIDEO_W), float(VIDEO_H)};
    d.clip = {0, 0, float(W), float(H)};
    d.surface = surface;
    d.at = std::uint32_t(records.size() / 2);  // between the records, as a painted element is
    draws.push_back(d);
  }
  std::uint64_t sequence = 0;
  auto frame = [&] {
    if (with_video) {
      (void)surface.push_oriented(pictures[sequence % pictures.size()], sequence + 1, {});
      ++sequence;
    }
    renderer.prepare_surfaces(g.device, g.queue, draws, W, H);
    renderer.prepare(g.device, g.queue, glyphs, records, W, H);
    auto encoder = g.device.create_command_encoder("frame");
    renderer.draw(encoder, target.view, {0, 0, 0, 0});
    renderer.submit(g.queue, encoder);
    g.device.poll();
  };
  // Process CPU time over all threads: on a shared machine the wall time also counts waiting.
  auto cpu_seconds = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
  };
  frame();  // steady frames are measured
  const double cpu_start = cpu_seconds();
  for (auto _ : state) frame();
  state.counters["cpu_ms_all_threads"] = (cpu_seconds() - cpu_start) * 1000.0 / double(state.iterations());
  state.SetLabel(g.adapter.info().name);
}

void BM_PlainFrame(benchmark::State& state) { draw_frames(state, false); }
BENCHMARK(BM_PlainFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameWithNv12Surface(benchmark::State& state) { draw_frames(state, true); }
BENCHMARK(BM_FrameWithNv12Surface)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
