// Lays out a 10,000-node tree (nested rows and columns with text-like measured leaves) from
// scratch (store built and laid out), with every cache cleared (layout alone), and again after
// one leaf changes.
#include <benchmark/benchmark.h>

#include "vorn-layout/tests/tree_fixture.h"

namespace {

using namespace vorn_layout;
using layout_engine::Dim;
using layout_engine::FlexDirection;
using testing::TNode;

// Text-like leaves: the width wraps to what is offered, the height grows with the lines.
class TextMeasure final : public layout_engine::MeasureFunction {
 public:
  layout_engine::Size<float> measure(std::optional<uint32_t> node, layout_engine::Size<std::optional<float>> known,
                                     layout_engine::Size<layout_engine::AvailableSpace> available) const override {
    if (!node) return {0.0f, 0.0f};
    float natural = 40.0f + static_cast<float>(*node % 17) * 9.0f + extra(*node);
    float width = natural;
    if (known.width) width = *known.width;
    else if (available.width.is_definite()) width = std::min(natural, std::max(available.width.value, 0.0f));
    else if (available.width.kind == layout_engine::AvailableSpace::Kind::MinContent) width = 30.0f;
    float lines = std::ceil(natural / std::max(width, 1.0f));
    return {width, known.height.value_or(lines * 16.0f)};
  }
  float extra(uint32_t node) const { return node == changed_node ? changed_extra : 0.0f; }
  uint32_t changed_node = 0;
  float changed_extra = 0.0f;
};

// 10,000 nodes: root row of 20 columns, each of 20 rows, each of 24 leaves.
struct Tree {
  TNode root;
  std::vector<int> content;
  uint32_t nodes = 0;
  Tree() : content(10000) {
    style::CompactStyle row;
    row.set_gap(4.0f, 4.0f);
    style::CompactStyle column = row;
    {
      layout_engine::Style s = column.to_style();
      s.flex_direction = FlexDirection::Column;
      column = style::CompactStyle::from_style(s);
    }
    style::CompactStyle leaf;
    leaf.set_flex_shrink(1.0f);
    uint64_t key = 1;
    root = TNode{.key = key++, .style = row};
    ++nodes;
    for (int c = 0; c < 20; ++c) {
      TNode col{.key = key++, .style = column};
      ++nodes;
      for (int r = 0; r < 20; ++r) {
        TNode line{.key = key++, .style = row};
        ++nodes;
        for (int l = 0; l < 24; ++l) {
          line.kids.push_back(TNode{.key = key++, .style = leaf, .measured = true, .content = &content[nodes]});
          ++nodes;
        }
        col.kids.push_back(std::move(line));
      }
      root.kids.push_back(std::move(col));
    }
  }
};

void BM_LayoutFromScratch(benchmark::State& state) {
  Tree tree;
  TextMeasure measure;
  for (auto _ : state) {
    store::LayoutStore st = store::LayoutStore::new_store();
    testing::Flat f = testing::flatten(st, tree.root);
    testing::lay_out(st, f.root, 4000.0f, 3000.0f, measure);
    benchmark::DoNotOptimize(st.slots.data());
  }
  state.counters["nodes"] = tree.nodes;
}
BENCHMARK(BM_LayoutFromScratch)->Unit(benchmark::kMillisecond);

// The layout alone: a built store whose caches are all cleared.
void BM_LayoutAllDirty(benchmark::State& state) {
  Tree tree;
  TextMeasure measure;
  store::LayoutStore st = store::LayoutStore::new_store();
  testing::Flat f = testing::flatten(st, tree.root);
  for (auto _ : state) {
    st.mark_all_dirty();
    testing::lay_out(st, f.root, 4000.0f, 3000.0f, measure);
    benchmark::DoNotOptimize(st.slots.data());
  }
}
BENCHMARK(BM_LayoutAllDirty)->Unit(benchmark::kMillisecond);

void BM_LayoutAfterOneLeafChanges(benchmark::State& state) {
  Tree tree;
  TextMeasure measure;
  store::LayoutStore st = store::LayoutStore::new_store();
  testing::Flat f = testing::flatten(st, tree.root);
  testing::lay_out(st, f.root, 4000.0f, 3000.0f, measure);
  // The first leaf of row 5 in column 7.
  TNode& leaf = tree.root.kids[7].kids[5].kids[0];
  int alternate = 0;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    leaf.content = flip ? static_cast<const void*>(&alternate) : static_cast<const void*>(&tree.content[0]);
    measure.changed_extra = flip ? 30.0f : 0.0f;
    testing::Flat g = testing::flatten(st, tree.root);
    measure.changed_node = 0;
    testing::lay_out(st, g.root, 4000.0f, 3000.0f, measure);
    benchmark::DoNotOptimize(st.slots.data());
  }
}
BENCHMARK(BM_LayoutAfterOneLeafChanges)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
