// Building an element tree of 10,000 elements with the attributes a typical screen uses.
#include <benchmark/benchmark.h>

#include <string>

#include "vorn/src/view/el/el.h"

namespace {

struct Model {
  int selected = 0;
};

const vorn::color::Color kText{0.9f, 0.9f, 0.9f, 1};
const vorn::color::Color kLine{1, 1, 1, 0.12f};
const vorn::color::Color kShadow{0, 0, 0, 0.3f};

// 100 rows of one card and 98 cells: 1 + 100 × 100 = 10,001 elements.
vorn::el::El build_tree(const std::vector<std::string>& labels) {
  using namespace vorn::el;
  std::vector<El> rows;
  rows.reserve(100);
  for (int r = 0; r < 100; ++r) {
    std::vector<El> cells;
    cells.reserve(99);
    cells.push_back(group().w(240).padding(12).border(1, kLine).shadow(2, 8, kShadow).clip_rounded(8).key(labels[r]));
    for (int c = 0; c < 98; ++c) {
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
    rows.push_back(group().gap(6).py(4).w_full().key(labels[r]).children(std::move(cells)));
  }
  return group().padding(16).gap(8).w_full().h_full().children(std::move(rows));
}

void BM_BuildTree10k(benchmark::State& state) {
  std::vector<std::string> labels;
  for (int i = 0; i < 100; ++i) labels.push_back("item " + std::to_string(i));
  for (auto _ : state) {
    vorn::el::El root = build_tree(labels);
    benchmark::DoNotOptimize(root);
  }
  state.SetItemsProcessed(state.iterations() * 10001);
}
BENCHMARK(BM_BuildTree10k)->Unit(benchmark::kMillisecond);

}  // namespace

#include <malloc.h>
// A running window's heap keeps the memory of the previous frame's tree; without this, glibc
// hands the freed pages back after every iteration and the figure measures page faults instead.
int main(int argc, char** argv) {
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
}
