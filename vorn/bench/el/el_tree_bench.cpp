// Building and dropping an element tree with the attributes a typical screen uses, at 1,000,
// 10,000 and 100,000 elements, with the page faults an iteration takes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vorn/bench/warm_heap.h"
#include "vorn/src/view/el/el.h"

namespace {

// The press handlers act on this type; building the tree stores them without calling them.
struct Model {
  int selected = 0;
};

const vorn::color::Color kText{0.9f, 0.9f, 0.9f, 1};
const vorn::color::Color kLine{1, 1, 1, 0.12f};
const vorn::color::Color kShadow{0, 0, 0, 0.3f};

constexpr int kPerRow = 100;  // a row, its card and 98 cells

// Rows of one card and 98 cells: 1 + rows × 100 elements.
vorn::el::El build_tree(int rows, const std::vector<std::string>& labels) {
  using namespace vorn::el;
  std::vector<El> row_list;
  row_list.reserve(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    std::vector<El> cells;
    // Exactly one card and 98 cells, so the vector never reallocates while a row is filled.
    cells.reserve(kPerRow - 1);
    cells.push_back(group().w(240).padding(12).border(1, kLine).shadow(2, 8, kShadow).clip_rounded(8).key(labels[r]));
    for (int c = 0; c < kPerRow - 2; ++c) {
      // True for 14 of the 98 cells (0, 7, up to 91); the other 84 are text.
      if (c % 7 == 0) {
        cells.push_back(group()
                            .size(24, 24)
                            .px(6)
                            .on_press<Model>([r](Model& m) { m.selected = r; })
                            .cursor(Cursor{Cursor::kPointingHand, {}})
                            .label(labels[c]));
      } else {
        cells.push_back(text(labels[c]).color(kText).px(4).py(2).grow(1));
      }
    }
    row_list.push_back(group().gap(6).py(4).w_full().key(labels[r]).children(std::move(cells)));
  }
  return group().padding(16).gap(8).w_full().h_full().children(std::move(row_list));
}

void BM_BuildTree(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0)) / kPerRow;
  std::vector<std::string> labels;
  // Labels are indexed by row and by cell, so the larger need counts: 1,000 elements give 10 rows,
  // yet cells reach labels[97].
  for (int i = 0; i < std::max(rows, kPerRow); ++i) labels.push_back("item " + std::to_string(i));
  // Read after the labels are built, so their page faults stay out of the counter.
  const long faults = vorn::bench::page_faults();
  for (auto _ : state) {
    // The root is destroyed at the end of each iteration, which puts dropping the tree inside the
    // timing.
    vorn::el::El root = build_tree(rows, labels);
    benchmark::DoNotOptimize(root);
  }
  state.counters["faults"] = benchmark::Counter(double(vorn::bench::page_faults() - faults), benchmark::Counter::kAvgIterations);
  // The extra one is the root: 10 rows make 1,001 elements.
  state.SetItemsProcessed(state.iterations() * (1 + int64_t{rows} * kPerRow));
}
BENCHMARK(BM_BuildTree)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Has to run before the benchmarks do, and BENCHMARK_MAIN() leaves no place for it, hence the
  // hand-written main.
  vorn::bench::keep_heap_warm();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
