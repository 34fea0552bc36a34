// A frame of a 1,000-element window with nothing to do, against a frame in which one element
// changed (the view is built again, measured and applied). The idle frame must stay a small fraction of
// the changed one; compare the two within one run.
#include <benchmark/benchmark.h>

#include "vorn/src/runtime/runtime.h"
#include "vorn/src/text/text_system.h"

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
  state.counters["nodes"] = double(rt->nodes.size());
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

}  // namespace

BENCHMARK_MAIN();
