// Flattening a 10,000-element tree: cold (new store and ids), warm (unchanged tree, slots and
// ids kept), against building the same element tree; and the duplicate-key check of a clean
// tree. Compare the ratios within one run.
#include <benchmark/benchmark.h>

#include "vorn/src/input/key_diagnostics/key_diagnostics.h"
#include "vorn/src/runtime/commit/flatten.h"

namespace {

using namespace vorn;

// 100 keyed rows of 99 children each (every third keyed), under one root: 10,000 elements.
el::El build_tree() {
  std::vector<el::El> rows;
  rows.reserve(100);
  for (int r = 0; r < 100; ++r) {
    std::vector<el::El> cells;
    cells.reserve(99);
    for (int c = 0; c < 99; ++c) {
      el::El cell = el::group().padding(2);
      if (c % 3 == 0) cell = std::move(cell).key("c" + std::to_string(c));
      cells.push_back(std::move(cell));
    }
    rows.push_back(el::group().key("row" + std::to_string(r)).children(std::move(cells)));
  }
  return el::group().key("root").children(std::move(rows));
}

struct Window {
  FxHashMap<std::string, vorn_motion::props::NodeId> node_ids;
  uint64_t next_node_id = 1;
  vorn_layout::store::LayoutStore store = vorn_layout::store::LayoutStore::new_store();
  std::vector<runtime::types::Node> nodes, old;
  FxHashMap<vorn_motion::props::NodeId, size_t> index_of;
  std::string path;

  void commit(el::El root, bool keep_layouts = false) {
    std::swap(old, nodes);
    nodes.clear();
    index_of.clear();
    for (size_t i = 0; i < old.size(); ++i) index_of[old[i].id] = i;
    runtime::flatten::FlattenCtx ctx;
    ctx.old_nodes = old;
    ctx.old_limit = old.size();
    ctx.old_index_of = &index_of;
    ctx.node_ids = &node_ids;
    ctx.next_node_id = &next_node_id;
    ctx.keep_layouts = keep_layouts;
    store.begin_flatten();
    runtime::flatten::flatten_with_buf(std::move(root), std::nullopt, path, 0, 0, {0.3f, 0}, 2, true, store, nodes,
                                       ctx);
    store.finish_flatten();
  }
};

void BM_BuildTree(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(build_tree());
}
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond);

void BM_FlattenCold(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    el::El tree = build_tree();
    Window w;
    state.ResumeTiming();
    w.commit(std::move(tree));
    benchmark::DoNotOptimize(w.nodes.data());
  }
}
BENCHMARK(BM_FlattenCold)->Unit(benchmark::kMillisecond);

// Argument 1: old nodes hand their path strings over (as when text layouts are kept).
void BM_FlattenWarm(benchmark::State& state) {
  Window w;
  w.commit(build_tree());
  for (auto _ : state) {
    state.PauseTiming();
    el::El tree = build_tree();
    state.ResumeTiming();
    w.commit(std::move(tree), state.range(0) == 1);
    benchmark::DoNotOptimize(w.nodes.data());
  }
}
BENCHMARK(BM_FlattenWarm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CleanTreeDuplicateCheck(benchmark::State& state) {
  const el::El tree = build_tree();
  for (auto _ : state) benchmark::DoNotOptimize(input::key_diagnostics::clean(tree));
}
BENCHMARK(BM_CleanTreeDuplicateCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
