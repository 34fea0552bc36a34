// Parses and checks WGSL sources of 64 KiB to 4 MiB made of many small functions. The reported
// complexity should stay O(N): nothing in the lexer, parser or checker may look back over the
// source.
#include <benchmark/benchmark.h>

#include <string>

#include "vorn/src/services/wgsl/check.h"
#include "vorn/src/services/wgsl/parser.h"

namespace {

std::string wgsl_of_size(std::size_t bytes) {
  std::string source;
  for (int i = 0; source.size() < bytes; ++i) {
    source += "fn f" + std::to_string(i) +
              "(a: f32, b: vec2<f32>) -> f32 {\n  // a comment /* and a nested one */\n"
              "  let c = a * 2.0 + b.x - b.y / 3.0;\n  var d = vec4<f32>(c, a, b);\n"
              "  for (var k = 0; k < 4; k++) { d[k] += 1.0; }\n  return d.x + d.w;\n}\n";
  }
  return source;
}

void BM_ParseAndCheck(benchmark::State& state) {
  const std::string source = wgsl_of_size(std::size_t(state.range(0)));
  for (auto _ : state) {
    auto parsed = vorn::gpu::metal::wgsl::parse(source);
    auto checked = vorn::gpu::metal::wgsl::check(std::move(std::get<vorn::gpu::metal::wgsl::Module>(parsed)), source);
    benchmark::DoNotOptimize(checked);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.size()));
  state.SetComplexityN(std::int64_t(source.size()));
}
BENCHMARK(BM_ParseAndCheck)->RangeMultiplier(4)->Range(64 << 10, 4 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
