// The paint pass on a screen of cards: a full frame (flatten, layout, commit and the paint list)
// and `build()` alone on an unchanged frame, beside a baseline walk that appends one plain
// rectangle per node. `allocs` counts heap allocations per iteration: an unchanged frame should
// make as many at 2,000 elements as at 1,000.
#include <benchmark/benchmark.h>

#include <memory>

#include "vorn/bench/counted_new.h"
#include "vorn/src/view/painters/paint_helpers.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/bench/runtime/fontless_text.h"

namespace {

using namespace vorn;

// Rows of 19 filled, bordered cards under one root: 1 + rows · 20 elements.
el::El build_view(int rows) {
  std::vector<el::El> list;
  for (int r = 0; r < rows; ++r) {
    std::vector<el::El> cards;
    for (int c = 0; c < 19; ++c) {
      el::El card = el::group().key("c" + std::to_string(c)).w(20).h(10).border(1, {0, 0, 0, 1});
      card.visual.fill = {0.2f, 0.4f, 0.8f, 1};
      cards.push_back(std::move(card));
    }
    list.push_back(el::group().key("r" + std::to_string(r)).h(12).children(std::move(cards)));
  }
  el::El root = el::group().key("root").children(std::move(list));
  root.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return root;
}

std::unique_ptr<runtime::ModelRuntime<int>> window(int elements) {
  auto text = bench::fontless_text();
  const int rows = (elements - 1) / 20;
  auto rt = runtime::ModelRuntime<int>::with_text(
      0, [rows](const int&, runtime::cx::Cx&) { return build_view(rows); }, false, std::move(text), 1200, 1000, 2);
  rt->commit(rt->transaction());
  rt->motion.scene.frame();
  rt->build();
  return rt;
}

void count_allocs(benchmark::State& state, uint64_t before) {
  state.counters["allocs"] = benchmark::Counter(double(vorn::bench::allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_FullFrame(benchmark::State& state) {
  auto rt = window(int(state.range(0)));
  const uint64_t before = vorn::bench::allocations.load();
  for (auto _ : state) {
    rt->commit(rt->transaction());
    rt->motion.scene.frame();
    rt->build();
    benchmark::DoNotOptimize(rt->output.instances.data());
  }
  count_allocs(state, before);
}
BENCHMARK(BM_FullFrame)->Arg(1001)->Unit(benchmark::kMillisecond);

void BM_BuildUnchanged(benchmark::State& state) {
  auto rt = window(int(state.range(0)));
  rt->build();
  const uint64_t before = vorn::bench::allocations.load();
  for (auto _ : state) {
    rt->build();
    benchmark::DoNotOptimize(rt->output.instances.data());
  }
  count_allocs(state, before);
}
BENCHMARK(BM_BuildUnchanged)->Arg(1001)->Arg(2001)->Unit(benchmark::kMillisecond);

// The baseline: one plain rectangle per node from its laid-out box.
void BM_BaselineWalk(benchmark::State& state) {
  auto rt = window(int(state.range(0)));
  const float s = rt->window.pixel_scale;
  for (auto _ : state) {
    rt->output.instances.clear();
    for (const auto& node : rt->tree.nodes) {
      const auto& b = node.layout_result;
      rt->output.instances.push_back(runtime::paint_helpers::rect_inst({b[0] * s, b[1] * s, (b[2] - b[0]) * s, (b[3] - b[1]) * s},
                                                                {0.2f, 0.4f, 0.8f, 1}, render::UNCLIPPED, {}, 0));
    }
    benchmark::DoNotOptimize(rt->output.instances.data());
  }
}
BENCHMARK(BM_BaselineWalk)->Arg(1001)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
