// The strict JSON reader over one big container: a million small objects beside a flat array of
// numbers of the same byte length (their ratio should stay a small constant at every size), and a
// 1 MiB review reply made of empty objects, the largest reply the service client accepts.
#include <string>

#include <benchmark/benchmark.h>

#include "base/src/json_strict.h"

namespace {

std::string array_of(const char* item, size_t count) {
  std::string text = "[";
  for (size_t i = 0; i < count; ++i) {
    if (i) text += ',';
    text += item;
  }
  return text + "]";
}

void read(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto doc = vorn::json::parse_strict(text);
    if (!doc) state.SkipWithError("not read");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_FlatNumbers(benchmark::State& state) { read(state, array_of("1234567", size_t(state.range(0)))); }
void BM_SmallObjects(benchmark::State& state) { read(state, array_of(R"({"a":1})", size_t(state.range(0)))); }

// The shape of a hostile review reply: the fixes list holds as many empty objects as 1 MiB allows.
void BM_ReplyOfEmptyObjects(benchmark::State& state) {
  const std::string head = R"({"ok":true,"review":{"mode":"edit","fixes":)";
  const size_t count = ((1 << 20) - head.size() - 3) / 3;
  read(state, head + array_of("{}", count) + "}}");
}

BENCHMARK(BM_FlatNumbers)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallObjects)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyOfEmptyObjects)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
