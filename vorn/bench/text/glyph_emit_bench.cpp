// Emitting the glyphs of a 5,000-glyph page: cold (every glyph rasterised into an empty atlas),
// warm through emission (atlas hits), and warm through the per-layout glyph cache.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vorn/src/text/engine/testing/geist.h"
#include "vorn/src/text/engine/text_system.h"

namespace {

// Each benchmark builds its own text system and lays out the page before its loop, so layout stays
// out of the timing. The three runs pass the same scale, offsets and flag, and differ in what is
// already filled when a timed emission starts. Rates are per glyph of the layout, not per quad
// emitted.
vorn::text::TextSystem make() { return vorn::text::geist::text_system(); }

// About 5,000 visible glyphs of prose at 13 px in a 700 px column, at scale 2.
vorn::text::SharedLayout page(vorn::text::TextSystem& ts) {
  std::string text;
  const char* words[] = {"natural", "English", "review", "sentence", "lesson", "writing", "clearly", "people",
                         "teacher", "explains", "every", "mistake", "again", "before", "tense", "article"};
  size_t letters = 0;
  // Only word letters count towards 5,000, not spaces or line feeds, and the last word may
  // overshoot by up to seven. The index mixes the words without a random source, so every run gets
  // the same text: i = 0, 1, 2, 3 picks words 0, 7, 14, 6.
  for (size_t i = 0; letters < 5000; ++i) {
    std::string w = words[(i * 7 + i / 3) % 16];
    text += w;
    text += (i % 17 == 16) ? "\n" : " ";
    letters += w.size();
  }
  vorn::text::LayoutRequest r;
  r.text = text;
  r.width = 700;
  r.font.size = 13;
  r.scale = 2;
  r.cached = false;
  return ts.layout_keyed(r);
}

size_t glyph_count(const vorn::text::SharedLayout& l) { return l->glyphs().size(); }

void BM_EmitCold(benchmark::State& state) {
  vorn::text::TextSystem ts = make();
  auto l = page(ts);
  std::vector<vorn::text::atlas::GlyphQuad> out;
  for (auto _ : state) {
    state.PauseTiming();
    // The reset runs with the clock stopped; without it only the first iteration would be cold.
    ts.atlas() = vorn::text::atlas::Atlas();
    out.clear();
    state.ResumeTiming();
    ts.glyphs_for_layout(*l, 0.5f, 0, false, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["glyphs"] = double(glyph_count(l));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyph_count(l)));
}

void BM_EmitWarm(benchmark::State& state) {
  vorn::text::TextSystem ts = make();
  auto l = page(ts);
  std::vector<vorn::text::atlas::GlyphQuad> out;
  // This untimed pass fills the atlas and grows the vector, whose capacity clear() keeps.
  ts.glyphs_for_layout(*l, 0.5f, 0, false, out);
  for (auto _ : state) {
    out.clear();
    ts.glyphs_for_layout(*l, 0.5f, 0, false, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyph_count(l)));
}

void BM_EmitWarmCached(benchmark::State& state) {
  vorn::text::TextSystem ts = make();
  auto l = page(ts);
  std::vector<vorn::text::atlas::GlyphQuad> out;
  ts.glyphs_in_band_cached(l, 0.5f, 0, false, out, 1, -INFINITY, INFINITY);
  for (auto _ : state) {
    ts.begin_frame_pinned(0);
    out.clear();
    // The infinite band leaves no line out, so the work compares with BM_EmitWarm; the frame start
    // above is timed too.
    ts.glyphs_in_band_cached(l, 0.5f, 0, false, out, 1, -INFINITY, INFINITY);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyph_count(l)));
}

}  // namespace

BENCHMARK(BM_EmitCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmitWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmitWarmCached)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
