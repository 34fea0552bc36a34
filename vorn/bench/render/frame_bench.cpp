// One 2560 x 1600 frame of 2,000 mixed records (cards with shadows and borders, glyph-sized
// quads) drawn by the stock back end, beside a memcpy of the same frame buffer; the same frame
// with its cards in opacity layers, with four blurred layers and with four backdrop blurs. The
// plain and layered frames also run on the framework's own back end (the soft device running the
// same kernels) and on the Vulkan back end (lavapipe on a machine without a GPU), to hold them to
// the stock back end's time in the same run. Beside them, a window on the X server at rest on
// the stock back end and on the Vulkan one: the process's CPU per second while nothing changes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vorn/bench/counted_new.h"
#include "vorn/samples/frame_scene/frame_scene.h"
#include "vorn/src/services/gpu_backend/backend.h"
#include "vorn/src/services/vulkan_gpu/backend.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/renderer.h"

namespace {

using namespace vorn::render;

using bench::FRAME_HEIGHT;
using bench::FRAME_WIDTH;
constexpr std::uint32_t W = FRAME_WIDTH, H = FRAME_HEIGHT;

void draw_frames(benchmark::State& state, const std::vector<Instance>& records,
                 vorn::gpu::GpuBackend backend = vorn::gpu::GpuBackend::Stock) {
  vorn::gpu::backend::reset_for_tests();
  vorn::gpu::backend::choose(backend);
  Gpu g = *Gpu::headless();
  Renderer renderer(g.device, gpu::TextureFormat::Bgra8UnormSrgb);
  GlyphAtlas glyphs;
  bench::fill_frame_glyphs(glyphs);
  auto target = Offscreen::with_format(g.device, W, H, gpu::TextureFormat::Bgra8UnormSrgb);
  // Process CPU time over all threads: on a shared machine the wall time also counts waiting.
  auto cpu_seconds = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
  };
  auto frame = [&] {
    renderer.prepare(g.device, g.queue, glyphs, records, W, H);
    auto encoder = g.device.create_command_encoder("frame");
    renderer.draw(encoder, target.view, {0, 0, 0, 0});
    renderer.submit(g.queue, encoder);
    g.device.poll();
  };
  frame();  // steady frames are measured: layer targets and pyramids are made by the first
  double cpu_start = cpu_seconds();
  const std::uint64_t allocations_start = vorn::bench::allocations.load();
  for (auto _ : state) frame();
  state.counters["allocs_per_frame"] = double(vorn::bench::allocations.load() - allocations_start) / double(state.iterations());
  state.counters["records"] = double(records.size());
  state.counters["cpu_ms_all_threads"] = (cpu_seconds() - cpu_start) * 1000.0 / double(state.iterations());
  state.SetLabel(g.adapter.info().name);
}

void BM_DrawFrame(benchmark::State& state) { draw_frames(state, bench::frame_scene()); }
BENCHMARK(BM_DrawFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every card composited from its own layer target.
void BM_DrawFrameCardsInLayers(benchmark::State& state) { draw_frames(state, bench::layered_frame_scene()); }
BENCHMARK(BM_DrawFrameCardsInLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawFrameOwnBackEnd(benchmark::State& state) {
  draw_frames(state, bench::frame_scene(), vorn::gpu::GpuBackend::Metal);
}
BENCHMARK(BM_DrawFrameOwnBackEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawFrameCardsInLayersOwnBackEnd(benchmark::State& state) {
  draw_frames(state, bench::layered_frame_scene(), vorn::gpu::GpuBackend::Metal);
}
BENCHMARK(BM_DrawFrameCardsInLayersOwnBackEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawFrameVulkan(benchmark::State& state) {
  if (auto why = vorn::gpu::vulkan::unavailable()) return state.SkipWithError(("no Vulkan device: " + *why).c_str());
  draw_frames(state, bench::frame_scene(), vorn::gpu::GpuBackend::Vulkan);
}
BENCHMARK(BM_DrawFrameVulkan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawFrameCardsInLayersVulkan(benchmark::State& state) {
  if (auto why = vorn::gpu::vulkan::unavailable()) return state.SkipWithError(("no Vulkan device: " + *why).c_str());
  draw_frames(state, bench::layered_frame_scene(), vorn::gpu::GpuBackend::Vulkan);
}
BENCHMARK(BM_DrawFrameCardsInLayersVulkan)->Unit(benchmark::kMillisecond)->UseRealTime();

// The CPU time of every thread of the process, read from the kernel's run-time counters: at rest
// a process runs for microseconds, below the resolution of its user and system times.
std::optional<double> process_cpu_seconds(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  double seconds = 0;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream stat(task.path() / "schedstat");
    unsigned long long ns = 0;
    if (stat >> ns) seconds += double(ns) * 1e-9;
  }
  if (error) return std::nullopt;
  return seconds;
}

// The window probe's window on the X server (DISPLAY) drawn by `backend`, at rest: no input and
// nothing moving, from a second after its first frame on. The counter is the process's CPU over
// all its threads, in microseconds a second of rest.
void window_at_rest(benchmark::State& state, const char* backend) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no X display (DISPLAY is not set; run under xvfb-run)");
  constexpr double REST_SECONDS = 3;
  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) return state.SkipWithError("no pipe");
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 2);
      setenv("VORN_GPU_BACKEND", backend, 1);
      execl(WINDOW_PROBE_BIN, WINDOW_PROBE_BIN, "--shell", "x11", "--at", "8", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // The first frame line: the window is on the screen.
    FILE* lines = fdopen(out[0], "r");
    char line[512];
    bool drawn = false;
    while (!drawn && std::fgets(line, sizeof line, lines)) drawn = std::strstr(line, "\"frame\":") != nullptr;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto before = process_cpu_seconds(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(REST_SECONDS));
    const auto after = process_cpu_seconds(pid);
    while (std::fgets(line, sizeof line, lines)) {
    }
    std::fclose(lines);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!drawn || !before || !after || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return state.SkipWithError("the window probe did not run to its end");
    }
    state.SetIterationTime(REST_SECONDS);
    state.counters["cpu_us_per_s"] = (*after - *before) * 1e6 / REST_SECONDS;
  }
  state.SetLabel(backend);
}

void BM_WindowAtRest(benchmark::State& state) { window_at_rest(state, "soft"); }
BENCHMARK(BM_WindowAtRest)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WindowAtRestVulkan(benchmark::State& state) {
  if (auto why = vorn::gpu::vulkan::unavailable()) return state.SkipWithError(("no Vulkan device: " + *why).c_str());
  window_at_rest(state, "vulkan");
}
BENCHMARK(BM_WindowAtRestVulkan)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DrawFrameFourBlurredLayers(benchmark::State& state) { draw_frames(state, bench::blurred_layers_scene()); }
BENCHMARK(BM_DrawFrameFourBlurredLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawFrameFourBackdropBlurs(benchmark::State& state) { draw_frames(state, bench::backdrop_scene()); }
BENCHMARK(BM_DrawFrameFourBackdropBlurs)->Unit(benchmark::kMillisecond)->UseRealTime();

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
