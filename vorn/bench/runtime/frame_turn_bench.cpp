// A frame of a 1,000-element window with nothing to do, against a frame in which one element
// changed (the view is built again and flattened). The idle frame must stay a small fraction of
// the changed one; compare the two within one run.
#include <benchmark/benchmark.h>

#include "vorn/src/runtime/commit/flatten.h"
#include "vorn/src/runtime/runtime.h"
#include "vorn/src/text/text_system.h"

namespace {

using namespace vorn;

struct Model {
  int changed_row = 0;
  int value = 0;
};

// 1,000 elements: a root with 999 rows; one row shows the model's value.
el::El view_of(const Model& m) {
  std::vector<el::El> rows;
  rows.reserve(999);
  for (int r = 0; r < 999; ++r) {
    el::El row = el::group().key("row" + std::to_string(r)).padding(r == m.changed_row ? float(m.value % 7) : 2.0f);
    rows.push_back(std::move(row));
  }
  return el::group().key("root").children(std::move(rows));
}

// The stand-in commit: the view is built and flattened into the runtime's node list.
struct Committer {
  FxHashMap<vorn_motion::props::NodeId, size_t> index_of;
  std::vector<runtime::types::Node> old;
  std::string path;

  void operator()(runtime::Runtime& rt, const Model& m, el::tx::Tx& tx) {
    std::swap(old, rt.nodes);
    rt.nodes.clear();
    index_of.clear();
    for (size_t i = 0; i < old.size(); ++i) index_of[old[i].id] = i;
    runtime::flatten::FlattenCtx ctx;
    ctx.old_nodes = old;
    ctx.old_limit = old.size();
    ctx.old_index_of = &index_of;
    ctx.node_ids = &rt.node_ids;
    ctx.next_node_id = &rt.next_node_id;
    rt.layout.begin_flatten();
    runtime::flatten::flatten_with_buf(view_of(m), std::nullopt, path, 0, 0, {0.3f, 0}, 1, true, rt.layout, rt.nodes,
                                       ctx);
    rt.layout.finish_flatten();
    rt.node_index.clear();
    for (size_t i = 0; i < rt.nodes.size(); ++i) rt.node_index[rt.nodes[i].id] = i;
    runtime::frame::count_commit(rt, tx);  // what apply clears
  }
};

std::unique_ptr<runtime::ModelRuntime<Model>> window() {
  text::TextSystem::Options options;
  options.system_files.emplace();
  auto rt = runtime::ModelRuntime<Model>::with_text(
      {}, nullptr, false,
      std::make_unique<text::TextSystem>(std::vector<sys::font_collection::FontBytes>{},
                                         std::pair<std::string, std::string>{"Geist", "Geist"}, std::move(options)),
      800, 600, 1);
  auto committer = std::make_shared<Committer>();
  rt->turn.commit = [committer, model = &rt->model](runtime::Runtime& r, el::tx::Tx& tx) { (*committer)(r, *model, tx); };
  rt->frame(0);  // the first commit
  return rt;
}

void BM_IdleFrame(benchmark::State& state) {
  auto rt = window();
  for (auto _ : state) benchmark::DoNotOptimize(rt->frame(1.0 / 60));
  state.counters["nodes"] = double(rt->nodes.size());
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

void BM_FrameWithOneChangedNode(benchmark::State& state) {
  auto rt = window();
  for (auto _ : state) {
    rt->update_if([](Model& m, el::tx::Tx&) {
      ++m.value;
      return true;
    });
    benchmark::DoNotOptimize(rt->frame(1.0 / 60));
  }
  state.counters["commits"] = double(rt->turn.commits);
}
BENCHMARK(BM_FrameWithOneChangedNode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
