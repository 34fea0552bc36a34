// One Tab in a window of 5,000 elements with 1,000 Tab stops, against the same window's idle
// frame. The Tab order is rebuilt for every Tab, so its cost must stay a small share of a frame:
// compare the two within one run (the Tab at most 5% of the idle frame).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "vorn/src/text/edit/keys.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/tests/engine/runtime/bare_text.h"

namespace {

using namespace vorn;

struct Model {};

// 1,000 focusable buttons, each holding four plain elements: 5,001 nodes.
el::El view(const Model&, runtime::cx::Cx&) {
  std::vector<el::El> buttons;
  for (int i = 0; i < 1000; ++i) {
    std::vector<el::El> parts;
    for (int j = 0; j < 4; ++j) parts.push_back(el::group().key("p" + std::to_string(j)).w(4).h(4));
    buttons.push_back(el::group().key("b" + std::to_string(i)).w(20).h(20).focusable(true).children(std::move(parts)));
  }
  return el::group().key("root").children(std::move(buttons));
}

std::unique_ptr<runtime::ModelRuntime<Model>> window() {
  auto rt = runtime::ModelRuntime<Model>::with_text({}, view, false, runtime::test::bare_text(), 800, 600, 1);
  rt->commit(rt->transaction());
  rt->frame(0);
  return rt;
}

void BM_IdleFrame(benchmark::State& state) {
  auto rt = window();
  for (auto _ : state) rt->frame(1.0 / 60);
  state.counters["nodes"] = double(rt->tree.nodes.size());
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

void BM_OneTab(benchmark::State& state) {
  auto rt = window();
  const edit::keys::KeyEvent tab{edit::keys::key::Tab{}};
  for (auto _ : state) {
    el::tx::Tx tx = rt->transaction();
    benchmark::DoNotOptimize(rt->route_key(tab, false, tx));
  }
  state.counters["stops"] = double(rt->tab_order().size());
}
BENCHMARK(BM_OneTab)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
