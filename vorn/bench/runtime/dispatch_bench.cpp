// 200 presses dispatched in one frame, in a window of 1,000 and one of 10,000 elements, each
// press on a different element with a press handler. The cost per press must not grow with the
// window: compare the two within one run (at most 2x).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "vorn-motion/src/scene/scene.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/tests/engine/runtime/bare_text.h"

namespace {

using namespace vorn;

struct Model {
  int presses = 0;
};

// A flat window of `count` keyed elements under one root, each held by the motion scene, every
// tenth with a press handler.
std::unique_ptr<runtime::ModelRuntime<Model>> window(size_t count) {
  auto rt = runtime::ModelRuntime<Model>::with_text({}, nullptr, false, runtime::test::bare_text(), 800, 600, 1);
  rt->app.dirty = false;
  const auto press = el::make_callback<void(states::States&, el::tx::Tx&)>(
      [](states::States& s, el::tx::Tx&) { ++s.get<Model>().presses; });
  for (size_t i = 0; i < count; ++i) {
    runtime::types::Node n;
    n.path = i == 0 ? std::string("root") : "root/e" + std::to_string(i);
    n.key = n.path;
    if (i > 0) n.parent = 0;
    n.id = vorn_motion::props::NodeId{i + 1};
    if (i % 10 == 5) n.handlers.deref_mut().press = press;
    rt->tree.node_index[n.id] = i;
    rt->tree.node_ids[n.path] = n.id;
    rt->motion.scene.insert_delayed(n.id, vorn_motion::scene::NodeInsert{}, false, 0);
    rt->tree.nodes.push_back(std::move(n));
  }
  rt->motion.scene.set_time(0);
  rt->motion.scene.frame();
  return rt;
}

void BM_PressesInOneFrame(benchmark::State& state) {
  const size_t count = size_t(state.range(0));
  auto rt = window(count);
  for (auto _ : state) {
    el::tx::Tx frame = rt->transaction();
    for (size_t k = 0; k < 200; ++k) {
      const size_t target = 5 + 10 * ((k * 37) % (count / 10));  // spread over the whole window
      rt->run_action(runtime::action::Press{"root/e" + std::to_string(target)}, frame);
    }
    benchmark::DoNotOptimize(frame);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}
BENCHMARK(BM_PressesInOneFrame)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
