// Lays out trees of about 1,000, 10,000 and 100,000 nodes (nested rows and columns with
// text-like measured leaves): from scratch (store built and laid out), with every cache cleared
// (layout alone), after one leaf is resized (the new size travels up to the root), and after a
// leaf changes identity only. In the last two the flatten is timed apart from the layout. Then
// containers of 20,000 and 200,000 children, one level deep.
//
// yoga_baseline.mjs beside this file builds the same trees with the same measure rule for a
// peer engine; both report the `geometry` counter, a checksum of every rectangle.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "vorn-layout/tests/tree_fixture.h"

namespace {

using namespace vorn_layout;
using layout_engine::FlexDirection;
using testing::TNode;

// Text-like leaves: the width wraps to what is offered, the height grows with the lines.
class TextMeasure final : public layout_engine::MeasureFunction {
 public:
  layout_engine::Size<float> measure(std::optional<uint32_t> node, layout_engine::Size<std::optional<float>> known,
                                     layout_engine::Size<layout_engine::AvailableSpace> available) const override {
    if (!node) return {0.0f, 0.0f};
    float natural = 40.0f + static_cast<float>(*node % 17) * 9.0f + (*node == changed_node ? changed_extra : 0.0f);
    float width = natural;
    if (known.width) width = *known.width;
    else if (available.width.is_definite()) width = std::min(natural, std::max(static_cast<float>(available.width.value), 0.0f));
    else if (available.width.kind == layout_engine::AvailableSpace::Kind::MinContent) width = 30.0f;
    float lines = std::ceil(natural / std::max(width, 1.0f));
    return {width, known.height.value_or(lines * 16.0f)};
  }
  bool width_ignores_height(std::optional<uint32_t>) const override { return true; }
  uint32_t changed_node = 0;
  float changed_extra = 0.0f;
};

constexpr int kColumns = 20;
constexpr int kLeavesPerRow = 24;

// A root row of 20 columns, each a column of `rows` rows of 24 leaves:
// 1,021 nodes at 2 rows, 10,021 at 20, 100,021 at 200.
struct Tree {
  TNode root;
  std::vector<int> content;
  uint32_t nodes = 0;
  uint32_t probe_leaf = 0;  // preorder index of the leaf the incremental cases change
  explicit Tree(int rows) : content(static_cast<size_t>(1 + kColumns * (1 + rows * (1 + kLeavesPerRow)))) {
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
    for (int c = 0; c < kColumns; ++c) {
      TNode col{.key = key++, .style = column};
      ++nodes;
      for (int r = 0; r < rows; ++r) {
        TNode line{.key = key++, .style = row};
        ++nodes;
        for (int l = 0; l < kLeavesPerRow; ++l) {
          if (c == 7 && r == rows / 4 && l == 0) probe_leaf = nodes;
          line.kids.push_back(TNode{.key = key++, .style = leaf, .measured = true, .content = &content[nodes]});
          ++nodes;
        }
        col.kids.push_back(std::move(line));
      }
      root.kids.push_back(std::move(col));
    }
  }
  TNode& leaf(int rows) { return root.kids[7].kids[static_cast<size_t>(rows / 4)].kids[0]; }
};

constexpr float kWidth = 4000.0f, kHeight = 3000.0f;

double checksum(const store::LayoutStore& st, const testing::Flat& f) {
  double sum = 0.0;
  for (store::SlotId s : f.slot)
    for (int k = 4; k < 8; ++k) sum += st.slot(s).layout[k];
  return sum;
}

void BM_FromScratch(benchmark::State& state) {
  Tree tree(static_cast<int>(state.range(0)));
  TextMeasure measure;
  double geometry = 0.0;
  for (auto _ : state) {
    store::LayoutStore st = store::LayoutStore::new_store();
    testing::Flat f = testing::flatten(st, tree.root);
    testing::lay_out(st, f.root, kWidth, kHeight, measure);
    benchmark::DoNotOptimize(st.slots.data());
    state.PauseTiming();
    geometry = checksum(st, f);
    state.ResumeTiming();
  }
  state.counters["nodes"] = tree.nodes;
  state.counters["geometry"] = geometry;
}

// The layout alone: a built store whose caches are all cleared.
void BM_AllDirty(benchmark::State& state) {
  Tree tree(static_cast<int>(state.range(0)));
  TextMeasure measure;
  store::LayoutStore st = store::LayoutStore::new_store();
  testing::Flat f = testing::flatten(st, tree.root);
  for (auto _ : state) {
    st.mark_all_dirty();
    testing::lay_out(st, f.root, kWidth, kHeight, measure);
    benchmark::DoNotOptimize(st.slots.data());
  }
}

// One leaf flips between two contents; `resize` gives the second one a longer text, so the
// leaf's size and every size above it change, otherwise only the identity does. The counter
// `flatten_us` reports the flatten, which the timed figure leaves out.
void one_leaf_changes(benchmark::State& state, bool resize) {
  int rows = static_cast<int>(state.range(0));
  Tree tree(rows);
  TextMeasure measure;
  measure.changed_node = tree.probe_leaf;
  store::LayoutStore st = store::LayoutStore::new_store();
  testing::Flat f = testing::flatten(st, tree.root);
  testing::lay_out(st, f.root, kWidth, kHeight, measure);
  TNode& leaf = tree.leaf(rows);
  int alternate = 0;
  bool flip = false;
  double flatten_seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    flip = !flip;
    leaf.content = flip ? static_cast<const void*>(&alternate) : static_cast<const void*>(&tree.content[tree.probe_leaf]);
    measure.changed_extra = flip && resize ? 300.0f : 0.0f;
    auto start = std::chrono::steady_clock::now();
    f = testing::flatten(st, tree.root);
    flatten_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
    testing::lay_out(st, f.root, kWidth, kHeight, measure);
    benchmark::DoNotOptimize(st.slots.data());
  }
  state.counters["flatten_us"] = 1e6 * flatten_seconds / static_cast<double>(state.iterations());
}

