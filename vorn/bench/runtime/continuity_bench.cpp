// The per-frame costs of continuity beside a full paint build of the same view, in the same run:
// a text flight of about 2,000 glyphs drawn over a view of its two titles, and the growth-row
// placement of a stack of 1,000 rows.
#include <benchmark/benchmark.h>

#include "vorn/src/view/el/growth.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/motion/growth_rows.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/bench/runtime/geist_text.h"

namespace {

using namespace vorn;
using el::El;

El column(std::string key, std::vector<El> children) {
  El c = el::group().key(std::move(key)).children(std::move(children));
  c.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return c;
}

// A runtime showing `view`, committed and painted once.
std::unique_ptr<runtime::ModelRuntime<int>> showing(std::function<El()> view, float height) {
  auto rt = runtime::ModelRuntime<int>::with_text(
      0, [view = std::move(view)](const int&, runtime::cx::Cx&) { return view(); }, false, bench::geist_text(), 600,
      height, 2);
  rt->commit(rt->transaction());
  rt->motion.scene.frame();
  rt->build();
  return rt;
}

// Two wrapped titles of about 2,000 glyphs each; the text flies from the first to the second.
std::unique_ptr<runtime::ModelRuntime<int>> titles() {
  const std::string words = bench::prose(2400);
  auto title = [&] { return el::text(words).key("title").w(600); };
  return showing([=] { return column("root", {column("from", {title()}), column("to", {title()})}); }, 2000);
}

// A growth stack of 1,000 rows of 20 points, each holding one filled box.
std::unique_ptr<runtime::ModelRuntime<int>> rows() {
  return showing(
      [] {
        std::vector<El> list;
        for (int r = 0; r < 1000; ++r) {
          El box = el::group().key("box").w(100).h(16);
          box.visual.fill = {0.2f, 0.4f, 0.8f, 1};
          list.push_back(el::group().key("r" + std::to_string(r)).h(20).child(std::move(box)));
        }
        El stack = column("stack", std::move(list));
        stack.rare.deref_mut().growth = el::Owned<el::GrowthSpec>::make();
        return column("root", {std::move(stack)});
      },
      1000);
}

void build_of(benchmark::State& state, runtime::Runtime& rt) {
  for (auto _ : state) {
    rt.build();
    benchmark::DoNotOptimize(rt.output.instances.data());
  }
  state.counters["records"] = double(rt.output.instances.size());
}

void build_titles(benchmark::State& state) { build_of(state, *titles()); }
BENCHMARK(build_titles)->Unit(benchmark::kMicrosecond);

// `rebuilt`: the landing glyphs are built afresh every frame, as before they were kept.
void draw_flight(benchmark::State& state, bool rebuilt) {
  auto rt = titles();
  el::tx::Tx tx;
  tx.text_flights.emplace_back("from/title", "to/title");
  rt->capture_flights(tx);
  const size_t departing = rt->flights.text.at(0).glyphs.size();
  const double start = rt->clock.motion;
  double t = 0;
  for (auto _ : state) {
    rt->output.instances.clear();
    if (rebuilt) rt->flights.text.at(0).landing = {};
    t = t < 0.08 ? t + 0.001 : 0;  // early in the flight: both texts are drawn
    rt->clock.motion = start + t;
    rt->draw_text_flights();
    benchmark::DoNotOptimize(rt->output.instances.data());
  }
  state.counters["departing"] = double(departing);
  state.counters["records"] = double(rt->output.instances.size());
}

void draw_text_flight(benchmark::State& state) { draw_flight(state, false); }
BENCHMARK(draw_text_flight)->Unit(benchmark::kMicrosecond);

void draw_text_flight_rebuilt(benchmark::State& state) { draw_flight(state, true); }
BENCHMARK(draw_text_flight_rebuilt)->Unit(benchmark::kMicrosecond);

void build_rows(benchmark::State& state) { build_of(state, *rows()); }
BENCHMARK(build_rows)->Unit(benchmark::kMicrosecond);

void place_growth_rows(benchmark::State& state) {
  auto rt = rows();
  const runtime::growth_rows::Inputs in{rt->tree.nodes,    rt->motion.stacks,        rt->motion.grow_tracks, rt->tree.node_index,
                                        rt->tree.node_ids, rt->tree.virtual_lists, rt->window.pixel_scale};
  const runtime::growth_rows::Outputs out{rt->paint.growth_shifts, rt->paint.height_overrides, rt->paint.growth_cuts, rt->paint.lifted_rows};
  for (auto _ : state) {
    runtime::growth_rows::place(in, out, rt->motion.keep_keys);
    benchmark::DoNotOptimize(rt->paint.growth_shifts.data());
  }
  state.counters["stacks"] = double(rt->motion.stacks.size());
}
BENCHMARK(place_growth_rows)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
