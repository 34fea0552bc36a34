// The measure pass over a 1,000-element screen with 200 text leaves: cold (a new window: new
// store, ids and text caches) and warm (the same view again, caches valid), against running the
// view alone. Compare the ratios within one run.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "vorn/src/engine/runtime/commit/measure.h"
#include "vorn/src/engine/runtime/cx.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/src/core/diagnostics/perf_warn_budget.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace {

using namespace vorn;

// 40 rows of 5 labels and 19 boxes each, under one root: 1,001 elements, 200 of them texts.
el::El screen(runtime::cx::Cx&) {
  std::vector<el::El> rows;
  rows.reserve(40);
  for (int r = 0; r < 40; ++r) {
    std::vector<el::El> cells;
    cells.reserve(24);
    for (int c = 0; c < 24; ++c) {
      if (c % 5 == 0) {  // five labels per row
        cells.push_back(el::text("Row " + std::to_string(r) + " label " + std::to_string(c / 5))
                            .font(runtime::testing::font(13, 16)).key("t" + std::to_string(c)));
      } else {
        cells.push_back(el::group().w(6).h(6).padding(1));
      }
    }
    rows.push_back(el::group().key("row" + std::to_string(r)).gap(4).padding(2).children(std::move(cells)));
  }
  return el::group().key("root").children(std::move(rows));
}

std::unique_ptr<runtime::ModelRuntime<int>> window() {
  return runtime::ModelRuntime<int>::with_text(
      0, [](const int&, runtime::cx::Cx& cx) { return screen(cx); }, false, runtime::testing::geist_text(), 1200, 900,
      2);
}

void apply(runtime::Runtime& rt, runtime::commit::Measured m) {
  std::swap(rt.tree.nodes, m.nodes);
  rt.tree.layout = std::move(m.layout);
}

// Dropping the tree is left out here as the passes leave out dropping the last commit's nodes.
void BM_ViewAlone(benchmark::State& state) {
  runtime::cx::Cx cx;
  for (auto _ : state) {
    el::El tree = screen(cx);
    benchmark::DoNotOptimize(tree);
    state.PauseTiming();
    tree = el::El();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ViewAlone)->Unit(benchmark::kMillisecond);


void BM_MeasurePassCold(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto rt = window();
    state.ResumeTiming();
    benchmark::DoNotOptimize(rt->measure_pass(rt->transaction(), true));
    state.PauseTiming();
    rt.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MeasurePassCold)->Unit(benchmark::kMillisecond);

void BM_MeasurePassWarm(benchmark::State& state) {
  auto rt = window();
  const auto tx = rt->transaction();
  apply(*rt, rt->measure_pass(tx, true));
  state.counters["nodes"] = double(rt->tree.nodes.size());
  for (auto _ : state) {
    auto m = rt->measure_pass(tx, true);
    state.PauseTiming();
    apply(*rt, std::move(m));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MeasurePassWarm)->Unit(benchmark::kMillisecond);

// The view's and the layout's share of a warm pass, as the commit budget times them.
void BM_MeasurePassWarmPhases(benchmark::State& state) {
  auto rt = window();
  const auto tx = rt->transaction();
  apply(*rt, rt->measure_pass(tx, true));
  diagnostics::perf_warn::budget::BUDGET = true;
  diagnostics::perf_warn::budget::TIMES = {};
  for (auto _ : state) apply(*rt, rt->measure_pass(tx, true));
  diagnostics::perf_warn::budget::BUDGET = false;
  const double n = double(state.iterations());
  state.counters["view_ms"] = diagnostics::perf_warn::budget::TIMES[0] / n;
  state.counters["layout_ms"] = diagnostics::perf_warn::budget::TIMES[2] / n;
}
BENCHMARK(BM_MeasurePassWarmPhases)->Unit(benchmark::kMillisecond);

}  // namespace

// The element tree holds blocks large enough for the allocator to map and unmap them on every
// run, and to trim its heap after each free; which run pays for the page faults then depends on
// the order of the benchmarks. Fixed thresholds measure every case with a warm heap.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