void BM_OneLeafResized(benchmark::State& state) { one_leaf_changes(state, true); }
void BM_OneLeafIdentity(benchmark::State& state) { one_leaf_changes(state, false); }

// One container holding `n` measured leaves directly, laid out from scratch: a row that shrinks
// them into the width, one that wraps them onto lines, and a grid of four columns that places
// them row by row. Every step over the children is one pass (grid placement looks only at the
// row it fills), so 200,000 children take about ten times what 20,000 do. `relaid`: the store is
// built once and each iteration lays the whole tree out again with every cache cleared, which
// leaves out the fresh store's memory (at 200,000 children its arrays pass the size the C library
// recycles, so each new store first-touches fresh pages).
enum class Wide { Row, Wrapped, Grid };

void wide_container(benchmark::State& state, Wide kind, bool relaid = false) {
  const auto n = static_cast<uint32_t>(state.range(0));
  style::CompactStyle container;
  container.set_gap(4.0f, 4.0f);
  if (kind != Wide::Row) {
    layout_engine::Style s = container.to_style();
    s.flex_wrap = layout_engine::FlexWrap::Wrap;
    if (kind == Wide::Grid) {
      s.display = layout_engine::Display::Grid;
      const layout_engine::Dim column = layout_engine::Dim::points(80.0f);
      s.grid_template_columns.assign(4, layout_engine::TrackSize{column, column});
    }
    container = style::CompactStyle::from_style(s);
  }
  style::CompactStyle leaf;
  leaf.set_flex_shrink(1.0f);
  std::vector<int> content(n + 1);
  TNode root{.key = 1, .style = container};
  for (uint32_t i = 1; i <= n; ++i)
    root.kids.push_back(TNode{.key = i + 1, .style = leaf, .measured = true, .content = &content[i]});
  TextMeasure measure;
  if (relaid) {
    store::LayoutStore st = store::LayoutStore::new_store();
    testing::Flat f = testing::flatten(st, root);
    for (auto _ : state) {
      st.mark_all_dirty();
      testing::lay_out(st, f.root, kWidth, kHeight, measure);
      benchmark::DoNotOptimize(st.slots.data());
    }
  } else {
    for (auto _ : state) {
      store::LayoutStore st = store::LayoutStore::new_store();
      testing::Flat f = testing::flatten(st, root);
      testing::lay_out(st, f.root, kWidth, kHeight, measure);
      benchmark::DoNotOptimize(st.slots.data());
    }
  }
  state.counters["children"] = n;
}

void BM_WideRow(benchmark::State& state) { wide_container(state, Wide::Row); }
void BM_WideWrappedRow(benchmark::State& state) { wide_container(state, Wide::Wrapped); }
void BM_WideGrid(benchmark::State& state) { wide_container(state, Wide::Grid); }
void BM_WideRowRelaid(benchmark::State& state) { wide_container(state, Wide::Row, true); }
void BM_WideWrappedRowRelaid(benchmark::State& state) { wide_container(state, Wide::Wrapped, true); }
void BM_WideGridRelaid(benchmark::State& state) { wide_container(state, Wide::Grid, true); }

// Rows per column: 2, 20 and 200 give about 1k, 10k and 100k nodes.
BENCHMARK(BM_FromScratch)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllDirty)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLeafResized)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneLeafIdentity)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WideRow)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideWrappedRow)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideGrid)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideRowRelaid)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideWrappedRowRelaid)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideGridRelaid)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
