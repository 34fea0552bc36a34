// A text flight drawn every frame: about 2,000 departing glyphs mapped into the flying rectangle
// plus the landing text's own glyphs, beside painting the same text's content once (the paint
// pass's share for that node), in the same run.
#include <benchmark/benchmark.h>

#include "vorn/src/el/text_spec/text_spec.h"
#include "vorn/src/runtime/runtime.h"
#include "vorn/src/text/text_system.h"
#include "vorn/bench/runtime/geist_text.h"

namespace {

using namespace vorn;

constexpr float kScale = 2, kWidth = 1200;

struct Model {};

std::unique_ptr<runtime::ModelRuntime<Model>> make_runtime() {
  return runtime::ModelRuntime<Model>::with_text({}, nullptr, false, bench::geist_text(), kWidth / kScale, 2000, kScale);
}

// Two text nodes under a root: "from/title" departs, "to/title" is where the text lands.
std::unique_ptr<runtime::ModelRuntime<Model>> flying_view() {
  auto rt = make_runtime();
  rt->nodes.clear();
  auto spec = Rc<el::text_spec::TextSpec>::make();
  spec->content = bench::prose(2400);  // about 2,000 glyphs
  spec->wrap = true;
  text::LayoutRequest request;
  request.text = spec->content;
  request.font = spec->font;
  request.scale = kScale;
  request.width = kWidth;
  auto layout = rt->text->layout_keyed(request);
  const char* paths[] = {"root", "from/title", "to/title"};
  for (size_t i = 0; i < 3; ++i) {
    runtime::types::Node node;
    node.id = vorn_motion::props::NodeId{i + 1};
    node.path = paths[i];
    if (i > 0) {
      node.parent = 0;
      node.key = "title";
      node.text = spec;
      node.text_layout = layout;
    }
    rt->nodes.push_back(std::move(node));
  }
  const float h = layout->height() / kScale;
  rt->boxes_current = true;
  rt->drawn_boxes = {{0, 0, kWidth / kScale, 2000}, {0, 0, kWidth / kScale, h}, {0, h + 40, kWidth / kScale, h}};
  return rt;
}

void draw_text_flight(benchmark::State& state) {
  auto rt = flying_view();
  el::tx::Tx tx;
  tx.text_flights.emplace_back("from/title", "to/title");
  rt->capture_flights(tx);
  const size_t departing = rt->text_flights.at(0).glyphs.size();
  double t = 0;
  for (auto _ : state) {
    rt->instances.clear();
    rt->motion_clock = t = t < 0.2 ? t + 0.001 : 0;  // mid-flight, never landing
    rt->draw_text_flights();
    benchmark::DoNotOptimize(rt->instances.data());
  }
  state.counters["departing"] = double(departing);
  state.counters["records"] = double(rt->instances.size());
}
BENCHMARK(draw_text_flight)->Unit(benchmark::kMicrosecond);

// The same text painted as the paint pass paints a node's content.
void paint_same_text(benchmark::State& state) {
  auto rt = flying_view();
  runtime::paint_content::ContentPaint p;
  const auto& box = rt->drawn_boxes[1];
  p.box_min = p.content_min = {0, 0};
  p.box_max = p.content_max = {box[2] * kScale, box[3] * kScale};
  p.clip = {0, 0, kWidth, 4000};
  uint64_t glyphs = 0;
  for (auto _ : state) {
    rt->instances.clear();
    rt->paint_content(1, p, nullptr, glyphs);
    benchmark::DoNotOptimize(rt->instances.data());
  }
  state.counters["records"] = double(rt->instances.size());
}
BENCHMARK(paint_same_text)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
