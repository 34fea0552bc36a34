// Pointer moves over windows of 1,000 and 10,000 elements, every tenth taking the pointer (so one
// hit box per ten nodes), and the hover and press update of an unchanged frame next to that
// frame's paint build. Compare within one run: a move over 10,000 elements may cost at most 12x
// one over 1,000, and the update at most 5% of the build.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"

namespace {

using namespace vorn;

el::El screen(size_t count) {
  std::vector<el::El> cells;
  const auto press = el::make_callback<void(states::States&, el::tx::Tx&)>([](states::States&, el::tx::Tx&) {});
  for (size_t i = 1; i < count; ++i) {
    el::El cell = el::group().key("c" + std::to_string(i)).size(8, 8).absolute(float(i % 100) * 8, float(i / 100) * 8);
    if (i % 10 == 5) {
      cell = std::move(cell).set_press(press);
      cell.visual.hover_color = {1, 1, 1, 0.2f};
    }
    cells.push_back(std::move(cell));
  }
  return el::group().key("root").size(800, 800).children(std::move(cells));
}

std::unique_ptr<runtime::ModelRuntime<int>> window(size_t count) {
  text::TextSystem::Options options;
  options.system_files.emplace();
  auto rt = runtime::ModelRuntime<int>::with_text(
      0, [count](const int&, runtime::cx::Cx&) { return screen(count); }, false,
      std::make_unique<text::TextSystem>(std::vector<sys::font_collection::FontBytes>{},
                                         std::pair<std::string, std::string>{"Geist", "Geist"}, std::move(options)),
      800, 800, 1);
  rt->commit(rt->transaction());
  rt->motion.scene.present();
  rt->build_exit_mask();
  rt->build();
  return rt;
}

void BM_PointerMove(benchmark::State& state) {
  auto rt = window(size_t(state.range(0)));
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    rt->move_pointer(flip ? 41.0f : 43.0f, 3.0f, true);
    rt->frame_input.actions.entries.clear();
  }
  state.counters["hit_boxes"] = double(rt->regions.hit_boxes.size());
}
BENCHMARK(BM_PointerMove)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_UnchangedFrameBuild(benchmark::State& state) {
  auto rt = window(1'000);
  rt->pointer.position = std::array<float, 2>{41, 3};
  for (auto _ : state) benchmark::DoNotOptimize(rt->build());
}
BENCHMARK(BM_UnchangedFrameBuild)->Unit(benchmark::kMicrosecond);

void BM_UnchangedFrameInteraction(benchmark::State& state) {
  auto rt = window(1'000);
  rt->pointer.position = std::array<float, 2>{41, 3};
  rt->build();
  for (auto _ : state) benchmark::DoNotOptimize(rt->update_interaction(0));
}
BENCHMARK(BM_UnchangedFrameInteraction)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
