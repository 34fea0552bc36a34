// The scene's frame turn: a window of 10,000 nodes (100 rows of 99 children) of which one in ten
// is animating, ticked and presented once a frame at virtual time.
#include <cmath>

#include <benchmark/benchmark.h>

#include "vorn-motion/src/scene/scene.h"

namespace {

using namespace vorn_motion::scene;
using vorn_motion::value::Rect;
using vorn_motion::value::Vec2;

void BM_SceneFrameTurn(benchmark::State& state) {
  constexpr uint64_t kRows = 100, kPerRow = 99;
  Scene scene;
  uint64_t next = 1;
  uint64_t animating = 0;
  for (uint64_t row = 0; row < kRows; ++row) {
    const NodeId row_id{next++};
    NodeInsert insert;
    insert.rest = Rect{0, static_cast<float>(row) * 40, 1200, 40};
    scene.insert_delayed(row_id, insert, false, 0);
    for (uint64_t i = 0; i < kPerRow; ++i) {
      const NodeId cell{next++};
      NodeInsert child;
      child.parent = row_id;
      child.rest = Rect{static_cast<float>(i) * 12, 2, 10, 36};
      scene.insert_delayed(cell, child, false, 0);
      if (cell.value % 10 == 0) {
        // Slow springs so every animating node keeps moving for the whole run.
        scene.animate<Vec2>(cell, kOffset, 0, Vec2{30, 4}, vorn_motion::spring::Spring{60.0f, 0.2f});
        scene.animate<float>(cell, kOpacity, 3, 0.5f, vorn_motion::spring::Spring{60.0f, 0.0f});
        ++animating;
      }
    }
  }
  scene.set_time(0.0005);
  scene.frame();  // the first frame presents everything once

  uint64_t frame = 0;
  size_t presented = 0;
  for (auto _ : state) {
    ++frame;
    scene.set_time(0.001 + std::fmod(static_cast<double>(frame) / 120.0, 10.0));
    const SceneFrame f = scene.frame();
    presented = f.presented.size();
    benchmark::DoNotOptimize(f.presented.data());
  }
  if (presented != animating) state.SkipWithError("unexpected number of presented nodes");
  if (!scene.frame().animating) state.SkipWithError("animations settled during the run");
  state.counters["nodes"] = static_cast<double>(scene.index.size());
  state.counters["animating"] = static_cast<double>(animating);
}
BENCHMARK(BM_SceneFrameTurn)->Unit(benchmark::kMicrosecond);

}  // namespace
