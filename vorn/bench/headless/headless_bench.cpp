// The headless runner's speed: simulated frames of the demonstration window per wall second
// (aim: 60 or more on two cores, no captures), and one capture of a 2560 by 1600 frame through
// the readback ring to the frame writer (aim: under 10 ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/tooling/headless/headless.h"
#include "vorn/src/tooling/headless/readback.h"
#include "vorn/src/tooling/headless/writer.h"
#include "vorn/samples/demo/demo.h"
#include "vorn/src/tooling/interaction/install.h"
#include "vorn/src/tooling/trace/trace.h"
#include <filesystem>
#include <unistd.h>

namespace {

using vorn_demo::Demo;

// The demonstration window's runtime at 640 by 400 points, scale 2, built once.
vorn::runtime::ModelRuntime<Demo>& demo_runtime() {
  static auto runtime = [] {
    auto app = vorn_demo::declare();
    auto parts = std::move(app).into_parts(std::nullopt);
    auto idle = std::make_shared<const std::function<void()>>([] {});
    return vorn::tooling::runtime_for(parts.spec, std::move(parts.model), true, idle, 640, 400, 2);
  }();
  return *runtime;
}

void DemoFramesNoCaptures(benchmark::State& state) {
  using namespace vorn::tooling;
  const std::uint64_t frames = 240;
  demo_runtime();  // built once, outside the timing (its text system loads the system fonts)
  for (auto _ : state) {
    headless::LoopParts parts;
    parts.args.at = double(frames - 1) / 60;  // the loop runs to the snapshot frame; nothing is captured
    parts.runtime = &demo_runtime();
    parts.timeline = *headless::Timeline::of(parts.args, {});
    parts.scale = 2;
    parts.viewport = {640, 400};
    parts.pixel_width = 1280;
    parts.pixel_height = 800;
    parts.writer = std::make_unique<record::Writer>(1280, 800);
    parts.started = parts.state_done = parts.runtime_done = headless::Clock::now();
    headless::run_loop(std::move(parts));
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(double(frames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DemoFramesNoCaptures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void Capture2560x1600(benchmark::State& state) {
  auto gpu = vorn::render::Gpu::headless();
  auto target = vorn::render::Offscreen::with_format(gpu->device, 2560, 1600, gpu::TextureFormat::Rgba8UnormSrgb);
  vorn::tooling::record::Readback<int> ring(gpu->device, target);
  vorn::tooling::record::Writer writer(2560, 1600);  // no video: frames are handed off and dropped
  for (auto _ : state) {
    auto encoder = gpu->device.create_command_encoder("capture");
    for (auto& frame : ring.make_room(gpu->device)) benchmark::DoNotOptimize(frame);
    ring.copy(encoder, target, 1);
    gpu->queue.submit(encoder.finish());
    ring.submitted();
    for (auto& [tag, pixels] : ring.finish(gpu->device)) {
      if (!writer.frame(std::move(pixels))) state.SkipWithError("hand-off failed");
    }
  }
}
BENCHMARK(Capture2560x1600)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under a capture: one fresh 2560 x 1600 frame copied from memory the GPU wrote.
void FreshFrameCopy(benchmark::State& state) {
  const std::vector<std::uint8_t> mapped(std::size_t(2560) * 1600 * 4, 7);
  for (auto _ : state) {
    std::vector<std::uint8_t> pixels(mapped.begin(), mapped.end());
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(FreshFrameCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// A still window of 1,000 keyed boxes in rows, one frame after another with nothing changing:
// without a trace, and with a trace writing each frame's line (nothing but "t", "n" and
// "quality" once the first line placed every box). The trace may cost at most 1.2 times the frame.
struct StillBoxes {};

// 1,000 keyed, filled boxes in 40 keyed rows.
std::vector<vorn::el::El> box_rows() {
  std::vector<vorn::el::El> rows;
  for (int r = 0; r < 40; ++r) {
    std::vector<vorn::el::El> boxes;
    for (int c = 0; c < 25; ++c) {
      vorn::el::El box = vorn::el::group().w(20).h(8).key("b" + std::to_string(r * 25 + c));
      box.visual.fill = vorn::color::Color{0.2f, 0.4f, 0.8f, 1};
      boxes.push_back(std::move(box));
    }
    rows.push_back(vorn::el::group().key("r" + std::to_string(r)).children(std::move(boxes)));
  }
  return rows;
}

vorn::runtime::ModelRuntime<StillBoxes>& still_runtime() {
  static auto runtime = [] {
    vorn::app::AppSpec<StillBoxes> spec;
    spec.view = [](const StillBoxes&, vorn::runtime::cx::Cx&) {
      return vorn::el::group().w_full().h_full().key("root").children(box_rows());
    };
    auto idle = std::make_shared<const std::function<void()>>([] {});
    auto rt = vorn::tooling::runtime_for(spec, StillBoxes{}, true, idle, 640, 400, 2);
    for (int i = 0; i < 3; ++i) rt->frame(1.0 / 60);
    return rt;
  }();
  return *runtime;
}

void StillFrame(benchmark::State& state) {
  auto& rt = still_runtime();
  for (auto _ : state) rt.frame(1.0 / 60);
}
BENCHMARK(StillFrame)->Unit(benchmark::kMicrosecond);

void StillFrameTraced(benchmark::State& state) {
  auto& rt = still_runtime();
  const std::string path = (std::filesystem::temp_directory_path() / ("vorn-bench-trace-" + std::to_string(::getpid()))).string();
  {
    auto trace = vorn::tooling::trace::Trace::open(path, 640, 400, 60, 2);
    double t = 0;
    for (auto _ : state) {
      rt.frame(1.0 / 60);
      trace->frame_timed(rt, {}, t += 16.667, 0.1);
    }
  }
  std::filesystem::remove(path);
}
BENCHMARK(StillFrameTraced)->Unit(benchmark::kMicrosecond);

// A press on a button of a 1,000-box window whose handler changes the view, and the frame that
// takes the press in, commits and paints: without interaction timing, and with a tracker
// installed and its gate on. The tracker may add at most 5% to the frame.
struct Presses {
  int count = 0;
};

std::unique_ptr<vorn::runtime::ModelRuntime<Presses>> pressed_runtime() {
  vorn::app::AppSpec<Presses> spec;
  spec.view = [](const Presses& model, vorn::runtime::cx::Cx&) {
    std::vector<vorn::el::El> rows = box_rows();
    rows.insert(rows.begin(), vorn::el::group().key("count").w(float(10 + model.count % 2 * 10)).h(8));
    rows.insert(rows.begin(), vorn::el::group().key("button").w(40).h(20).on_press<Presses>([](Presses& m) { ++m.count; }));
    return vorn::el::group().w_full().h_full().key("root").children(std::move(rows));
  };
  auto idle = std::make_shared<const std::function<void()>>([] {});
  auto rt = vorn::tooling::runtime_for(spec, Presses{}, true, idle, 640, 400, 2);
  for (int i = 0; i < 3; ++i) rt->frame(1.0 / 60);
  return rt;
}

void press_frames(benchmark::State& state, bool tracked) {
  auto rt = pressed_runtime();
  std::shared_ptr<vorn::tooling::interaction::Tracker> tracker;
  uint64_t timed = 0;
  if (tracked) {
    tracker = vorn::tooling::interaction::install(*rt);
    tracker->send_rollup = [&timed](vorn::tooling::interaction::Rollup rollup) {
      for (const auto& roll : rollup.rolls) timed += roll.count;
    };
    rt->dispatch.timing.gate = vorn::runtime::interaction_timing::Timing::Gate::On;
  }
  for (auto _ : state) {
    rt->pointer_down(10, 10);
    rt->pointer_up(10, 10);
    rt->frame(1.0 / 60);
  }
  if (tracker) tracker->roll(true);
  state.counters["presses"] = double(rt->model.count);
  state.counters["timed"] = double(timed);
}
void InputFrame(benchmark::State& state) { press_frames(state, false); }
BENCHMARK(InputFrame)->Unit(benchmark::kMicrosecond);
void InputFrameTracked(benchmark::State& state) { press_frames(state, true); }
BENCHMARK(InputFrameTracked)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
