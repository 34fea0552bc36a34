// The motion gate's costs: checking a long recording of a busy window, and sampling one frame of
// a thousand elements with the window grid reused and rebuilt.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>

#include "vorn/src/core/motion_rules/check.h"
#include "vorn/src/engine/motion_gate/sampler.h"

namespace {

using namespace vorn::motion_gate;

constexpr size_t kElements = 1000;

// A list of rows that scrolls, fades and recolours in waves, over a backdrop whose grid changes
// every few frames.
std::vector<check::SampledElement> elements_at(size_t frame) {
  std::vector<check::SampledElement> out;
  out.reserve(kElements);
  check::SampledElement root;
  root.path = "app/list";
  root.rect = root.visible = {0, 0, 1280, 800};
  out.push_back(root);
  for (size_t i = 1; i < kElements; ++i) {
    check::SampledElement e;
    e.path = "app/list/#" + std::to_string(i);
    e.parent = 0;
    const float y = float(i) * 24 - float(frame % 120) * 2;
    e.rect = {10, y, 600, 20};
    e.visible = {10, std::max(y, 0.0f), 600, y < 0 ? 20 + y : 20};
    e.opacity = 0.5f + 0.5f * std::sin(float(frame + i) * 0.05f);
    e.fill_alpha = 1;
    e.text = "row " + std::to_string(i + frame / 30);
    out.push_back(std::move(e));
  }
  return out;
}

check::PaintMap paints_for(const std::vector<check::SampledElement>& elements, size_t frame) {
  check::PaintMap map;
  for (size_t i = 0; i < elements.size(); ++i) {
    check::paint::Paint p;
    p.fill = {float((i + frame / 10) % 7) / 7, 0.5f, 0.5f, 1};
    p.z = uint32_t(i);
    map.emplace(std::make_pair(elements[i].path, false), p);
  }
  return map;
}

std::vector<check::raster::Record> records_for(size_t frame) {
  std::vector<check::raster::Record> out(kElements);
  for (size_t i = 0; i < out.size(); ++i) {
    auto& r = out[i];
    r.fill(0);
    r[0] = 20, r[1] = float(i) * 48 - float(frame % 120) * 4, r[2] = 1200, r[3] = 40;
    r[8] = float((i + frame / 10) % 7) / 7, r[9] = r[10] = 0.5f, r[11] = 1;
    r[24] = r[25] = -1e6f;
    r[26] = r[27] = 1e6f;
  }
  return out;
}

void BM_CheckLongRecording(benchmark::State& state) {
  Sampler sampler(1280, 800, 60);
  for (size_t f = 0; f < 600; ++f) {
    const auto elements = elements_at(f);
    const auto paints = paints_for(elements, f);
    const auto records = records_for(f / 4);
    sampler.frame_with({.wants_frame = true, .reasons = uint16_t(f % 3), .scrolling = f % 50 < 20, .elements = elements,
                        .paints = &paints, .records = records, .scale = 2});
  }
  for (auto _ : state) benchmark::DoNotOptimize(check::check(sampler.recording));
}
BENCHMARK(BM_CheckLongRecording)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SampleFrame(benchmark::State& state) {
  const bool rebuilt = state.range(0) != 0;
  const auto elements = elements_at(0);
  const auto paints = paints_for(elements, 0);
  const auto records = records_for(0);
  auto changed = records;
  changed[0][0] += 1;
  Sampler sampler(1280, 800, 60);
  size_t frame = 0;
  for (auto _ : state) {
    sampler.frame_with({.elements = elements, .paints = &paints, .records = rebuilt && frame++ % 2 ? changed : records,
                        .scale = 2});
  }
}
// The recording grows with every sampled frame, so the runs are kept short.
BENCHMARK(BM_SampleFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
