// A frame of a 1,000-element window with nothing to do, against a frame in which one element
// changed (the view is built again, measured and applied). The idle frame must stay a small fraction of
// the changed one; compare the two within one run.
#include <benchmark/benchmark.h>

#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"

namespace {

using namespace vorn;

struct Model {
  int changed_row = 0;
  int value = 0;
};

// 1,000 elements: a root with 999 rows; one row shows the model's value.
el::El view_of(const Model& m) {
  std::vector<el::El> rows;
  rows.reserve(999);
  for (int r = 0; r < 999; ++r) {
    el::El row = el::group().key("row" + std::to_string(r)).padding(r == m.changed_row ? float(m.value % 7) : 2.0f);
    rows.push_back(std::move(row));
  }
  return el::group().key("root").children(std::move(rows));
}

std::unique_ptr<runtime::ModelRuntime<Model>> window() {
  text::TextSystem::Options options;
  options.system_files.emplace();
  auto rt = runtime::ModelRuntime<Model>::with_text(
      {}, [](const Model& m, runtime::cx::Cx&) { return view_of(m); }, false,
      std::make_unique<text::TextSystem>(std::vector<sys::font_collection::FontBytes>{},
                                         std::pair<std::string, std::string>{"Geist", "Geist"}, std::move(options)),
      800, 600, 1);
  rt->frame(0);  // the first commit
  return rt;
}

void BM_IdleFrame(benchmark::State& state) {
  auto rt = window();
  for (auto _ : state) benchmark::DoNotOptimize(rt->frame(1.0 / 60));
  state.counters["nodes"] = double(rt->tree.nodes.size());
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

void BM_FrameWithOneChangedNode(benchmark::State& state) {
  auto rt = window();
  for (auto _ : state) {
    rt->update_if([](Model& m, el::tx::Tx&) {
      ++m.value;
      return true;
    });
    benchmark::DoNotOptimize(rt->frame(1.0 / 60));
  }
  state.counters["commits"] = double(rt->turn.commits);
}
BENCHMARK(BM_FrameWithOneChangedNode)->Unit(benchmark::kMicrosecond);

// 10,000 nodes: 100 scroll viewports at rest, each over 99 rows. The scroll step runs in every
// frame, so on such a window it must stay within 5% of the idle frame; compare the two within one
// run.
struct Scrolls {};

std::unique_ptr<runtime::ModelRuntime<Scrolls>> scroll_window() {
  text::TextSystem::Options options;
  options.system_files.emplace();
  auto rt = runtime::ModelRuntime<Scrolls>::with_text(
      {},
      [](const Scrolls&, runtime::cx::Cx&) {
        std::vector<el::El> viewports;
        for (int v = 0; v < 100; ++v) {
          std::vector<el::El> rows;
          for (int r = 0; r < 98; ++r) rows.push_back(el::group().key("r" + std::to_string(r)).h(20));
          el::El viewport = el::group().key("v" + std::to_string(v)).h(100).children(std::move(rows));
          viewport.rare.deref_mut().scroll = false;
          viewports.push_back(std::move(viewport));
        }
        return el::group().key("root").children(std::move(viewports));
      },
      false,
      std::make_unique<text::TextSystem>(std::vector<sys::font_collection::FontBytes>{},
                                         std::pair<std::string, std::string>{"Geist", "Geist"}, std::move(options)),
      800, 600, 1);
  rt->frame(0);
  return rt;
}

void BM_IdleFrameWithResting100Viewports(benchmark::State& state) {
  auto rt = scroll_window();
  for (auto _ : state) benchmark::DoNotOptimize(rt->frame(1.0 / 60));
  state.counters["nodes"] = double(rt->tree.nodes.size());
  state.counters["viewports"] = double(rt->scrolling.states.size());
}
BENCHMARK(BM_IdleFrameWithResting100Viewports)->Unit(benchmark::kMicrosecond);

void BM_StepScrollOf100RestingViewports(benchmark::State& state) {
  auto rt = scroll_window();
  for (auto _ : state) benchmark::DoNotOptimize(rt->step_scroll(1.0f / 60));
}
BENCHMARK(BM_StepScrollOf100RestingViewports)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
