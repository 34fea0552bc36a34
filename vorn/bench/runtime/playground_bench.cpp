// A frame (a commit that builds the view afresh) of the open playground with 200 items in its
// list and a scene on its stage, beside a frame of the same scene alone in a window the size of
// the stage. The playground's chrome should cost at most half the scene's own frame again:
// compare BM_PlaygroundOpen with BM_SceneAlone of the same run.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vorn/src/view/el/el.h"
#include "vorn/src/view/playground/live.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/bench/runtime/fontless_text.h"

namespace {

using namespace vorn;

// The staged scene: a card of 60 rows of text, built afresh each frame (`turn` changes one row).
el::El scene_view(int turn) {
  std::vector<el::El> rows;
  rows.reserve(60);
  for (int r = 0; r < 60; ++r) {
    el::El row = el::group()
                     .key("row" + std::to_string(r))
                     .h(24)
                     .gap(8)
                     .child(el::group().size(16, 16).fill(color::Color{0.2f, 0.4f, 0.8f, 1}).radius(4))
                     .child(el::text("Row " + std::to_string(r == 0 ? turn : r)));
    rows.push_back(std::move(row));
  }
  el::El card = el::group().key("card").w_full().padding(16).children(std::move(rows));
  card.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return card;
}

struct BenchScene {
  std::string name;
  std::function<void(int&)> apply;
};
struct BenchSpec {
  std::string title = "Bench";
  std::function<int()> init = [] { return 0; };
  std::vector<BenchScene> scenes;
  std::function<bool(int&, el::tx::Tx&, double)> poll;
};

struct Window {
  std::shared_ptr<int> turn = std::make_shared<int>(0);
  std::unique_ptr<runtime::ModelRuntime<int>> rt;

  Window(float width, float height) {
    rt = runtime::ModelRuntime<int>::with_text(
        0, [t = turn](const int&, runtime::cx::Cx&) { return scene_view(*t); }, false, bench::fontless_text(), width, height,
        2);
  }
  void frame() {
    ++*turn;
    rt->app.dirty = true;
    rt->commit(rt->transaction());
  }
};

// The stage of a 1200-point window with the default column widths: 1200 - 200 - 264 - 2.
constexpr float kStageWidth = 734, kHeight = 800;

void BM_SceneAlone(benchmark::State& state) {
  Window w(kStageWidth, kHeight);
  w.frame();
  for (auto _ : state) w.frame();
}
BENCHMARK(BM_SceneAlone)->Unit(benchmark::kMicrosecond);

void BM_PlaygroundOpen(benchmark::State& state) {
  Window w(1200, kHeight);
  BenchSpec spec;
  for (int i = 0; i < 200; ++i)
    spec.scenes.push_back({"group" + std::to_string(i / 20) + "/scene" + std::to_string(i), nullptr});
  auto live = playground::live::Live<int>::make(playground::Playground<int>{}, spec, true);
  live->requests.push_back({playground::Request::Open{std::nullopt}});
  w.rt->playground = std::move(live);
  w.frame();
  for (auto _ : state) w.frame();
}
BENCHMARK(BM_PlaygroundOpen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
