// Committing a 10,000-node view through the runtime: the first commit, an unchanged commit, and
// a commit in which one row moved. Besides the whole commit's time, each benchmark reports the
// time spent in apply (`apply_ms`, per commit), read from the commit budget's phase sums.
// Compare the apply times of one run: an unchanged apply should cost a small share of the first.
// Each runs without memos (argument 0) and with every row a memo (argument 1), whose unchanged
// rows the commit carries over and apply passes over as clean spans.
#include <benchmark/benchmark.h>

#include <memory>

#include "vorn/src/memo/test_declare.h"
#include "vorn/src/runtime/commit/measure.h"
#include "vorn/src/runtime/runtime.h"
#include "vorn/src/text/text_system.h"
#include "vorn/src/tooling/perf_warn_budget.h"

namespace {

using namespace vorn;
namespace budget = tooling::perf_warn::budget;

el::El build_row(int r, bool tall) {
  std::vector<el::El> cells;
  cells.reserve(99);
  for (int c = 0; c < 99; ++c) cells.push_back(el::group().key("c" + std::to_string(c)).w(4).h(4));
  return el::group().key("row" + std::to_string(r)).h(tall ? 12 : 8).children(std::move(cells));
}

// 100 keyed rows of 99 cells under one root: 10,000 nodes. Row `tall` is taller. With `memo`
// every row is a memo that depends on its height.
el::El build_view(int tall, bool memo) {
  std::vector<el::El> rows;
  rows.reserve(100);
  for (int r = 0; r < 100; ++r) {
    const bool high = r == tall;
    if (memo) {
      rows.push_back(memo::testing::declare("row" + std::to_string(r), high, [&] { return build_row(r, high); }));
    } else {
      rows.push_back(build_row(r, high));
    }
  }
  el::El root = el::group().key("root").children(std::move(rows));
  root.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return root;
}

struct Window {
  std::shared_ptr<int> tall = std::make_shared<int>(-1);
  std::unique_ptr<runtime::ModelRuntime<int>> rt;

  explicit Window(bool memo) {
    text::TextSystem::Options no_fonts;
    no_fonts.system_files = std::vector<sys::font_collection::FontFile>{};
    auto text = std::make_unique<text::TextSystem>(std::vector<sys::font_collection::FontBytes>{},
                                                   std::pair<std::string, std::string>{"Inter", "Inter"},
                                                   std::move(no_fonts));
    rt = runtime::ModelRuntime<int>::with_text(
        0, [t = tall, memo](const int&, runtime::cx::Cx&) { return build_view(*t, memo); }, false, std::move(text),
        1200, 1000, 2);
  }
  // One commit; returns the milliseconds apply took.
  double commit() {
    rt->commit(rt->transaction());
    return budget::TIMES[static_cast<size_t>(budget::CommitPhase::Apply)];
  }
};

void report(benchmark::State& state, double apply_ms) {
  state.counters["apply_ms"] = benchmark::Counter(apply_ms, benchmark::Counter::kAvgIterations);
}

void BM_CommitFirst(benchmark::State& state) {
  budget::override_budget(1e9);  // phase sums are kept only while a budget is set
  double apply_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<Window>(state.range(0) != 0);
    state.ResumeTiming();
    apply_ms += w->commit();
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
  report(state, apply_ms);
}
BENCHMARK(BM_CommitFirst)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CommitUnchanged(benchmark::State& state) {
  budget::override_budget(1e9);
  Window w(state.range(0) != 0);
  w.commit();
  w.rt->scene.set_time(1);
  w.rt->scene.frame();
  double apply_ms = 0;
  for (auto _ : state) apply_ms += w.commit();
  report(state, apply_ms);
}
BENCHMARK(BM_CommitUnchanged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CommitOneRowMoved(benchmark::State& state) {
  budget::override_budget(1e9);
  Window w(state.range(0) != 0);
  w.commit();
  double apply_ms = 0;
  int turn = 0;
  for (auto _ : state) {
    *w.tall = (turn++ % 2) ? -1 : 50;  // row 50 grows and shrinks: the rows below it move
    apply_ms += w.commit();
  }
  report(state, apply_ms);
}
BENCHMARK(BM_CommitOneRowMoved)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
