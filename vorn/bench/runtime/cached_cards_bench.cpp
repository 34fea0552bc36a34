// An unchanged frame's paint pass over a 1,000-element screen of 20 cards, with the cards cached
// (the renderer holds every card's texture) beside the same screen painted in full. Compare the
// two within one run: a cached frame should cost at most a fifth of the plain one.
#include <benchmark/benchmark.h>

#include "vorn/src/render/renderer/instance.h"
#include "vorn/src/render/renderer/layers.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/atlas.h"
#include "vorn/src/text/engine/text_system.h"

namespace {

using namespace vorn;

constexpr int kCards = 20, kPerCard = 49;  // 20 x (1 card + 49 inside) = 1,000 elements

el::El screen(bool cached) {
  std::vector<el::El> cards;
  for (int c = 0; c < kCards; ++c) {
    std::vector<el::El> inside;
    for (int i = 0; i < kPerCard; ++i) {
      el::El cell = el::group().key("c" + std::to_string(i)).size(10, 10);
      cell.visual.fill = {0.1f * float(i % 10), 0.5f, 0.2f, 1};
      inside.push_back(std::move(cell));
    }
    el::El card = el::group().key("card" + std::to_string(c)).size(180, 120).children(std::move(inside));
    card.visual.fill = {1, 1, 1, 1};
    card.visual.radii = {8, 8, 8, 8};
    if (cached) {
      card.visual.marks.cache_layer = 1;
      card.visual.cold.deref_mut().layer_key = uint64_t(c);
    }
    cards.push_back(std::move(card));
  }
  return el::group().key("root").children(std::move(cards));
}

std::unique_ptr<runtime::ModelRuntime<int>> window(bool cached) {
  text::TextSystem::Options options;
  options.system_files.emplace();
  auto rt = runtime::ModelRuntime<int>::with_text(
      0, [cached](const int&, runtime::cx::Cx&) { return screen(cached); }, false,
      std::make_unique<text::TextSystem>(std::vector<sys::font_collection::FontBytes>{},
                                         std::pair<std::string, std::string>{"Geist", "Geist"}, std::move(options)),
      3800, 800, 2);  // wide enough for every card
  rt->paint.cached_layers = cached;
  rt->commit(rt->transaction());
  rt->motion.scene.present();
  rt->build();
  // The renderer now holds every sealed card.
  for (const render::Instance& r : rt->output.instances)
    if (r.kind() == render::kind::LAYER_BEGIN && r.params[3] == 1.0f)
      rt->text->atlas().resident_layers[render::layers::cache_key(r.radii)] = render::layers::cache_key(r.uv);
  return rt;
}

void unchanged_frame(benchmark::State& state, bool cached, bool copy_reused = true) {
  auto rt = window(cached);
  rt->paint.replay_reused = copy_reused;
  // As the motion step does right before painting: the exit mask answers which subtrees leave.
  rt->build_exit_mask();
  for (auto _ : state) benchmark::DoNotOptimize(rt->build());
  state.counters["nodes"] = double(rt->tree.nodes.size());
  state.counters["records"] = double(rt->output.instances.size());
}

void BM_UnchangedFrameCachedCards(benchmark::State& state) { unchanged_frame(state, true); }
void BM_UnchangedFramePlainCards(benchmark::State& state) { unchanged_frame(state, false); }
// The same cached frame with every reused card's subtree walked instead of copied.
void BM_UnchangedFrameCachedCardsWalked(benchmark::State& state) { unchanged_frame(state, true, false); }
BENCHMARK(BM_UnchangedFrameCachedCards)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnchangedFrameCachedCardsWalked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnchangedFramePlainCards)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
