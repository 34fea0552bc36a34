// Committing a 10,000-node view through the runtime: the first commit, an unchanged commit, a
// commit in which one row moved, and one in which ten rows (1,000 nodes) leave, whose exits are
// then finished and the nodes removed (`prune_ms`, per commit). Besides the whole commit's time,
// each benchmark reports the time spent in apply (`apply_ms`, per commit), read from the commit
// budget's phase sums.
// Compare the apply times of one run: an unchanged apply should cost a small share of the first.
// Each runs without memos (argument 0) and with every row a memo (argument 1), whose unchanged
// rows the commit carries over and apply passes over as clean spans.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "vorn/src/view/memo/declare.h"
#include "vorn/src/engine/runtime/commit/measure.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/src/core/diagnostics/perf_warn_budget.h"
#include "vorn/bench/runtime/fontless_text.h"

namespace {

using namespace vorn;
namespace budget = diagnostics::perf_warn::budget;

// A keyed row of 99 cells; with a `hue` of 0 or more every tenth cell is filled red on even hues
// and blue on odd ones.
el::El build_row(int r, bool tall, int hue) {
  std::vector<el::El> cells;
  cells.reserve(99);
  for (int c = 0; c < 99; ++c) {
    el::El cell = el::group().key("c" + std::to_string(c)).w(4).h(4);
    if (hue >= 0 && c % 10 == 0) cell.visual.fill = hue % 2 ? color::Color{0, 0, 1, 1} : color::Color{1, 0, 0, 1};
    cells.push_back(std::move(cell));
  }
  return el::group().key("row" + std::to_string(r)).h(tall ? 12 : 8).children(std::move(cells));
}

// 100 keyed rows under one root: 10,000 nodes, a tenth of them coloured by `hue`. Row `tall` is
// taller; the ten rows from `gone` on are left out. With `memo` every row is a memo that depends
// on its height and hue.
el::El build_view(int tall, bool memo, int hue = -1, int gone = -1) {
  std::vector<el::El> rows;
  rows.reserve(100);
  for (int r = 0; r < 100; ++r) {
    if (gone >= 0 && r >= gone && r < gone + 10) continue;
    const bool high = r == tall;
    if (memo) {
      const uint64_t deps = (uint64_t(uint32_t(hue)) << 1) | uint64_t(high);
      rows.push_back(memo::declare("row" + std::to_string(r), deps, [&] { return build_row(r, high, hue); }));
    } else {
      rows.push_back(build_row(r, high, hue));
    }
  }
  el::El root = el::group().key("root").children(std::move(rows));
  root.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return root;
}

struct Window {
  std::shared_ptr<int> tall = std::make_shared<int>(-1);
  std::shared_ptr<int> hue = std::make_shared<int>(-1);
  std::shared_ptr<int> gone = std::make_shared<int>(-1);
  std::unique_ptr<runtime::ModelRuntime<int>> rt;

  explicit Window(bool memo) {
    auto text = bench::fontless_text();
    rt = runtime::ModelRuntime<int>::with_text(
        0, [t = tall, h = hue, g = gone, memo](const int&, runtime::cx::Cx&) { return build_view(*t, memo, *h, *g); },
        false, std::move(text),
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
  w.rt->motion.scene.set_time(1);
  w.rt->motion.scene.frame();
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

// A tenth of the nodes change colour in every commit: their colour tracks are retargeted while
// the other 9,000 nodes stay settled.
void BM_CommitTenthRecoloured(benchmark::State& state) {
  budget::override_budget(1e9);
  Window w(false);
  *w.hue = 0;
  w.commit();
  w.rt->motion.scene.set_time(1);
  w.rt->motion.scene.frame();
  double apply_ms = 0;
  for (auto _ : state) {
    ++*w.hue;
    apply_ms += w.commit();
  }
  report(state, apply_ms);
}
BENCHMARK(BM_CommitTenthRecoloured)->Unit(benchmark::kMillisecond);

void BM_CommitThousandLeave(benchmark::State& state) {
  budget::override_budget(1e9);
  Window w(false);
  w.commit();
  double apply_ms = 0, prune_ms = 0, clock = 0;
  for (auto _ : state) {
    state.PauseTiming();
    *w.gone = -1;
    w.commit();  // everything back
    clock += 1;
    w.rt->clock.motion = clock;
    w.rt->motion.scene.set_time(clock);
    w.rt->motion.scene.frame();
    *w.gone = 40;
    state.ResumeTiming();
    apply_ms += w.commit();
    // The exits run to their end; the scene drops the nodes and the runtime removes them.
    state.PauseTiming();
    clock += 1;
    w.rt->clock.motion = clock;
    w.rt->motion.scene.set_time(clock);
    w.rt->motion.scene.frame();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    w.rt->turn.prune_exited(*w.rt);
    prune_ms += budget::elapsed_ms(start);
  }
  if (w.rt->tree.nodes.size() != 9001)
    state.SkipWithError(("the leaving rows were not removed: " + std::to_string(w.rt->tree.nodes.size())).c_str());
  report(state, apply_ms);
  state.counters["prune_ms"] = benchmark::Counter(prune_ms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CommitThousandLeave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
