// Sampling a live window of a thousand elements against the frame step that made the frame: the
// sample with the window grid reused (the paint list unchanged) and rebuilt (one record changed),
// and a frame step that runs the view again.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include "vorn/src/view/el/el.h"
#include "vorn/src/engine/motion_gate/sampler.h"
#include "vorn/src/engine/runtime/commit/elements/element_info.h"
#include "vorn/src/engine/runtime/paint/content/content_paint.h"
#include "vorn/src/core/motion_rules/paint.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"

namespace {

using vorn::el::El;

constexpr int kSampledRows = 999;  // with the root: a thousand elements

// A window of coloured rows, the root holding them all; `shade` tints every row.
El thousand_rows(const int& shade, vorn::runtime::cx::Cx&) {
  std::vector<El> rows;
  rows.reserve(kSampledRows);
  for (int i = 0; i < kSampledRows; ++i) {
    const float v = float((i + shade) % 7) / 7;
    rows.push_back(vorn::el::group().key("row-" + std::to_string(i)).w(600).h(20).fill({v, 0.5f, 0.5f, 1}));
  }
  El root = vorn::el::group().key("list").w_full().h_full().children(std::move(rows));
  root.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  root.rare.deref_mut().instant = true;
  return root;
}

std::unique_ptr<vorn::runtime::ModelRuntime<int>> sampled_window() {
  vorn::text::TextSystem::Options options;
  options.system_files.emplace();  // no installed fonts: the rows hold no text
  auto text = std::make_unique<vorn::text::TextSystem>(std::vector<sys::font_collection::FontBytes>{},
                                                       std::pair<std::string, std::string>{"Geist", "Geist"},
                                                       std::move(options));
  auto rt = vorn::runtime::ModelRuntime<int>::with_text(0, thousand_rows, false, std::move(text), 1280, 800, 2);
  rt->frame(0);
  return rt;
}

// A frame whose model changed: the view runs, is committed and painted.
void BM_ThousandElementFrameStep(benchmark::State& state) {
  auto rt = sampled_window();
  vorn::motion_gate::Sampler sampler(*rt, 60);  // the probes a sampled run keeps switched on
  for (auto _ : state) {
    rt->update_if([](int& shade, vorn::el::tx::Tx&) {
      ++shade;
      return true;
    });
    benchmark::DoNotOptimize(rt->frame(1.0 / 60));
  }
}
BENCHMARK(BM_ThousandElementFrameStep)->Unit(benchmark::kMicrosecond)->Iterations(200);

// Arg 0: the paint list is the one sampled before (the grid is reused); 1: it changed.
void BM_ThousandElementSample(benchmark::State& state) {
  const bool rebuilt = state.range(0) != 0;
  auto rt = sampled_window();
  vorn::motion_gate::Sampler sampler(*rt, 60);
  rt->app.dirty = true;
  rt->frame(1.0 / 60);
  for (auto _ : state) {
    if (rebuilt) rt->output.instances[0].rect[0] += 1;
    sampler.frame(*rt, false);
  }
}
// The recording grows with every sampled frame, so the runs are kept short.
BENCHMARK(BM_ThousandElementSample)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

namespace {
void BM_ThousandElementListing(benchmark::State& state) {
  auto rt = sampled_window();
  vorn::motion_gate::Sampler sampler(*rt, 60);
  rt->app.dirty = true;
  rt->frame(1.0 / 60);
  for (auto _ : state) {
    if (state.range(0) == 0) benchmark::DoNotOptimize(rt->elements());
    else benchmark::DoNotOptimize(rt->paints());
  }
}
BENCHMARK(BM_ThousandElementListing)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(200);
}  // namespace
