// Ticking a store full of running spring lanes: the per-frame cost of the animation engine.
#include <cmath>

#include <benchmark/benchmark.h>

#include "vorn-motion/src/store/store.h"

namespace {

using namespace vorn_motion::store;
namespace spring = vorn_motion::spring;

// `lanes` one-lane tracks on slow springs with a tight tolerance, so every lane keeps moving for
// the whole run; a third each under-damped, critically damped and over-damped. Started together
// they share their exponentials and sines in the tick, as lanes a layout change sends off at once
// do; started a microsecond apart, no two lanes share a term: the tick's worst case.
void tick_running_spring_lanes(benchmark::State& state, bool started_apart) {
  const auto lanes = static_cast<uint32_t>(state.range(0));
  AnimationStore store;
  const spring::Spring springs[3] = {{60.0f, 0.3f}, {60.0f, 0.0f}, {60.0f, -0.3f}};
  for (uint32_t i = 0; i < lanes; ++i) {
    const float at[1] = {0};
    const uint32_t track = store.ensure(NodeId{i}, PropId{0}, 1, at, 1);
    if (started_apart) store.set_time(1e-6 * static_cast<double>(i));
    vorn_motion::curve::Anim anim;
    anim.curve = springs[i % 3];
    const float to[1] = {100.0f + static_cast<float>(i % 7)};
    store.animate_raw(track, to, 1, anim);
  }
  uint64_t frame = 0;
  for (auto _ : state) {
    ++frame;
    store.set_time(0.101 + std::fmod(static_cast<double>(frame) / 120.0, 10.0));
    store.tick();
    benchmark::DoNotOptimize(store.value.data());
  }
  if (store.running_list.size() != lanes) state.SkipWithError("lanes settled during the run");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * lanes);
  state.counters["ns_per_lane"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * lanes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TickRunningSpringLanes(benchmark::State& state) { tick_running_spring_lanes(state, false); }
void BM_TickRunningSpringLanesStartedApart(benchmark::State& state) { tick_running_spring_lanes(state, true); }
BENCHMARK(BM_TickRunningSpringLanes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickRunningSpringLanesStartedApart)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
