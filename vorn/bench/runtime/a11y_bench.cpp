// The accessibility update after a frame on a 10,000-node window: an unchanged window (must stay
// under a microsecond), one label changed against the first full update (at most 15% of it), and
// scrolling a virtual list of 10,000 rows against one of 1,000 (at most 1.5 times). Compare within
// one run.
#include <benchmark/benchmark.h>

#include "vorn/src/engine/runtime/a11y/a11y_tree.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"

namespace {

using namespace vorn;

// The model: how often the middle row's label was changed.
struct Rows {
  uint64_t renamed = 0;
};

// A scroll viewport over `rows` labelled rows (`rows` + 2 nodes); the row in the middle carries
// the model's count in its label once it was changed.
std::unique_ptr<runtime::ModelRuntime<Rows>> rows_window(int rows) {
  text::TextSystem::Options options;
  options.system_files.emplace();
  auto rt = runtime::ModelRuntime<Rows>::with_text(
      {},
      [rows](const Rows& model, runtime::cx::Cx&) {
        std::vector<el::El> list;
        list.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r) {
          const uint64_t shown = r == rows / 2 && model.renamed ? model.renamed : uint64_t(r);
          list.push_back(el::group().key("r" + std::to_string(r)).label("Row " + std::to_string(shown)).h(20));
        }
        el::El viewport = el::group().key("list").h(600).children(std::move(list));
        viewport.rare.deref_mut().scroll = false;
        return el::group().children(std::vector<el::El>{}).child(std::move(viewport));
      },
      false,
      std::make_unique<text::TextSystem>(std::vector<sys::font_collection::FontBytes>{},
                                         std::pair<std::string, std::string>{"Geist", "Geist"}, std::move(options)),
      800, 600, 1);
  rt->frame(0);
  rt->a11y_activate("Main");
  benchmark::DoNotOptimize(rt->a11y_update());
  return rt;
}

void BM_A11yUnchangedUpdate(benchmark::State& state) {
  auto rt = rows_window(9998);
  for (auto _ : state) benchmark::DoNotOptimize(rt->a11y_update());
  state.counters["nodes"] = double(rt->tree.nodes.size());
}
BENCHMARK(BM_A11yUnchangedUpdate)->Unit(benchmark::kNanosecond);

void BM_A11yFirstFullUpdate(benchmark::State& state) {
  auto rt = rows_window(9998);
  for (auto _ : state) {
    rt->a11y_activate("Main");
    benchmark::DoNotOptimize(rt->a11y_update());
  }
}
BENCHMARK(BM_A11yFirstFullUpdate)->Unit(benchmark::kMicrosecond);

// The label changes as an application changes it: an update of the model, then the frame that
// commits the view again. Only the accessibility update is timed.
void BM_A11yOneLabelChanged(benchmark::State& state) {
  auto rt = rows_window(9998);
  size_t sent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rt->update_if([](Rows& model, el::tx::Tx&) {
      model.renamed += 1;
      return true;
    });
    rt->frame(0);
    state.ResumeTiming();
    const auto update = rt->a11y_update();
    sent = update ? update->nodes.size() : 0;
    benchmark::DoNotOptimize(update);
  }
  state.counters["sent"] = double(sent);
}
BENCHMARK(BM_A11yOneLabelChanged)->Unit(benchmark::kMicrosecond);

// A virtual list over `rows` rows with the rows of one screen mounted: scrolling it sends the
// list alone, so its cost must not grow with the rows that are not mounted.
std::unique_ptr<runtime::ModelRuntime<Rows>> virtual_rows_window(int rows) {
  auto rt = rows_window(30);
  size_t list = 0;
  for (size_t i = 0; i < rt->tree.nodes.size(); ++i)
    if (rt->tree.nodes[i].key == "list") list = i;
  std::vector<std::string> keys;
  keys.reserve(size_t(rows));
  for (int r = 0; r < rows; ++r) keys.push_back("r" + std::to_string(r));
  rt->tree.virtual_lists[rt->tree.nodes[list].path].set_keys(std::move(keys), 1, false, 0);
  // The list scrolls from the first full update on, so the update knows it as a viewport.
  rt->scrolling.states[rt->tree.nodes[list].id].max_y = 1e6;
  rt->a11y_activate("Main");
  benchmark::DoNotOptimize(rt->a11y_update());
  return rt;
}

void BM_A11yScrollVirtualList(benchmark::State& state) {
  auto rt = virtual_rows_window(int(state.range(0)));
  size_t list = 0;
  for (size_t i = 0; i < rt->tree.nodes.size(); ++i)
    if (rt->tree.nodes[i].key == "list") list = i;
  auto& scroll = rt->scrolling.states[rt->tree.nodes[list].id];
  float y = 0;
  size_t sent = 0;
  for (auto _ : state) {
    y += 1;
    scroll.offset_y = y;
    scroll.painted_offset = y;
    const auto update = rt->a11y_update();
    sent = update ? update->nodes.size() : 0;
    benchmark::DoNotOptimize(update);
  }
  state.counters["sent"] = double(sent);
}
BENCHMARK(BM_A11yScrollVirtualList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
