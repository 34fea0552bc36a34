// How a frame's cost grows with the size of the tree: the same rows at 1,000, 10,000 and
// 100,000 nodes (rows of 100 cells under one column). A cost that follows what changed stays
// flat across the three sizes; one that follows the tree grows tenfold at each step.
//   commit, one cell recoloured   commit, nothing changed   one leaf resized (flatten and layout)
//   the element tree built and dropped, without a runtime
// The `Memo` rows declare each row as a memo keyed by what changes in it, so only the row holding
// the changed cell is built anew: what is left is the cost of the commit around the change.
// `apply_ms` and `layout_ms` are the commit's phase sums per commit; `faults` the page faults an
// iteration of the tree row takes. The heap is kept warm (vorn/bench/warm_heap.h), as the element
// benchmark keeps it: without that every iteration of the tree row faulted the whole tree in anew.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "vorn/bench/warm_heap.h"
#include "vorn/src/core/diagnostics/perf_warn_budget.h"
#include "vorn/src/view/memo/declare.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/bench/runtime/fontless_text.h"

namespace {

using namespace vorn;
namespace budget = diagnostics::perf_warn::budget;

constexpr int kCellsPerRow = 99;  // with its row, 100 nodes a row

// What changes between commits: the cell whose colour or width differs, by its index among all
// cells; -1 for none.
struct Change {
  int recoloured = -1;
  int widened = -1;
};

el::El build_row(int r, const Change& change) {
  std::vector<el::El> cells;
  cells.reserve(kCellsPerRow);
  for (int c = 0; c < kCellsPerRow; ++c) {
    const int index = r * kCellsPerRow + c;
    el::El cell = el::group().key("c" + std::to_string(c)).w(index == change.widened ? 6 : 4).h(4);
    if (index == change.recoloured) cell.visual.fill = color::Color{1, 0, 0, 1};
    cells.push_back(std::move(cell));
  }
  return el::group().key("row" + std::to_string(r)).h(8).children(std::move(cells));
}

// What a memo row depends on: the changed cells it holds, by their place in the row.
uint64_t row_deps(int r, const Change& change) {
  const auto in_row = [&](int index) -> uint64_t {
    return index / kCellsPerRow == r ? uint64_t(index % kCellsPerRow) + 1 : 0;
  };
  return in_row(change.recoloured) | in_row(change.widened) << 8;
}

el::El build_view(int nodes, const Change& change, bool memo_rows = false) {
  const int rows = nodes / (kCellsPerRow + 1);
  std::vector<el::El> row_list;
  row_list.reserve(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    if (memo_rows)
      row_list.push_back(memo::declare("row" + std::to_string(r), row_deps(r, change), [&] { return build_row(r, change); }));
    else
      row_list.push_back(build_row(r, change));
  }
  el::El root = el::group().key("root").children(std::move(row_list));
  root.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return root;
}

struct Window {
  std::shared_ptr<Change> change = std::make_shared<Change>();
  std::unique_ptr<runtime::ModelRuntime<int>> rt;

  explicit Window(int nodes, bool memo_rows) {
    auto text = bench::fontless_text();
    rt = runtime::ModelRuntime<int>::with_text(
        0, [c = change, nodes, memo_rows](const int&, runtime::cx::Cx&) { return build_view(nodes, *c, memo_rows); }, false,
        std::move(text), 1200, 1000, 2);
    commit();
    rt->motion.scene.set_time(1);
    rt->motion.scene.frame();
  }
  void commit() { rt->commit(rt->transaction()); }
};

void report_phases(benchmark::State& state, double apply_ms, double layout_ms) {
  state.counters["apply_ms"] = benchmark::Counter(apply_ms, benchmark::Counter::kAvgIterations);
  state.counters["layout_ms"] = benchmark::Counter(layout_ms, benchmark::Counter::kAvgIterations);
}

// Runs one commit a round after `step` changed the window, summing the commit's phases.
template <class Step>
void commits(benchmark::State& state, Step step, bool memo_rows = false) {
  budget::override_budget(1e9);  // phase sums are kept only while a budget is set
  Window w(static_cast<int>(state.range(0)), memo_rows);
  double apply_ms = 0, layout_ms = 0;
  int round = 0;
  for (auto _ : state) {
    step(*w.change, round++);
    w.commit();
    apply_ms += budget::TIMES[static_cast<size_t>(budget::CommitPhase::Apply)];
    layout_ms += budget::TIMES[static_cast<size_t>(budget::CommitPhase::Layout)];
  }
  report_phases(state, apply_ms, layout_ms);
}

void recolour(Change& c, int round) { c.recoloured = round % 2 ? -1 : 17; }
void keep(Change&, int) {}
void widen(Change& c, int round) { c.widened = round % 2 ? -1 : 17; }

void BM_CommitOneCellRecoloured(benchmark::State& state) { commits(state, recolour); }
void BM_CommitUnchanged(benchmark::State& state) { commits(state, keep); }
void BM_OneLeafResized(benchmark::State& state) { commits(state, widen); }
void BM_MemoCommitOneCellRecoloured(benchmark::State& state) { commits(state, recolour, true); }
void BM_MemoCommitUnchanged(benchmark::State& state) { commits(state, keep, true); }
void BM_MemoOneLeafResized(benchmark::State& state) { commits(state, widen, true); }

void BM_TreeBuiltAndDropped(benchmark::State& state) {
  const Change none;
  const long faults = bench::page_faults();
  for (auto _ : state) {
    el::El tree = build_view(static_cast<int>(state.range(0)), none);
    benchmark::DoNotOptimize(tree);
  }
  state.counters["faults"] = benchmark::Counter(double(bench::page_faults() - faults), benchmark::Counter::kAvgIterations);
}

#define VORN_GROWTH(name) BENCHMARK(name)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)
VORN_GROWTH(BM_CommitOneCellRecoloured);
VORN_GROWTH(BM_CommitUnchanged);
VORN_GROWTH(BM_OneLeafResized);
VORN_GROWTH(BM_TreeBuiltAndDropped);
VORN_GROWTH(BM_MemoCommitOneCellRecoloured);
VORN_GROWTH(BM_MemoCommitUnchanged);
VORN_GROWTH(BM_MemoOneLeafResized);

}  // namespace

int main(int argc, char** argv) {
  bench::keep_heap_warm();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
