// Painting a node's text content: a 20,000-word text scrolled to its middle in a 600 px clip,
// beside a text that fills one screen, in the same run. Glyphs are taken only for the lines in
// the clip band, so the long text should cost about what the short one does.
#include <benchmark/benchmark.h>

#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/bench/runtime/geist_text.h"

namespace {

using namespace vorn;

constexpr float kScale = 2, kWidth = 1200, kClip = 600;

struct Model {};

std::unique_ptr<runtime::ModelRuntime<Model>> make_runtime() {
  return runtime::ModelRuntime<Model>::with_text({}, nullptr, false, bench::geist_text(), kWidth / kScale, 300, kScale);
}

std::string words(int count) {
  static const char* kWords[] = {"the", "quiet", "river", "carries", "light", "across", "stones", "and", "evening"};
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += kWords[i % 9];
    out += ' ';
  }
  return out;
}

void paint_text(benchmark::State& state) {
  auto rt = make_runtime();
  runtime::types::Node node;
  auto spec = Rc<el::text_spec::TextSpec>::make();
  spec->content = words(int(state.range(0)));
  spec->wrap = true;
  text::LayoutRequest request;
  request.text = spec->content;
  request.font = spec->font;
  request.scale = kScale;
  request.width = kWidth;
  node.text_layout = rt->text->layout_keyed(request);
  node.text = spec;
  const float height = node.text_layout->height();
  rt->tree.nodes.push_back(std::move(node));

  // Scrolled so the clip shows the middle of the text.
  runtime::paint_content::ContentPaint p;
  const float top = height > kClip ? -(height - kClip) / 2 : 0;
  p.box_min = p.content_min = {0, top};
  p.box_max = p.content_max = {kWidth, top + height};
  p.clip = {0, 0, kWidth, kClip};
  uint64_t glyphs = 0;
  for (auto _ : state) {
    rt->output.instances.clear();
    rt->paint_content(0, p, nullptr, glyphs);
    benchmark::DoNotOptimize(rt->output.instances.data());
  }
  state.counters["records"] = double(rt->output.instances.size());
  state.counters["height"] = double(height);
}
BENCHMARK(paint_text)->Arg(300)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
