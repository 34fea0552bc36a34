// Text that no writer types but a paste can bring: one base character under n combining marks,
// one word of n letters and n line feeds, laid out at 16 px in 300 px through the text system.
// Each family runs at sizes ten times apart, so the reported complexity shows whether the time
// grows in proportion to the text.
#include <benchmark/benchmark.h>

#include <string>

#include "vorn/src/text/engine/testing/geist.h"
#include "vorn/src/text/engine/text_system.h"

namespace {

vorn::text::TextSystem& text_system() {
  static vorn::text::TextSystem ts = vorn::text::geist::text_system();
  return ts;
}

void lay_out(benchmark::State& state, const std::string& text) {
  auto& ts = text_system();
  vorn::text::LayoutRequest r;
  r.text = text;
  r.width = 300;
  r.font.size = 16;
  r.cached = false;
  size_t lines = 0;
  for (auto _ : state) lines = ts.layout_keyed(r)->lines().size();
  state.counters["lines"] = double(lines);
  state.SetComplexityN(state.range(0));
}

std::string repeated(std::string_view unit, int64_t n) {
  std::string s;
  s.reserve(unit.size() * size_t(n));
  for (int64_t i = 0; i < n; ++i) s += unit;
  return s;
}

void CombiningMarks(benchmark::State& state) { lay_out(state, "a" + repeated("\xCC\x81", state.range(0))); }
void OneLongWord(benchmark::State& state) { lay_out(state, repeated("a", state.range(0))); }
void LineFeeds(benchmark::State& state) { lay_out(state, repeated("\n", state.range(0))); }

}  // namespace

BENCHMARK(CombiningMarks)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(OneLongWord)->Arg(200'000)->Arg(2'000'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(LineFeeds)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
