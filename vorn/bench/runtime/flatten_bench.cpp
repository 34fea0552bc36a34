// Flattening a 10,000-element tree: cold (new store and ids), warm (unchanged tree, slots and
// ids kept), with 90 % of it in memos carried over from the last commit, against building the
// same element tree; and the duplicate-key check of a clean tree. Compare the ratios within one
// run.
#include <benchmark/benchmark.h>

#include "vorn/src/view/memo/key_diagnostics.h"
#include "vorn/src/view/memo/memo.h"
#include "vorn/src/view/memo/declare.h"
#include "vorn/src/engine/runtime/commit/flatten.h"

namespace {

using namespace vorn;

el::El build_row(int r) {
  std::vector<el::El> cells;
  cells.reserve(99);
  for (int c = 0; c < 99; ++c) {
    el::El cell = el::group().padding(2);
    if (c % 3 == 0) cell = std::move(cell).key("c" + std::to_string(c));
    cells.push_back(std::move(cell));
  }
  return el::group().key("row" + std::to_string(r)).children(std::move(cells));
}

// 100 keyed rows of 99 children each (every third keyed), under one root: 10,000 elements. With
// `memo_rows`, the first that many rows are memos.
el::El build_tree(int memo_rows = 0) {
  std::vector<el::El> rows;
  rows.reserve(100);
  for (int r = 0; r < 100; ++r) {
    if (r < memo_rows) rows.push_back(memo::declare("row" + std::to_string(r), 0, [r] { return build_row(r); }));
    else rows.push_back(build_row(r));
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
    nodes.reserve(std::max<size_t>(32, old.size()));  // as the measure pass sizes its buffer
    // Only handing path strings over needs to find old nodes by id.
    index_of.clear();
    if (keep_layouts)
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

// The view of the memo case on a warm cache: 90 rows answered from their memos.
void BM_BuildTreeMemoHits(benchmark::State& state) {
  memo::MemoCache cache;
  for (auto _ : state) {
    memo::Guard guard = memo::enter(std::move(cache), false, {}, false, false, {}, 2, {}, {});
    benchmark::DoNotOptimize(build_tree(90));
    cache = std::move(guard).finish().first;
  }
}
BENCHMARK(BM_BuildTreeMemoHits)->Unit(benchmark::kMillisecond);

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

// One window with a memo cache, as the measurement and apply drive it: the view runs in a memo
// scope, flattening carries unchanged memo spans over, apply records the spans again.
struct MemoWindow {
  memo::MemoCache cache;
  Window w;

  el::El view() {
    memo::Guard guard = memo::enter(std::move(cache), false, {}, false, false, {}, 2, {}, {});
    el::El root = build_tree(90);
    cache = std::move(guard).finish().first;
    return root;
  }
  void commit(el::El root) {
    std::swap(w.old, w.nodes);
    w.nodes.clear();
    w.nodes.reserve(std::max<size_t>(32, w.old.size()));
    runtime::flatten::FlattenCtx ctx;  // no path hand-over, so no index of old ids
    ctx.old_nodes = w.old;
    ctx.old_limit = cache.committed;
    ctx.node_ids = &w.node_ids;
    ctx.next_node_id = &w.next_node_id;
    ctx.memo_spans = &cache.flattened;
    ctx.take_nodes = true;
    ctx.pending = std::move(cache.pending);
    ctx.moved_spans = std::move(cache.moved_spans);
    w.store.begin_flatten();
    runtime::flatten::flatten_with_buf(std::move(root), std::nullopt, w.path, 0, 0, {0.3f, 0}, 2, true, w.store,
                                       w.nodes, ctx);
    w.store.finish_flatten();
    cache.commit_flattened(w.nodes, w.nodes.size(), std::move(ctx.pending), std::move(ctx.moved_spans),
                           std::move(ctx.moved_paths));
    // The layout pass lays the marked slots out and clears their marks.
    for (uint32_t s : w.store.marked) w.store.slots[s].child_info &= ~vorn_layout::store::kMarkedBit;
    w.store.marked.clear();
  }
};

// 90 of the 100 rows are memos whose spans the last commit recorded.
void BM_FlattenMemoReused(benchmark::State& state) {
  MemoWindow m;
  m.commit(m.view());
  m.commit(m.view());
  size_t reused = 0;
  for (auto _ : state) {
    state.PauseTiming();
    el::El tree = m.view();
    state.ResumeTiming();
    m.commit(std::move(tree));
    reused = m.cache.flattened.size();
    benchmark::DoNotOptimize(m.w.nodes.data());
  }
  state.counters["memo_spans"] = static_cast<double>(reused);
}
BENCHMARK(BM_FlattenMemoReused)->Unit(benchmark::kMillisecond);

void BM_CleanTreeDuplicateCheck(benchmark::State& state) {
  const el::El tree = build_tree();
  for (auto _ : state) benchmark::DoNotOptimize(memo::key_diagnostics::clean(tree));
}
BENCHMARK(BM_CleanTreeDuplicateCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
