// A 1080p H.264 video played at virtual time: each iteration is one frame of a 30-a-second
// headless run, the video's picture decoded and turned into the BGRA frame its surface shows.
// It must keep at least 60 frames a second (run it on two cores: taskset -c 0,1).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "sys/media/clip_writer.h"
#include "vorn/src/services/native_surface/native_surface.h"
#include "vorn/src/media/video_linux/system_platform.h"
#include "vorn/src/media/video/video.h"

namespace {

constexpr int kClipFrames = 60;

// The clip, written once per run: moving bands so that every frame holds new pictures.
const std::string& clip_1080p() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "vorn-bench-1080p.mp4").string();
    media::ClipSpec spec;
    spec.codec = "libx264";
    spec.width = 1920;
    spec.height = 1080;
    spec.fps = 30;
    spec.frames = kClipFrames;
    spec.paint = [](int i, std::vector<uint8_t>& bgra) {
      for (size_t p = 0; p < bgra.size() / 4; ++p) {
        const size_t x = p % 1920, y = p / 1920;
        bgra[4 * p] = uint8_t((x + 8 * size_t(i)) & 0xFF);
        bgra[4 * p + 1] = uint8_t((y + 5 * size_t(i)) & 0xFF);
        bgra[4 * p + 2] = uint8_t((x ^ y) & 0xFF);
        bgra[4 * p + 3] = 255;
      }
    };
    if (auto written = media::write_clip(p, spec); !written) std::fprintf(stderr, "clip: %s\n", written.error().c_str());
    return p;
  }();
  return path;
}

void BM_Play1080pH264AtVirtualTime(benchmark::State& state) {
  vorn::video::system_media::install();
  const std::string& path = clip_1080p();
  const auto surface = vorn::native_surface::NativeSurface::make();
  auto element = vorn::video::Shared::make({vorn::video::MediaSource::Kind::Path, path}, {}, false,
                                           {.looping = true, .playing = true});
  surface.attach_video(element);
  long frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(surface.pull_video(double(frame) / 30.0, nullptr));
    ++frame;
  }
  if (element->snapshot().state == vorn::video::Snapshot::State::Failed)
    state.SkipWithError(element->snapshot().error.c_str());
  state.SetItemsProcessed(state.iterations());  // frames
  {
    std::lock_guard lock(element->control_mutex);
    state.counters["decoded"] = double(element->control.frames);  // pictures decoded: one a frame
  }
  vorn::video::install_platform(nullptr);
}
BENCHMARK(BM_Play1080pH264AtVirtualTime)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();  // the decoder has threads of its own

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove(clip_1080p(), ignored);  // the clip is a few megabytes of scratch
  return 0;
}
